#!/usr/bin/env bash
# The parent program with its window shown and its tray item in a real XEmbed tray (trayer on
# Xvfb): CPU share with the popover closed, then open (opened by a click on the tray icon),
# then closed again.
#
#   bench/tray-popover.sh [path/to/tarvel-monitor] [seconds-per-phase] [settle-seconds]
#
# Needs xvfb-run, trayer and xdotool (Debian packages xvfb, trayer, xdotool); with
# TARVEL_TRAY_SHOT=file.png it also saves the screen with the popover open (x11-apps, netpbm).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/release/app/frame/tarvel-monitor}
duration=${2:-60}
settle=${3:-8}
for tool in xvfb-run trayer xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }
case "$duration$settle" in *[!0-9]*) echo "seconds must be whole numbers" >&2; exit 2 ;; esac

if [ -z "${TARVEL_BENCH_ON_DISPLAY:-}" ]; then
  TARVEL_BENCH_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1664x1080x24" dbus-run-session -- "$0" "$binary" "$duration" "$settle"
fi

scratch=$(mktemp -d /tmp/tarvel-tray.XXXXXX)
source "$top/bench/process-figures.sh"
pid= tray=
trap 'stop_program; stop_process "$tray"; rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{config,data,cache}
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"

trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false &
tray=$!
sleep 1
"$binary" >"$scratch/output.log" 2>&1 &
pid=$!
sleep "$settle"
still_running "$pid" "$scratch/output.log" "the program ended during start-up"

phase() {
  local mark cpu wall share
  mark=$(cpu_mark "$pid")
  sleep "$duration"
  read -r cpu wall share < <(cpu_share "$mark" "$pid")
  printf '%-16s %s CPU s over %s s = %s %% of one core\n' "$1:" "$cpu" "$wall" "$share"
}

# The tray sizes itself to its one icon, so its centre is the icon.
click_tray() {
  local window
  window=$(xdotool search --onlyvisible --class trayer | tail -1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "tray at $X,$Y ${WIDTH}x$HEIGHT" >&2
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
}

echo "program:         $binary"
phase "popover closed"
click_tray
sleep 2
if [ -n "${TARVEL_TRAY_SHOT:-}" ]; then
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$TARVEL_TRAY_SHOT"
fi
phase "popover open"
xdotool mousemove 300 600 click 1
sleep 2
phase "closed again"
