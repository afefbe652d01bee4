#!/usr/bin/env bash
# Whole programs against hostile loopback peers (bench/hostile-server.py), one answer shape at
# a time. Each path's first request gets a valid answer, the next three the hostile one, the
# later ones a valid answer again (bench/valid-answers), so each line shows whether the next
# valid answer after the hostile ones is shown. Two sides:
#   child   the program in the child role with its window open under Xvfb
#           (tarvel-child-window: the program's own start-up, connected to the peer at start),
#           on a session bus of its own; until its sixth poll, at most 120 s;
#   ollama  the program as a headless parent (tarvel-loopback-parent, beside the installed
#           program's services, its API on port 18765) whose Ollama, 127.0.0.1:11434, is the
#           peer, with stand-ins for "ollama serve" and a model runner so that it queries it;
#           30 s, while its API is asked for its status and snapshot in turn every 50 ms. Both ports must be free.
#   query   the parent's Ollama query alone, in the program's own collector
#           (tarvel-hostile-peer, headless, its event loop timed by a 10 ms timer); 6 queries.
#   poll    the child's polling alone, in the program's own runtime without its window
#           (tarvel-hostile-peer, headless, timed the same way); 6 polls.
# The "killbus" shape answers validly and kills the bus under the program (the child's session
# bus; the parent's services' bus) after its first answer.
# Each line: side, shape, peak resident memory (VmHWM); the longest the window's thread was
# kept from its event loop once the first answer was in (child) or the longest API answer and
# the API requests that failed (ollama); the longest poll (child) or Ollama query (ollama); the
# longest a hostile exchange was held open by the program; whether the fifth poll (child), the
# parent's snapshot at the end (ollama) or the fifth query (query) shows the valid answer, and
# for the parent how many queries it made.
#
#   bench/hostile-peers.sh [build folder] [install prefix] [side [shape ...]]
#
# Defaults: build/release (with -DTARVEL_BUILD_BENCH=ON) and build/release/installed
# (cmake --install build/release --prefix "$PWD/build/release/installed"); both sides, every shape.
# With TARVEL_BENCH_KEEP set, each run's logs stay in the folder printed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/process-figures.sh"
shapes_all=(valid huge announced endless gzip drip garbage redirect many keys nest apps longtext killbus
            http10 headers longheader status surrogate nul rawnul inf negzero big twice trailing reset tls)

# The runs themselves, each in its own bus or namespace: the script again with a role.
if [ "${1:-}" = --child-run ] || [ "${1:-}" = --ollama-run ] || [ "${1:-}" = --query-run ] ||
   [ "${1:-}" = --poll-run ]; then
  role=$1 mode=$2 build=$3 prefix=$4 scratch=$5 display=${6:-}
  valid="$top/bench/valid-answers"
  started=()
  cleanup() { local p; for p in "${started[@]}"; do stop_process "$p"; done; }
  trap cleanup EXIT
  # Prints the line of the run: peak kB, longest block ms, longest poll ms, exchanges, shown.
  exchanges() {  # longest hostile exchange held, in ms ("-" when none)
    awk '$4 != "valid" { if ($3 > m) m = $3; n++ } END { print n ? m + 0 : "-" }' "$scratch/exchanges.log"
  }
  case $role in
  --child-run)
    python3 "$top/bench/hostile-server.py" "$mode" 0 "$valid" >"$scratch/port" 2>"$scratch/exchanges.log" &
    started+=($!)
    for _ in $(seq 50); do [ -s "$scratch/port" ] && break; sleep 0.1; done
    mkdir -p "$scratch"/{config,data,cache}
    XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
      DISPLAY=$display QT_QPA_PLATFORM=xcb \
      "$build/bench/tarvel-child-window" "127.0.0.1:$(cat "$scratch/port")" 1600 1000 >"$scratch/child.log" 2>&1 &
    child=$!
    started=("$child" "${started[@]}")
    t0=$(date +%s)
    killed=
    while kill -0 "$child" 2>/dev/null && (( $(date +%s) - t0 < 120 )); do
      polls=$(grep -c '^poll ' "$scratch/child.log" || true)
      if [ "$mode" = killbus ] && [ -z "$killed" ] && (( polls >= 1 )); then
        # dbus-run-session's own daemon, the bus this run was given.
        kill -KILL $(pgrep -P "$PPID" -x dbus-daemon) && killed=1
      fi
      (( polls >= 6 )) && break
      sleep 0.2
    done
    if ! kill -0 "$child" 2>/dev/null; then
      echo "ended - - $(exchanges) no"
      exit 0
    fi
    peak=$(status_figure "$child" VmHWM)
    stall=$(awk '$1 == "took" { seen = 1 } seen && $1 == "stall" && $2 > m { m = $2 } END { print m + 0 }' "$scratch/child.log")
    took=$(awk '$1 == "took" && $2 > m { m = $2 } END { print m + 0 }' "$scratch/child.log")
    fifth=$(grep '^poll ' "$scratch/child.log" | sed -n 5p)
    shown=no
    [ "$fifth" = "poll studio " ] && shown=yes
    echo "$peak $stall $took $(exchanges) $shown"
    ;;
  --ollama-run)
    python3 "$top/bench/hostile-server.py" "$mode" 11434 "$valid" >"$scratch/port" 2>"$scratch/exchanges.log" &
    started+=($!)
    mkdir -p "$scratch"/{config,data,cache,run/bin}
    printf '#include <unistd.h>\nint main(void) { for (;;) pause(); }\n' >"$scratch/serve.c"
    cc -o "$scratch/run/bin/ollama" "$scratch/serve.c"
    "$scratch/run/bin/ollama" serve &
    started+=($!)
    # A model runner beside it: the parent asks the server only while its Ollama service counts
    # a runner (a server with no model loaded is not asked), and without one the query is made
    # only while that service has not yet answered.
    "$scratch/run/bin/ollama" runner &
    started+=($!)
    # The parent finds the services' activation files as <its folder>/../share/dbus-1/services.
    cp "$build/bench/tarvel-loopback-parent" "$scratch/run/bin/"
    ln -s "$prefix/share" "$scratch/run/share"
    unset DBUS_SESSION_BUS_ADDRESS
    XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
      QT_QPA_PLATFORM=offscreen "$scratch/run/bin/tarvel-loopback-parent" 18765 admit >"$scratch/parent.log" 2>&1 &
    parent=$!
    started=("$parent" "${started[@]}")
    for _ in $(seq 50); do [ -s "$scratch/port" ] && break; sleep 0.1; done
    # The API asked every 50 ms for 30 s, its status and its snapshot in turn; prints the longest
    # answer in ms and the failures.
    python3 - "$mode" "$scratch" "$parent" >"$scratch/api.txt" <<'PY' &
