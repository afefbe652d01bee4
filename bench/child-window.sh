#!/usr/bin/env bash
# Runs Tarvel Monitor in the child role with its window open (a real X window under Xvfb),
# polling a parent on this machine (the program as a headless parent whose VPN check admits
# the loopback child), and reports what the child cost: CPU time (utime + stime) as a
# percentage of one core, and peak resident memory (VmHWM).
#
#   bench/child-window.sh [build-dir] [seconds] [settle-seconds]
#
# Defaults: build/release, 60 s measured after a 5 s start-up. Build first:
#   cmake --build build/release --target tarvel-child-window tarvel-loopback-parent
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
duration=${2:-60}
settle=${3:-5}
port=${TARVEL_BENCH_PORT:-48732}
for binary in "$build/bench/tarvel-child-window" "$build/bench/tarvel-loopback-parent"; do
  [ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }
done
case "$duration$settle" in *[!0-9]*) echo "seconds must be whole numbers" >&2; exit 2 ;; esac

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${TARVEL_BENCH_IN_BUS:-}" ]; then
  TARVEL_BENCH_IN_BUS=1 exec dbus-run-session -- "$0" "$build" "$duration" "$settle"
fi

scratch=$(mktemp -d /tmp/tarvel-child-window.XXXXXX)
source "$top/bench/process-figures.sh"
parent_pid= child_pid= xvfb_pid=
cleanup() {
  stop_process "$child_pid"
  stop_process "$parent_pid"
  stop_process "$xvfb_pid"
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch"/{parent,child}/{config,data,cache}

XDG_CONFIG_HOME="$scratch/parent/config" XDG_DATA_HOME="$scratch/parent/data" XDG_CACHE_HOME="$scratch/parent/cache" \
  QT_QPA_PLATFORM=offscreen "$build/bench/tarvel-loopback-parent" "$port" admit >"$scratch/parent.log" 2>&1 &
parent_pid=$!

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1664x1080x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
sleep 2

XDG_CONFIG_HOME="$scratch/child/config" XDG_DATA_HOME="$scratch/child/data" XDG_CACHE_HOME="$scratch/child/cache" \
  DISPLAY=$display QT_QPA_PLATFORM=xcb \
  "$build/bench/tarvel-child-window" "127.0.0.1:$port" 1600 1000 >"$scratch/child.log" 2>&1 &
child_pid=$!

sleep "$settle"
still_running "$child_pid" "$scratch/child.log" "the child ended during start-up"
settled=$(cpu_mark "$child_pid")
polls_before=$(grep -c '^poll ' "$scratch/child.log" || true)
sleep "$duration"
still_running "$child_pid" "$scratch/child.log" "the child ended during the run"
read -r _ run_wall run_share < <(cpu_share "$settled" "$child_pid")
peak_kib=$(status_figure "$child_pid" VmHWM)
polls=$(( $(grep -c '^poll ' "$scratch/child.log" || true) - polls_before ))
failed=$(grep '^poll ' "$scratch/child.log" | grep -vc '^poll [^ ]* *$' || true)
awk -v share="$run_share" -v wall="$run_wall" -v peak="$peak_kib" -v polls="$polls" -v failed="$failed" 'BEGIN {
  printf "child with window open: %s %% of one core over %s s, peak RSS %.1f MiB, %d polls (%d with a message)\n",
         share, wall, peak / 1024, polls, failed }'
