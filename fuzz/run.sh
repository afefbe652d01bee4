#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for a given time, all
# at once at the lowest priority, then prints each one's executions and outcome.
#
#   fuzz/run.sh [seconds-per-target] [target ...]
#
# Defaults: 120 s, every target. Each target's corpus grows in build/fuzz/corpus/<target>,
# seeded from fuzz/seeds/<target>; a crash leaves its input in build/fuzz/crashes/<target>.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
shift || true
case "$seconds" in *[!0-9]*|'') echo "seconds must be a whole number" >&2; exit 2 ;; esac
all=(RequestHandlerFuzz SlotFileFuzz DayFileFuzz EventFuzz CPUObservationFuzz CatalogFuzz DesktopEntryFuzz)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

build="$top/build/fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVEL_BUILD_FUZZ=ON -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$build" -j "${TARVEL_FUZZ_BUILD_JOBS:-4}" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/crashes/$t"
  nice -n 19 "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$build/crashes/$t/" "$build/corpus/$t" "$top/fuzz/seeds/$t" \
    >"$build/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then outcome="no failure"; else outcome="FAILED (see $build/$t.log)"; status=1; fi
  runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$build/$t.log" | tail -1)
  speed=$(awk '/stat::average_exec_per_sec/ { print $2 }' "$build/$t.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$build/$t.log" | tail -1 || true)
  corpus=$(ls "$build/corpus/$t" | wc -l)
  printf '%-20s %12s runs %8s/s  %-10s corpus %5s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "${cov:-}" "$corpus" "$outcome"
done
exit $status