import http.client, json, os, subprocess, sys, time
mode, scratch, parent = sys.argv[1], sys.argv[2], sys.argv[3]
longest, failed, killed, asks = 0.0, 0, False, 0
start = time.monotonic()
while time.monotonic() - start < 30:
    if mode == 'killbus' and not killed and time.monotonic() - start > 8:
        # The bus the parent started for its services.
        out = subprocess.run(['ps', '-o', 'pid=,comm=', '--ppid', parent], capture_output=True, text=True).stdout
        for line in out.splitlines():
            pid, comm = line.split(None, 1)
            if comm.strip() == 'dbus-daemon':
                os.kill(int(pid), 9)
                killed = True
    asked = time.monotonic()
    asks += 1
    try:
        c = http.client.HTTPConnection('127.0.0.1', 18765, timeout=5)
        c.request('GET', '/api/v1/status' if asks % 2 else '/api/v1/snapshot')
        c.getresponse().read()
        c.close()
        if time.monotonic() - start > 3:  # the start-up is not what is measured
            longest = max(longest, time.monotonic() - asked)
    except OSError:
        if time.monotonic() - start > 3:
            failed += 1
    time.sleep(0.05)
rows = ''
try:
    c = http.client.HTTPConnection('127.0.0.1', 18765, timeout=5)
    c.request('GET', '/api/v1/snapshot')
    rows = c.getresponse().read().decode('utf-8', 'replace')
except OSError:
    pass
