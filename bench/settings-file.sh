#!/usr/bin/env bash
# Runs Tarvel Monitor as a headless parent with each of three settings files and reports what
# the file cost: its own few hundred bytes, 50 MB of random bytes, and 48 MB of 200,000 keys.
#
#   bench/settings-file.sh [path/to/tarvel-monitor] [seconds]
#
# Each line: the file, peak resident memory (VmHWM), when the API first answered (counted from
# the first probe, made right after the launch: reading the file happens before it listens), the longest the API then kept a
# request waiting (its answers come from the main thread, so this is the longest the main
# thread was held; the program writes its settings a second after start-up), the settings
# file's size at the end, and whether the file was set aside. The API is asked over loopback
# every 20 ms; it refuses such peers at once ("vpn_required"), which is all the probe needs.
# Runs in a network namespace of its own (root), so the fixed API port is free whatever else
# runs; settings and data go to temporary folders. Default: build/release, 8 s per file.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/release/app/frame/tarvel-monitor}
duration=${2:-8}

if [ ! -x "$binary" ]; then
  echo "no program at $binary (build it: cmake --build build/release --target tarvel-monitor)" >&2
  exit 2
fi
if [ -z "${TARVEL_BENCH_IN_NETNS:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "needs root for a network namespace of its own" >&2; exit 2; }
  TARVEL_BENCH_IN_NETNS=1 exec unshare --net -- "$0" "$binary" "$duration"
fi
ip link set lo up
# A bus of its own: the namespace cuts the session's abstract socket off.
if [ -z "${TARVEL_BENCH_IN_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "no dbus-run-session" >&2; exit 2; }
  TARVEL_BENCH_IN_BUS=1 exec dbus-run-session -- "$0" "$binary" "$duration"
fi

scratch=$(mktemp -d /tmp/tarvel-settings-file.XXXXXX)
source "$top/bench/process-figures.sh"
pid=
trap 'stop_program; rm -rf "$scratch"' EXIT

# The program's own file, as it writes it.
own() {
  printf '[General]\ntarvel-monitor.app-role=parent\ntarvel-monitor.display-language=ja\n'
  printf 'tarvel-monitor.last-parent-start=2026-12-18T09:00:00.000Z\ntarvel-monitor.long-session-allowed=false\n'
  printf 'tarvel-monitor.parent-base-url=http://10.8.0.1:48620\ntarvel-monitor.prevent-system-sleep=false\n'
  printf 'tarvel-monitor.session-limit=3\n'
}
junk() { head -c 50000000 /dev/urandom; }
keys() {
  printf '[General]\n'
  awk 'BEGIN { pad = sprintf("%230s", ""); gsub(/ /, "x", pad); for (i = 0; i < 200000; i++) printf "key%06d=%s\n", i, pad }'
}

# Asks the API every 20 ms for `duration` seconds; prints "first-answer-s longest-answer-ms".
probe() {
  python3 - "$duration" <<'EOF'
import socket, sys, time
until = time.monotonic() + float(sys.argv[1])
start = time.monotonic()
first, longest = None, 0.0
while time.monotonic() < until:
    asked = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", 48620), timeout=10) as s:
            s.sendall(b"GET /api/v1/status HTTP/1.1\r\nHost: x\r\n\r\n")
            while s.recv(65536):
                pass
        took = time.monotonic() - asked
        if first is None:
            first = time.monotonic() - start
        else:
            longest = max(longest, took)
    except OSError:
        pass
    time.sleep(0.02)
print("%.2f %.0f" % (first if first is not None else -1, longest * 1000))
EOF
}

printf '%-22s %10s %13s %15s %14s %s\n' file peak-MB first-answer longest-block file-at-end set-aside
for kind in own junk keys; do
  home="$scratch/$kind"
  mkdir -p "$home/config/Tarvel Monitor" "$home/data" "$home/cache"
  settings="$home/config/Tarvel Monitor/tarvel-monitor.conf"
  "$kind" >"$settings"
  size_before=$(stat -c %s "$settings")
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home" "$binary" >"$home/output.log" 2>&1 &
  pid=$!
  read -r first longest < <(probe)
  still_running "$pid" "$home/output.log" "the program ended with the $kind file"
  peak=$(status_figure "$pid" VmHWM)
  stop_program
  pid=
  size_after=$(stat -c %s "$settings" 2>/dev/null || echo 0)
  aside=$(ls "$home/config/Tarvel Monitor" | grep -c 'set-aside' || true)
  printf '%-22s %10.1f %12ss %13s ms %14s %s\n' "$kind ($size_before B)" "$(awk -v kb="$peak" 'BEGIN { print kb / 1024 }')" \
    "$first" "$longest" "$size_after B" "$aside"
done
