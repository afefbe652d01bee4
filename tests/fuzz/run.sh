#!/usr/bin/env bash
# Builds the failure-report parser's libFuzzer target with clang and runs it.
#   tests/fuzz/run.sh [seconds]        (default 180)
# Corpus and findings stay in build/fuzz.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-180}
command -v clang++ >/dev/null || { echo "clang++ is not installed (package clang)" >&2; exit 2; }
out="$top/build/fuzz"
mkdir -p "$out/corpus"
# Seeds: the report forms the parser knows.
printf '{"bug_type":"210","timestamp":"2026-06-01T08:00:00Z"}\n{"panicString":"AP watchdog expired"}' > "$out/corpus/ips"
printf 'panic(cpu 0): CPU 1 failed to respond\nDate/Time: 2025-01-02 03:04:05.678 +0900\n' > "$out/corpus/panic"
printf '{"timestamp":"2026-06-01 08:00:00 -0130","panicString":"CATERR","incident_id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"}' > "$out/corpus/header"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -I"$top" \
  $(pkg-config --cflags Qt6Core) \
  "$top/tests/fuzz/CPUFailureRecordFuzz.cpp" "$top/services/ai-process-sampler/CPUFailureRecord.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/CPUFailureRecordFuzz"
cd "$out"
ASAN_OPTIONS=detect_leaks=0 ./CPUFailureRecordFuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus
