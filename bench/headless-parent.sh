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
stop_program() { stop_process "$pid"; }
trap 'stop_program; rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{config,data,cache}

# bench/windowed-parent.sh runs this same measurement with the window open on a display.
export QT_QPA_PLATFORM=${TARVEL_BENCH_PLATFORM:-offscreen}
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"

ticks_per_second=$(getconf CLK_TCK)

"$binary" >"$scratch/output.log" 2>&1 &
pid=$!
start_ns=$(date +%s%N)

sleep "$settle"
kill -0 "$pid" 2>/dev/null || { echo "the program ended during start-up:" >&2; cat "$scratch/output.log" >&2; exit 1; }
settled_ticks=$(cpu_ticks "$pid")
settled_ns=$(date +%s%N)

sleep "$duration"
kill -0 "$pid" 2>/dev/null || { echo "the program ended during the run:" >&2; cat "$scratch/output.log" >&2; exit 1; }
end_ticks=$(cpu_ticks "$pid")
end_ns=$(date +%s%N)
peak_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
resident_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")

stop_program

awk -v hz="$ticks_per_second" -v t0="$start_ns" -v t1="$settled_ns" -v t2="$end_ns" \
    -v c1="$settled_ticks" -v c2="$end_ticks" -v peak="$peak_kib" -v rss="$resident_kib" \
    -v threads="$threads" -v program="$binary" 'BEGIN {
  startup_s = c1 / hz; run_s = (c2 - c1) / hz
  wall_startup = (t1 - t0) / 1e9; wall_run = (t2 - t1) / 1e9
  printf "program:          %s\n", program
  printf "start-up:         %.2f CPU s in the first %.1f s\n", startup_s, wall_startup
  printf "running:          %.2f CPU s over %.1f s = %.3f %% of one core\n", run_s, wall_run, 100 * run_s / wall_run
  printf "peak resident:    %.1f MB (VmHWM %d kB); resident at the end %.1f MB; %d threads\n", peak / 1024, peak, rss / 1024, threads
}'
