#!/usr/bin/env bash
# Runs the installed Tarvel Monitor and htop (-d 20, in a detached tmux window of 200 x 50)
# side by side over the same stretch of time, and reports what each cost: CPU time as a
# percentage of one core and peak resident memory (VmHWM), for the program, its two sampling
# services and htop, and the ratio of the three together to htop.
#
#   bench/side-by-side-htop.sh PREFIX [headless|windowed] [seconds] [settle-seconds]
#
# PREFIX is an install prefix (cmake --install build/release --prefix PREFIX). headless: the
# offscreen platform, no window (the default); windowed: an X server (Xvfb, 1664 x 1080) with
# the parent window open at 1600 x 1000. Without a session bus the program starts its own,
# and with it both services. Defaults: 40 s measured after a 10 s start-up. Settings and data
# go to temporary folders. htop and tmux are installed when missing (Debian packages).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:?usage: $0 PREFIX [headless|windowed] [seconds] [settle-seconds]}
mode=${2:-headless}
duration=${3:-40}
settle=${4:-10}
binary="$prefix/bin/tarvel-monitor"
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }
case "$mode" in headless|windowed) ;; *) echo "mode is headless or windowed" >&2; exit 2 ;; esac
case "$duration$settle" in *[!0-9]*) echo "seconds must be whole numbers" >&2; exit 2 ;; esac

for tool in htop tmux; do
  command -v "$tool" >/dev/null || apt-get install -y "$tool" >/dev/null
done

if [ "$mode" = windowed ] && [ -z "${TARVEL_SIDE_BY_SIDE_IN_X:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (package xvfb)" >&2; exit 2; }
  TARVEL_SIDE_BY_SIDE_IN_X=1 exec xvfb-run -a -s "-screen 0 1664x1080x24" "$0" "$@"
fi

scratch=$(mktemp -d /tmp/tarvel-side-by-side.XXXXXX)
session="tarvel-side-by-side-$$"
pid=
source "$top/bench/process-figures.sh"
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  stop_program
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch"/{config,data,cache,htop}

if [ "$mode" = windowed ]; then
  export QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
unset DBUS_SESSION_BUS_ADDRESS

"$binary" >"$scratch/output.log" 2>&1 &
pid=$!
# htop with its own empty configuration, so a user's settings do not change its work.
tmux new-session -d -s "$session" -x 200 -y 50 \
  "env HOME=$scratch/htop XDG_CONFIG_HOME=$scratch/htop TERM=xterm-256color htop -d 20"
sleep "$settle"
still_running "$pid" "$scratch/output.log" "the program ended during start-up"

declare -A pids start
names=(tarvel-monitor AIProcessSamplerService OllamaSamplerService htop)
pids[htop]=$(pid_of "$(command -v htop)" || true)
[ -n "${pids[htop]}" ] || { echo "htop did not start in tmux" >&2; exit 1; }
start[htop]=$(cpu_mark "${pids[htop]}")
find_tarvel_processes "$prefix" "$pid"
sleep "$duration"

{
  for n in "${names[@]}"; do
    p=${pids[$n]}
    if [ -z "$p" ] || ! kill -0 "$p" 2>/dev/null; then
      echo "$n - - -"
      continue
    fi
    read -r _ wall share < <(cpu_share "${start[$n]}" "$p")
    echo "$n $wall $share $(status_figure "$p" VmHWM)"
  done
} | awk -v mode="$mode" '
  { name[NR] = $1; wall[NR] = $2; share[NR] = $3; peak[NR] = $4 }
  END {
    printf "%s, %s s side by side\n", mode, wall[NR]
    for (i = 1; i <= NR; i++) {
      if (share[i] == "-") { printf "%-24s not running\n", name[i]; continue }
      printf "%-24s %6.3f %% of one core; peak resident %6.1f MB\n", name[i], share[i], peak[i] / 1024
      if (name[i] == "htop") { htop = share[i] } else { ours += share[i]; memory += peak[i] / 1024 }
      if (name[i] == "tarvel-monitor") program = peak[i] / 1024
    }
    printf "%-24s %6.3f %% of one core; peak resident %6.1f MB summed (program alone %.1f MB)\n", "program + services", ours, memory, program
    if (htop > 0) printf "ratio to htop            %.2f\n", ours / htop
    else print "ratio to htop            - (htop used no measurable time)"
  }'