print('%d %d %s' % (longest * 1000, failed, 'yes' if '"Ollama:llama3.2:3b"' in rows else 'no'))
PY
    prober=$!
    wait "$prober" || true
    if ! kill -0 "$parent" 2>/dev/null; then
      echo "ended - - $(exchanges) no"
      exit 0
    fi
    peak=$(status_figure "$parent" VmHWM)
    read -r api failed shown <"$scratch/api.txt"
    query=$(awk '$1 == "ps" { if ($3 > m) m = $3 } END { print m + 0 }' "$scratch/exchanges.log")
    queries=$(awk '$1 == "ps" { n++ } END { print n + 0 }' "$scratch/exchanges.log")
    [ "$failed" = 0 ] || api="$api($failed failed)"
    echo "$peak $api $query $(exchanges) $shown ($queries queries)"
    ;;
  --query-run|--poll-run)
    python3 "$top/bench/hostile-server.py" "$mode" 0 "$valid" >"$scratch/port" 2>"$scratch/exchanges.log" &
    started+=($!)
    for _ in $(seq 50); do [ -s "$scratch/port" ] && break; sleep 0.1; done
    port=$(cat "$scratch/port")
    # The Ollama query takes a base URL, the child the address a user types; what the fifth
    # query or poll says when it shows the valid answer.
    if [ "$role" = --query-run ]; then
      peer=(ollama "http://127.0.0.1:$port") valid_line='^query 5 .*: 3 rows, first Ollama:llama3.2:3b$'
    else
      peer=(child "127.0.0.1:$port") valid_line='^poll 5 after [0-9]+ ms: +\(events'
    fi
    timeout 180 "${TARVEL_HOSTILE_PEER:-$build/bench/tarvel-hostile-peer}" "${peer[@]}" 6 >"$scratch/peer.log" 2>&1 || true
    peak=$(awk '$1 == "peak" { print $3 }' "$scratch/peer.log")
    stall=$(awk '$1 == "longest" { print $5 }' "$scratch/peer.log")
    longest=$(awk '$1 == "longest" { print $2 }' "$scratch/peer.log")
    shown=no
    grep -Eq "$valid_line" "$scratch/peer.log" && shown=yes
    echo "${peak:-ended} ${stall:--} ${longest:--} $(exchanges) $shown"
    ;;
  esac
  exit 0
fi

build=$(cd "${1:-$top/build/release}" && pwd)
prefix=${2:-$build/installed}
sides=${3:-child ollama}
shift $(( $# < 3 ? $# : 3 ))
shapes=("$@")
[ ${#shapes[@]} -eq 0 ] && shapes=("${shapes_all[@]}")
# What each side runs; the query and poll sides need no installed program.
needed=()
[[ " $sides " == *" child "* ]] && needed+=("$build/bench/tarvel-child-window")
[[ " $sides " == *" ollama "* ]] && needed+=("$build/bench/tarvel-loopback-parent" "$prefix/libexec/AIProcessSamplerService")
[[ " $sides " == *" query "* || " $sides " == *" poll "* ]] && needed+=("${TARVEL_HOSTILE_PEER:-$build/bench/tarvel-hostile-peer}")
for binary in "${needed[@]}"; do
  [ -x "$binary" ] || { echo "no $binary (see the head of $0)" >&2; exit 2; }
done
[ -d "$prefix" ] && prefix=$(cd "$prefix" && pwd)
# The parent's services are started by the bus from their activation files; one installed with
# a relative prefix names a program the bus cannot find, and the parent then runs without them.
if [[ " $sides " == *" ollama "* ]]; then
  for service in "$prefix"/share/dbus-1/services/*.service; do
    program=$(sed -n 's/^Exec=//p' "$service")
    [[ $program == /* && -x $program ]] || { echo "$service starts \"$program\" (install with an absolute prefix)" >&2; exit 2; }
  done
fi

xvfb_pid=
scratch=$(mktemp -d /tmp/tarvel-hostile.XXXXXX)
trap 'stop_process "$xvfb_pid"; [ -n "${TARVEL_BENCH_KEEP:-}" ] && echo "logs: $scratch" || rm -rf "$scratch"' EXIT
printf '%-6s %-9s %8s %9s %9s %10s %s\n' side shape "peak MB" "block ms" "poll ms" "held ms" "valid shown"
for side in $sides; do
  if [ "$side" = child ] && [ -z "$xvfb_pid" ]; then
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1664x1080x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    sleep 2
  fi
  for mode in "${shapes[@]}"; do
    run="$scratch/$side-$mode"
    mkdir -p "$run/runtime"
    chmod 700 "$run/runtime"
    if [ "$side" = query ] || [ "$side" = poll ]; then
      line=$("$0" --"$side"-run "$mode" "$build" "$prefix" "$run" 2>"$run/errors")
    elif [ "$side" = child ]; then
      line=$(XDG_RUNTIME_DIR="$run/runtime" dbus-run-session -- "$0" --child-run "$mode" "$build" "$prefix" "$run" "$display" 2>"$run/errors")
    else
      for p in 11434 18765; do
        if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
          echo "something already listens on 127.0.0.1:$p" >&2
          exit 2
        fi
      done
      line=$(XDG_RUNTIME_DIR="$run/runtime" "$0" --ollama-run "$mode" "$build" "$prefix" "$run" 2>"$run/errors")
    fi
    read -r peak block poll held shown <<<"$line"
    [[ $peak =~ ^[0-9]+$ ]] && peak=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
    printf '%-6s %-9s %8s %9s %9s %10s %s\n' "$side" "$mode" "$peak" "$block" "$poll" "$held" "$shown"
  done
done
