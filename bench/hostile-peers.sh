#!/usr/bin/env bash
# Peak resident memory of the child's polling and of the parent's Ollama query while a
# hostile loopback peer answers (bench/hostile-server.py): a 1 GiB chunked body, a 1 GiB
# announced body, a drip, 100,000 rows, garbage, a body that does not inflate, an endless
# chunk, an object of distinct keys, a nest of "[", 60,000 applications, 7 MiB texts. The
# first three polls or queries get the hostile answer, the fourth a valid one. Each line:
# peer, how the fourth ended, the longest poll or query, the longest the main thread was kept
# busy, and the process's peak resident memory (VmHWM).
#
#   bench/hostile-peers.sh [build folder] [valid answers folder]
#       (default build/release and bench/valid-answers)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
valid=${2:-$top/bench/valid-answers}
program="$build/bench/tarvel-hostile-peer"
[ -x "$program" ] || { echo "no $program (cmake --build $build --target tarvel-hostile-peer)" >&2; exit 2; }
source "$top/bench/process-figures.sh"

server_pid=
trap 'stop_process "$server_pid"' EXIT
for side in child ollama; do
  for mode in huge announced drip many garbage gzip endless keys nest apps longtext; do
    python3 "$top/bench/hostile-server.py" "$mode" 0 "$valid" >"/tmp/tarvel-hostile-port.$$" &
    server_pid=$!
    for _ in $(seq 50); do [ -s "/tmp/tarvel-hostile-port.$$" ] && break; sleep 0.1; done
    port=$(cat "/tmp/tarvel-hostile-port.$$")
    if [ "$side" = child ]; then address="127.0.0.1:$port"; else address="http://127.0.0.1:$port"; fi
    output=$(timeout 120 "$program" "$side" "$address" 4 2>&1 || true)
    printf '%-7s %-9s %-58s %-28s %s\n' "$side" "$mode" "$(grep -E '^(poll|query)' <<<"$output" | tail -1 | cut -c1-58)" \
      "$(grep '^longest' <<<"$output" || echo '-')" "$(grep '^peak' <<<"$output" || echo 'no figure')"
    stop_process "$server_pid"
    server_pid=
    rm -f "/tmp/tarvel-hostile-port.$$"
  done
done
