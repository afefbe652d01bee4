#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz (only they and the libraries they
# link) and runs each for a given time at the lowest priority, then prints each one's
# executions and outcome.
#
#   fuzz/run.sh [seconds-per-target] [target ...]
#   fuzz/run.sh --build-only            builds every target, runs none (the test command)
#
# Defaults: 120 s, every target, all at once; TARVEL_FUZZ_JOBS=1 runs them one after another.
# Each target's corpus grows in build/fuzz/corpus/<target>, seeded from fuzz/seeds/<target>,
# with the dictionary fuzz/<target>.dict of its keys;
# a crash leaves its input in build/fuzz/crashes/<target>.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/fuzz"
mapfile -t all < <(awk '!/^#/ && NF { print $1 }' "$top/fuzz/targets.txt")

command -v clang++ >/dev/null || { echo "clang++ is not installed (package clang)" >&2; exit 2; }
configure() {
  # -O1 as libFuzzer suggests; line tables are enough for the sanitizers' reports.
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
    -DTARVEL_BUILD_FUZZ=ON -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCH=OFF -DTARVEL_WARNINGS_AS_ERRORS=ON >/dev/null
}

if [ "${1:-}" = "--build-only" ]; then
  configure
  cmake --build "$build" -j "${TARVEL_JOBS:-$(nproc)}" --target tarvel_fuzz
  exit 0
fi

seconds=${1:-120}
shift || true
case "$seconds" in *[!0-9]*|'') echo "seconds must be a whole number" >&2; exit 2 ;; esac
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

configure
nice cmake --build "$build" -j "${TARVEL_JOBS:-4}" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/crashes/$t"
  local dict=()
  [ -f "$top/fuzz/$t.dict" ] && dict=(-dict="$top/fuzz/$t.dict")
  nice -n 19 "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 "${dict[@]}" \
    -max_len=65536 -artifact_prefix="$build/crashes/$t/" "$build/corpus/$t" "$top/fuzz/seeds/$t" \
    >"$build/$t.log" 2>&1
}
report() {
  local t=$1 outcome=$2
  runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$build/$t.log" | tail -1)
  speed=$(awk '/stat::average_exec_per_sec/ { print $2 }' "$build/$t.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$build/$t.log" | tail -1 || true)
  corpus=$(ls "$build/corpus/$t" | wc -l)
  printf '%-22s %12s runs %8s/s  %-10s corpus %5s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "${cov:-}" "$corpus" "$outcome"
}
status=0
if [ "${TARVEL_FUZZ_JOBS:-0}" = 1 ]; then
  for t in "${targets[@]}"; do
    if run "$t"; then report "$t" "no failure"; else report "$t" "FAILED (see $build/$t.log)"; status=1; fi
  done
  exit $status
fi
pids=()
for t in "${targets[@]}"; do
  run "$t" &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then report "$t" "no failure"; else report "$t" "FAILED (see $build/$t.log)"; status=1; fi
done
exit $status
