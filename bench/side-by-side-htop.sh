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
# the parent window open at 1600 x 1000. The run has a session bus of its own, whose service
# folder holds the installed activation files, so both services start on demand as they do
# for a user (with a display and no bus, libdbus would otherwise start one without them).
# Defaults: 40 s measured after a 10 s start-up (100 s under callgrind). Settings and data go to temporary folders.
# htop and tmux are installed when missing (Debian packages).
#
# TARVEL_SIDE_BY_SIDE_MEASURE=callgrind runs htop, the program and both services under
# callgrind instead and reports the instructions each executed in the measured window: a
# figure the machine's load does not change (valgrind is installed when missing).
# TARVEL_SIDE_BY_SIDE_KEEP=FOLDER keeps each process's counts there (<name>.out), for
# callgrind_annotate.
# TARVEL_SIDE_BY_SIDE_BREAKDOWN=1 adds, after the table, where the resident memory of the
# program and each service lies at the end (heap, other anonymous, shared memory, each font
# file, the executable, shared libraries).
# TARVEL_SIDE_BY_SIDE_LANGUAGE=ja|en sets the program's display language (default: the
# program's own default, Japanese); the fonts it draws with, and so its memory, follow it.
# TARVEL_SIDE_BY_SIDE_PROCESSES=N (default 300): htop's work, and the program's census, grow
# with the processes on the machine; where fewer than N run, idle ones (sleep) make up the
# difference for the run, so both are compared on a machine of a few hundred processes
# however quiet this one is. 0 leaves the machine as it is.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:?usage: $0 PREFIX [headless|windowed] [seconds] [settle-seconds]}
mode=${2:-headless}
duration=${3:-40}
measure=${TARVEL_SIDE_BY_SIDE_MEASURE:-cpu}
# Under callgrind the program takes some 20 s to start and draw its first window, and its
# charts then fill their 60 s of history, changing at every tick until they are full: a window
# that starts sooner measures that start-up (up to twice the steady cost), not an open window.
settle=${4:-$([ "$measure" = callgrind ] && echo 100 || echo 10)}
binary="$prefix/bin/tarvel-monitor"
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }
case "$mode" in headless|windowed) ;; *) echo "mode is headless or windowed" >&2; exit 2 ;; esac
case "$duration$settle" in *[!0-9]*) echo "seconds must be whole numbers" >&2; exit 2 ;; esac
case "$measure" in cpu|callgrind) ;; *) echo "TARVEL_SIDE_BY_SIDE_MEASURE is cpu or callgrind" >&2; exit 2 ;; esac
least_processes=${TARVEL_SIDE_BY_SIDE_PROCESSES:-300}
case "$least_processes" in ''|*[!0-9]*) echo "TARVEL_SIDE_BY_SIDE_PROCESSES is a whole number" >&2; exit 2 ;; esac

for tool in htop tmux dbus-daemon; do
  command -v "$tool" >/dev/null || apt-get install -y "$tool" >/dev/null
done
[ "$measure" = cpu ] || command -v valgrind >/dev/null || apt-get install -y valgrind >/dev/null

# A server some other program runs on this machine's loopback (an Ollama stand-in on 11434
# of another test or benchmark) would enter the program's figures: where it may, the run
# gets a network of its own that holds only a loopback.
if [ -z "${TARVEL_SIDE_BY_SIDE_OWN_NETWORK:-}" ] && unshare --net true 2>/dev/null; then
  TARVEL_SIDE_BY_SIDE_OWN_NETWORK=1 exec unshare --net sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

if [ "$mode" = windowed ] && [ -z "${TARVEL_SIDE_BY_SIDE_IN_X:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (package xvfb)" >&2; exit 2; }
  TARVEL_SIDE_BY_SIDE_IN_X=1 exec xvfb-run -a -s "-screen 0 1664x1080x24" "$0" "$@"
fi

