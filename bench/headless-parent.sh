#!/usr/bin/env bash
# Runs Tarvel Monitor as a headless parent for a while and reports what it cost:
# CPU time (utime + stime) as a percentage of one core, and peak resident memory (VmHWM).
#
#   bench/headless-parent.sh [path/to/tarvel-monitor] [seconds] [settle-seconds]
#
# Defaults: build/release/app/frame/tarvel-monitor, 60 s measured after a 5 s start-up that is
# reported on its own. Settings and data go to temporary folders, never the user's own;
# without a session bus the run gets a private one.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/release/app/frame/tarvel-monitor}
duration=${2:-60}
settle=${3:-5}

if [ ! -x "$binary" ]; then
  echo "no program at $binary (build it: cmake --build build/release --target tarvel-monitor)" >&2
  exit 2
fi
case "$duration$settle" in *[!0-9]*) echo "seconds must be whole numbers" >&2; exit 2 ;; esac

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${TARVEL_BENCH_IN_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "no session bus and no dbus-run-session" >&2; exit 2; }
  TARVEL_BENCH_IN_BUS=1 exec dbus-run-session -- "$0" "$binary" "$duration" "$settle"
fi

scratch=$(mktemp -d /tmp/tarvel-headless.XXXXXX)
source "$top/bench/process-figures.sh"
pid=
trap 'stop_program; rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{config,data,cache}

# bench/windowed-parent.sh runs this same measurement with the window open on a display.
export QT_QPA_PLATFORM=${TARVEL_BENCH_PLATFORM:-offscreen}
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"

"$binary" >"$scratch/output.log" 2>&1 &
pid=$!
since_start=$(cpu_mark "$pid" "$(date +%s%N)")

sleep "$settle"
still_running "$pid" "$scratch/output.log" "the program ended during start-up"
read -r startup_cpu startup_wall _ < <(cpu_share "$since_start" "$pid")
settled=$(cpu_mark "$pid")

sleep "$duration"
still_running "$pid" "$scratch/output.log" "the program ended during the run"
read -r run_cpu run_wall run_share < <(cpu_share "$settled" "$pid")
memory=$(memory_figures "$pid")

stop_program

echo "program:          $binary"
echo "start-up:         $startup_cpu CPU s in the first $startup_wall s"
echo "running:          $run_cpu CPU s over $run_wall s = $run_share % of one core"
echo "$memory"
