#!/usr/bin/env bash
# End to end on this machine: the installed program as a headless parent with its own bus and
# real sampling services, a stand-in Ollama on 127.0.0.1:11434 serving two models, an
# "ollama serve" process, and a "llama-server" and a "claude" process each burning about half
# a core. Polls the API snapshot until it lists the two "Ollama:" model rows and the
# "app:ClaudeCode" row with a CPU figure near half a core, prints those rows and the time they
# took, then the CPU share of the parent and of each service over a further window.
#
#   bench/ai-rows-end-to-end.sh PREFIX LOOPBACK-PARENT [port] [timeout-seconds] [seconds]
#
# PREFIX is an install prefix (cmake --install build/release --prefix PREFIX); LOOPBACK-PARENT
# is the built tarvel-loopback-parent, which runs the program's own environment but admits a
# loopback peer to the API. It is copied beside a link to PREFIX/share so that it finds the
# services' activation files where the installed program would. Defaults: port 18765, 25 s to
# wait for the rows, 20 s measured afterwards. Settings and data go to temporary folders.
set -euo pipefail

prefix=$(cd "${1:?usage: $0 PREFIX LOOPBACK-PARENT [port] [timeout] [seconds]}" && pwd)
parent_binary=${2:?usage: $0 PREFIX LOOPBACK-PARENT [port] [timeout] [seconds]}
port=${3:-18765}
timeout=${4:-25}
duration=${5:-20}
[ -x "$prefix/libexec/AIProcessSamplerService" ] || { echo "no services under $prefix/libexec" >&2; exit 2; }
[ -x "$parent_binary" ] || { echo "no loopback parent at $parent_binary" >&2; exit 2; }
scratch=$(mktemp -d /tmp/tarvel-ai-rows.XXXXXX)
source "$(dirname "$0")/process-figures.sh"
source "$(dirname "$0")/../scripts/ai-stand-ins.sh"
started=()
cleanup() {
  local p
  # The services and the bus were started by the parent's bus; they are ended by PID too.
  for p in "${started[@]}"; do stop_process "$p"; done
  ai_stand_ins_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch"/{config,data,cache,run/bin}

export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
unset DBUS_SESSION_BUS_ADDRESS

# Two models, and busy processes of about half a core each.
AI_STAND_IN_MODELS='[{"name":"a:7b","size":1,"size_vram":1},{"name":"b:1b","size":2}]' AI_STAND_IN_BUSY_MS=50 \
  ai_stand_ins_start "$scratch/ai" || exit 2
llama_pid=$ai_stand_in_llama
claude_pid=$ai_stand_in_claude

# The parent finds the activation files as <its folder>/../share/dbus-1/services.
cp "$parent_binary" "$scratch/run/bin/tarvel-loopback-parent"
ln -s "$prefix/share" "$scratch/run/share"
t0=$(date +%s%N)
"$scratch/run/bin/tarvel-loopback-parent" "$port" admit >"$scratch/output.log" 2>&1 & pid=$!
started=("$pid" "${started[@]}")

# Prints the wanted rows and exits 0 once all three are there and Claude Code reads 0.3-0.7.
check='
import json, sys
snapshot = json.load(sys.stdin)
rows = []
def walk(v):
    if isinstance(v, dict):
        if isinstance(v.get("id"), str) and (v["id"].startswith("Ollama:") or v["id"] == "app:ClaudeCode"):
            rows.append(v)
        for x in v.values(): walk(x)
    elif isinstance(v, list):
        for x in v: walk(x)
walk(snapshot)
for r in rows:
    print("  %-20s cpuUsage=%-8s memoryBytes=%s" % (r["id"], r.get("cpuUsage"), r.get("memoryBytes")))
models = {r["id"] for r in rows if r["id"] in ("Ollama:a:7b", "Ollama:b:1b")}
claude = [r for r in rows if r["id"] == "app:ClaudeCode" and isinstance(r.get("cpuUsage"), (int, float))]
sys.exit(0 if len(models) == 2 and claude and 0.3 <= claude[0]["cpuUsage"] <= 0.7 else 1)
'
found=
while (( ($(date +%s%N) - t0) / 1000000000 < timeout )); do
  kill -0 "$pid" 2>/dev/null || { echo "the parent ended:" >&2; cat "$scratch/output.log" >&2; exit 1; }
  if curl -sf "http://127.0.0.1:$port/api/v1/snapshot" -o "$scratch/snapshot.json" 2>/dev/null &&
     python3 -c "$check" <"$scratch/snapshot.json" >"$scratch/rows.txt"; then
    found=$(( ($(date +%s%N) - t0) / 1000000 ))
    break
  fi
  sleep 0.25
done
ai=$(pid_of "$prefix/libexec/AIProcessSamplerService" || true)
ollama=$(pid_of "$prefix/libexec/OllamaSamplerService" || true)
for p in $ai $ollama; do started+=("$p"); done
for p in $(ps -o pid=,comm= --ppid "$pid" | awk '$2 == "dbus-daemon" { print $1 }'); do started+=("$p"); done

if [ -z "$found" ]; then
  echo "the rows did not appear within $timeout s; last snapshot rows:" >&2
  [ -s "$scratch/snapshot.json" ] && python3 -c "$check" <"$scratch/snapshot.json" >&2 || true
  echo "AI service pid: ${ai:-not running}; Ollama service pid: ${ollama:-not running}" >&2
  # On a loaded machine the burners get less than half a core, and the rows say so.
  read -r _ _ share < <(cpu_share "$(cpu_mark "$claude_pid" "$t0")" "$claude_pid")
  echo "the claude burner had $share % of one core since start-up" >&2
  cat "$scratch/output.log" >&2
  exit 1
fi
echo "rows present $(awk -v ms="$found" 'BEGIN { printf "%.2f", ms / 1000 }') s after start-up:"
cat "$scratch/rows.txt"

declare -A pids start
names=(parent AIProcessSamplerService OllamaSamplerService llama-server claude)
pids=([parent]=$pid [AIProcessSamplerService]=$ai [OllamaSamplerService]=$ollama [llama-server]=$llama_pid [claude]=$claude_pid)
for n in "${names[@]}"; do
  if [ -n "${pids[$n]}" ]; then start[$n]=$(cpu_mark "${pids[$n]}"); fi
done
sleep "$duration"
for n in "${names[@]}"; do
  p=${pids[$n]}
  if [ -z "$p" ] || ! kill -0 "$p" 2>/dev/null; then printf '%-24s not running\n' "$n"; continue; fi
  read -r _ wall share < <(cpu_share "${start[$n]}" "$p")
  printf '%-24s %s %% of one core over %s s\n' "$n" "$share" "$wall"
done
echo "rows at the end:"
curl -sf "http://127.0.0.1:$port/api/v1/snapshot" | python3 -c "$check" || true