scratch=$(mktemp -d /tmp/tarvel-side-by-side.XXXXXX)
session="tarvel-side-by-side-$$"
pid=
bus=
standin=
idle=()
source "$top/bench/process-figures.sh"
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  [ "${#idle[@]}" -eq 0 ] || kill "${idle[@]}" 2>/dev/null || true
  stop_program
  stop_process "$standin"
  # The services end with their bus.
  stop_process "$bus"
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch"/{config,data,cache,runtime,htop,services,callgrind}
# Counted by the shell: a listing would fail on a process that ends while it runs.
processes=(/proc/[0-9]*)
running=${#processes[@]}
for _ in $(seq $((least_processes - running))); do
  sleep 86400 &
  idle+=("$!")
done
echo "processes on the machine: $running, with ${#idle[@]} idle ones started for the run" >&2
chmod 700 "$scratch/runtime"

# Under callgrind every measured process runs inside valgrind; the services too, through
# activation files whose Exec line starts them so. The program starts the services on a bus
# of its own from the activation files beside it (<its folder>/../share/dbus-1/services), so
# it runs as a copy in a prefix of the run's own that holds the wrapped files.
wrap=()
if [ "$measure" = callgrind ]; then
  # By its full path: the bus starts a service's Exec line without searching PATH.
  wrap=("$(command -v valgrind)" --tool=callgrind --callgrind-out-file="$scratch/callgrind/%p.out")
  mkdir -p "$scratch/prefix/bin" "$scratch/prefix/share/dbus-1"
  cp "$binary" "$scratch/prefix/bin/"
  ln -s "$scratch/services" "$scratch/prefix/share/dbus-1/services"
  binary="$scratch/prefix/bin/$(basename "$binary")"
fi
for file in "$prefix"/share/dbus-1/services/*.service; do
  if [ "$measure" = callgrind ]; then
    sed "s|^Exec=|Exec=${wrap[*]} |" "$file" >"$scratch/services/$(basename "$file")"
  else
    cp "$file" "$scratch/services/"
  fi
done
cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$scratch/services</servicedir>
  <!-- As a standard session bus allows: a policy without receive rules lets the daemon
       drop every reply, and the program falls back to a bus of its own. -->
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
# The daemon writes its address, then its process id.
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus; } < <(dbus-daemon --fork --print-address=1 --print-pid=1 \
  --config-file="$scratch/bus.conf")
export DBUS_SESSION_BUS_ADDRESS

if [ "$mode" = windowed ]; then
  export QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
case "${TARVEL_SIDE_BY_SIDE_LANGUAGE:-}" in
  '') ;;
  ja|en)
    mkdir -p "$scratch/config/Tarvel Monitor"
    printf '[General]\ntarvel-monitor.display-language=%s\n' "$TARVEL_SIDE_BY_SIDE_LANGUAGE" \
      >"$scratch/config/Tarvel Monitor/tarvel-monitor.conf" ;;
  *) echo "TARVEL_SIDE_BY_SIDE_LANGUAGE is ja or en" >&2; exit 2 ;;
esac

# The program asks the Ollama service only while an Ollama server runs. A stand-in "ollama
# serve" (a copy of sh that waits on a pipe, starting nothing) makes it ask, as it does where
# Ollama runs, so the figures hold both services whatever runs on this machine.
mkdir -p "$scratch/ollama"
cp "$(command -v sh)" "$scratch/ollama/ollama"
mkfifo "$scratch/ollama/hold"
printf 'exec 3<>hold; read -r _ <&3\n' >"$scratch/ollama/serve"
(cd "$scratch/ollama" && exec ./ollama serve) &
standin=$!

"${wrap[@]}" "$binary" >"$scratch/output.log" 2>&1 &
pid=$!
# htop with its own empty configuration, so a user's settings do not change its work.
tmux new-session -d -s "$session" -x 200 -y 50 \
  "env HOME=$scratch/htop XDG_CONFIG_HOME=$scratch/htop TERM=xterm-256color ${wrap[*]} htop -d 20"
sleep "$settle"
still_running "$pid" "$scratch/output.log" "the program ended during start-up"

if [ "$measure" = callgrind ]; then
  # The processes are valgrind's; each is told by pid to zero its counts now and to write
  # them out at the end, so start-up stays out of the figures.
  declare -A measured
  find_measured() {
    measured=()
    local p cmdline name
    for p in /proc/[0-9]*; do
      cmdline=$( { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null) || continue
      # valgrind's own processes, not the tmux that started one
      case "${cmdline%% *}" in *valgrind*) ;; *) continue ;; esac
      case "$cmdline" in *" --callgrind-out-file=$scratch/"*) ;; *) continue ;; esac
      # The measured program is the first word after valgrind's own options.
      name=$(awk '{ for (i = 2; i <= NF; i++) if ($i !~ /^-/) { n = $i; break } sub(".*/", "", n); print n }' <<<"$cmdline")
      measured[${p#/proc/}]=$name
    done
  }
  # A service starts at the program's first request for it, which on a busy machine may come
  # after the settling time: a minute more at most.
  for _ in $(seq 60); do
    find_measured
    [ "${#measured[@]}" -lt 4 ] || break
    sleep 1
  done
  # Figures without the services would flatter the program: no figures then.
  if [ "${#measured[@]}" -ne 4 ]; then
    echo "${#measured[@]} processes under callgrind, not 4: ${measured[*]}" >&2
    cat "$scratch/output.log" >&2
    exit 1
  fi
  for p in "${!measured[@]}"; do callgrind_control -z "$p" >/dev/null; done
  sleep "$duration"
  for p in "${!measured[@]}"; do callgrind_control -d "$p" >/dev/null; done
  for p in "${!measured[@]}"; do
    dump=$(ls -t "$scratch/callgrind/$p.out."* 2>/dev/null | head -1)
    [ -n "$dump" ] || { echo "${measured[$p]} wrote no counts" >&2; continue; }
    [ -z "${TARVEL_SIDE_BY_SIDE_KEEP:-}" ] || cp "$dump" "$TARVEL_SIDE_BY_SIDE_KEEP/${measured[$p]}.out"
    echo "${measured[$p]} $(awk '/^summary:/ { print $2 }' "$dump")"
  done | sort | awk -v wall="$duration" '
    { name[NR] = $1; count[NR] = $2; if ($1 == "htop") htop = $2; else ours += $2 }
    END {
      printf "instructions over %s s under callgrind\n", wall
      for (i = 1; i <= NR; i++) printf "%-24s %8.1f M\n", name[i], count[i] / 1e6
      printf "%-24s %8.1f M\n", "program + services", ours / 1e6
      if (htop > 0) printf "ratio to htop            %.2f\n", ours / htop
    }'
  exit 0
fi

declare -A pids start
names=(tarvel-monitor AIProcessSamplerService OllamaSamplerService htop)
# The htop of this run's tmux window: the pane's process, or the one its shell started.
pids[htop]=$(tmux list-panes -t "$session" -F '#{pane_pid}' 2>/dev/null | head -1)
if [ -n "${pids[htop]}" ] && [ "$(cat "/proc/${pids[htop]}/comm" 2>/dev/null)" != htop ]; then
  pids[htop]=$(pgrep -n -P "${pids[htop]}" htop || true)
fi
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
if [ -n "${TARVEL_SIDE_BY_SIDE_BREAKDOWN:-}" ]; then
  for n in tarvel-monitor AIProcessSamplerService OllamaSamplerService; do
    [ -z "${pids[$n]}" ] || memory_breakdown "${pids[$n]}" "$n" || true
  done
fi
