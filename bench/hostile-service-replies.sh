#!/usr/bin/env bash
# The installed program as a headless parent while a process of the user's own holds the
# AI-process service's bus name and answers what a shape says (bench/hostile-sampler.py):
#   clean    answers of the real service's size
#   keys     every answer one dictionary of 1,900,000 keys (30 MB, under libdbus's default
#            limit of 32 MB)
#   reports  the CPU status with 100,000 failure reports (about 13 MB)
# Each line: shape, the size of the large answer, the program's peak resident memory (VmHWM)
# and what it holds at the end, and the longest its main thread kept a request to its API
# waiting (asked every 50 ms over loopback: the API is served on the main thread, so a block
# there shows as a late answer), and how many requests were made.
#
#   bench/hostile-service-replies.sh PREFIX [seconds] [shape ...]
#
# PREFIX is an install prefix (cmake --install build/release --prefix PREFIX). Default: 40 s
# per shape, every shape. The run has a session bus of its own that takes messages as large
# as Debian's session bus does, where the installed Ollama service starts on demand; and,
# where it may, a network of its own, so the API's port is its own.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:?usage: $0 PREFIX [seconds] [shape ...]}
duration=${2:-40}
shift $(( $# > 2 ? 2 : $# ))
shapes=("$@")
[ "${#shapes[@]}" -gt 0 ] || shapes=(clean keys reports)
binary="$prefix/bin/tarvel-monitor"
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }
python=/usr/bin/python3
"$python" -c 'from gi.repository import Gio, GLib' 2>/dev/null || { echo "needs python3-gi" >&2; exit 2; }

if [ -z "${TARVEL_HOSTILE_OWN_NETWORK:-}" ] && unshare --net true 2>/dev/null; then
  TARVEL_HOSTILE_OWN_NETWORK=1 exec unshare --net sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$prefix" "$duration" "${shapes[@]}"
fi

source "$top/bench/process-figures.sh"
scratch=$(mktemp -d /tmp/tarvel-hostile-replies.XXXXXX)
pid= bus= standin=
cleanup() {
  stop_program
  stop_process "$standin"
  stop_process "$bus"
  rm -rf "$scratch"
}
trap cleanup EXIT

run_shape() {
  local shape=$1 folder="$scratch/$1" size
  mkdir -p "$folder"/{config,data,cache,services,bus}
  cp "$prefix/share/dbus-1/services/com.vesk.Tarvel-Monitor.OllamaSamplerService.service" "$folder/services/"
  cat >"$folder/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$folder/bus</listen>
  <servicedir>$folder/services</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
</busconfig>
EOF
  dbus-daemon --config-file="$folder/bus.conf" --nofork --print-address=1 >"$folder/address" 2>"$folder/bus.log" &
  bus=$!
  for _ in $(seq 100); do [ -s "$folder/address" ] && break; sleep 0.1; done
  local address
  address=$(head -1 "$folder/address")

  "$python" "$top/bench/hostile-sampler.py" "$shape" "$address" >"$folder/standin.log" 2>&1 &
  standin=$!
  while kill -0 "$standin" 2>/dev/null && ! grep -q '^ready' "$folder/standin.log"; do sleep 0.5; done
  read -r _ size <"$folder/standin.log" || { echo "the stand-in did not start" >&2; cat "$folder/standin.log" >&2; exit 1; }

  DBUS_SESSION_BUS_ADDRESS="$address" QT_QPA_PLATFORM=offscreen HOME="$folder" \
    XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" XDG_CACHE_HOME="$folder/cache" \
    "$binary" >"$folder/program.log" 2>&1 &
  pid=$!
  # Until the API answers: the start-up is not measured.
  for _ in $(seq 300); do
    curl -s -o /dev/null --max-time 1 http://127.0.0.1:48620/api/v1/status && break
    sleep 0.1
  done
  still_running "$pid" "$folder/program.log" "the program ended during start-up"

  local end=$(( $(date +%s) + duration )) longest=0 asked=0 took
  while [ "$(date +%s)" -lt "$end" ]; do
    took=$(curl -s -o /dev/null --max-time 30 -w '%{time_total}' http://127.0.0.1:48620/api/v1/status || true)
    asked=$((asked + 1))
    longest=$(awk -v a="$longest" -v b="${took:-30}" 'BEGIN { print (b * 1000 > a) ? b * 1000 : a }')
    sleep 0.05
  done
  still_running "$pid" "$folder/program.log" "the program ended during the run"
  awk -v shape="$shape" -v size="$size" -v peak="$(status_figure "$pid" VmHWM)" -v rss="$(status_figure "$pid" VmRSS)" \
      -v longest="$longest" -v asked="$asked" 'BEGIN {
    printf "%-8s %10.1f %9.1f %9.1f %10.0f %6d\n", shape, size / 1e6, peak / 1024, rss / 1024, longest, asked }'
  stop_program
  pid=
  stop_process "$standin"
  standin=
  stop_process "$bus"
  bus=
}

printf '%-8s %10s %9s %9s %10s %6s\n' shape "answer MB" "peak MB" "end MB" "longest ms" asked
for shape in "${shapes[@]}"; do
  case "$shape" in clean|keys|reports) run_shape "$shape" ;; *) echo "unknown shape $shape" >&2; exit 2 ;; esac
done
