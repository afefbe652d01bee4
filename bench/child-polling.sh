#!/usr/bin/env bash
# Runs Tarvel Monitor in the child role polling a headless parent through a VPN-type path
# for a while and reports what the child cost: CPU time (utime + stime) as a percentage of
# one core, and peak resident memory (VmHWM). Needs root (network namespaces, tun devices).
#
#   bench/child-polling.sh [build-dir] [seconds] [settle-seconds]
#
# Defaults: build/release, 60 s measured after a 5 s start-up. Build first:
#   cmake --build build/release --target tarvel-monitor tarvel-child-poller tarvel-namespace-pair
# The parent is the program itself as a headless parent in one namespace; the child is the
# program in the child role (tarvel-child-poller, connected at start) in the other.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
duration=${2:-60}
settle=${3:-5}
program=$build/app/frame/tarvel-monitor
poller=$build/bench/tarvel-child-poller
pair=$build/bench/tarvel-namespace-pair
for binary in "$program" "$poller" "$pair"; do
  [ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }
done
case "$duration$settle" in *[!0-9]*) echo "seconds must be whole numbers" >&2; exit 2 ;; esac

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${TARVEL_BENCH_IN_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "no session bus and no dbus-run-session" >&2; exit 2; }
  TARVEL_BENCH_IN_BUS=1 exec dbus-run-session -- "$0" "$build" "$duration" "$settle"
fi

scratch=$(mktemp -d /tmp/tarvel-child-polling.XXXXXX)
source "$top/bench/process-figures.sh"
parent_pid= child_pid=
cleanup() {
  stop_process "$child_pid"
  stop_process "$parent_pid"
  # Closing its input ends the namespace holder, which removes the namespaces.
  exec 3>&- 2>/dev/null || true
  [ -n "${pair_pid:-}" ] && wait "$pair_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch"/{parent,child}/{config,data,cache}
export QT_QPA_PLATFORM=offscreen

mkfifo "$scratch/pair-in" "$scratch/pair-out"
"$pair" <"$scratch/pair-in" >"$scratch/pair-out" &
pair_pid=$!
exec 3>"$scratch/pair-in"
{ read -r parent_ns; read -r child_ns; read -r parent_address; } <"$scratch/pair-out"

# Run in the background; `ip netns exec` and the exec here leave the program with the pid
# that $! gives.
run_in() {  # namespace role program [arguments]
  local ns=$1 role=$2; shift 2
  XDG_CONFIG_HOME="$scratch/$role/config" XDG_DATA_HOME="$scratch/$role/data" XDG_CACHE_HOME="$scratch/$role/cache" \
    exec ip netns exec "$ns" "$@"
}

run_in "$parent_ns" parent "$program" >"$scratch/parent.log" 2>&1 &
parent_pid=$!
sleep 2
run_in "$child_ns" child "$poller" "$parent_address" >"$scratch/child.log" 2>&1 &
child_pid=$!

ticks_per_second=$(getconf CLK_TCK)

sleep "$settle"
kill -0 "$child_pid" 2>/dev/null || { echo "the child ended during start-up:" >&2; cat "$scratch/child.log" >&2; exit 1; }
settled_ticks=$(cpu_ticks "$child_pid")
settled_ns=$(date +%s%N)
polls_before=$(grep -c '^poll ' "$scratch/child.log" || true)

sleep "$duration"
kill -0 "$child_pid" 2>/dev/null || { echo "the child ended during the run:" >&2; cat "$scratch/child.log" >&2; exit 1; }
end_ticks=$(cpu_ticks "$child_pid")
end_ns=$(date +%s%N)
peak_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$child_pid/status")
resident_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$child_pid/status")
threads=$(awk '/^Threads:/ { print $2 }' "/proc/$child_pid/status")
polls=$(( $(grep -c '^poll ' "$scratch/child.log" || true) - polls_before ))
last_poll=$(grep '^poll ' "$scratch/child.log" | tail -n 1 || true)

awk -v hz="$ticks_per_second" -v t1="$settled_ns" -v t2="$end_ns" -v c1="$settled_ticks" -v c2="$end_ticks" \
    -v peak="$peak_kib" -v rss="$resident_kib" -v threads="$threads" -v polls="$polls" -v last="$last_poll" 'BEGIN {
  run_s = (c2 - c1) / hz; wall = (t2 - t1) / 1e9
  printf "child polling:    %d polls in %.1f s; last: %s\n", polls, wall, last
  printf "running:          %.2f CPU s over %.1f s = %.3f %% of one core\n", run_s, wall, 100 * run_s / wall
  printf "peak resident:    %.1f MB (VmHWM %d kB); resident at the end %.1f MB; %d threads\n", peak / 1024, peak, rss / 1024, threads
}'
