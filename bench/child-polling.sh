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

sleep "$settle"
still_running "$child_pid" "$scratch/child.log" "the child ended during start-up"
settled=$(cpu_mark "$child_pid")
polls_before=$(grep -c '^poll ' "$scratch/child.log" || true)

sleep "$duration"
still_running "$child_pid" "$scratch/child.log" "the child ended during the run"
read -r run_cpu run_wall run_share < <(cpu_share "$settled" "$child_pid")
memory=$(memory_figures "$child_pid")
polls=$(( $(grep -c '^poll ' "$scratch/child.log" || true) - polls_before ))
last_poll=$(grep '^poll ' "$scratch/child.log" | tail -n 1 || true)

echo "child polling:    $polls polls in $run_wall s; last: $last_poll"
echo "running:          $run_cpu CPU s over $run_wall s = $run_share % of one core"
echo "$memory"
