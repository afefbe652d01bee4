#!/usr/bin/env bash
# Runs the installed Tarvel Monitor as a headless parent without a session bus, so that it
# starts its own bus and its two sampling services, and reports for the parent and for each
# service: CPU time as a percentage of one core over the run, and peak resident memory (VmHWM).
#
#   bench/headless-with-services.sh PREFIX [seconds] [settle-seconds]
#
# PREFIX is an install prefix (cmake --install build/release --prefix PREFIX). Defaults: 60 s
# measured after a 10 s start-up. Settings and data go to temporary folders.
set -euo pipefail

prefix=${1:?usage: $0 PREFIX [seconds] [settle-seconds]}
duration=${2:-60}
settle=${3:-10}
binary="$prefix/bin/tarvel-monitor"
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }

scratch=$(mktemp -d /tmp/tarvel-services-bench.XXXXXX)
pid=
source "$(dirname "$0")/process-figures.sh"
trap 'stop_program; rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{config,data,cache}

export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
unset DBUS_SESSION_BUS_ADDRESS

"$binary" >"$scratch/output.log" 2>&1 &
pid=$!
sleep "$settle"
still_running "$pid" "$scratch/output.log" "the program ended during start-up"

declare -A pids start
names=(tarvel-monitor AIProcessSamplerService OllamaSamplerService)
pids[tarvel-monitor]=$pid
pids[AIProcessSamplerService]=$(pid_of "$prefix/libexec/AIProcessSamplerService" || true)
pids[OllamaSamplerService]=$(pid_of "$prefix/libexec/OllamaSamplerService" || true)
for n in "${names[@]}"; do
  [ -n "${pids[$n]}" ] && start[$n]=$(cpu_mark "${pids[$n]}")
done
sleep "$duration"
for n in "${names[@]}"; do
  p=${pids[$n]}
  if [ -z "$p" ] || ! kill -0 "$p" 2>/dev/null; then
    printf '%-24s not running\n' "$n"
    continue
  fi
  read -r _ wall share < <(cpu_share "${start[$n]}" "$p")
  awk -v n="$n" -v share="$share" -v wall="$wall" -v peak="$(status_figure "$p" VmHWM)" 'BEGIN {
    printf "%-24s %s %% of one core over %s s; peak resident %.1f MB\n", n, share, wall, peak / 1024 }'
done
