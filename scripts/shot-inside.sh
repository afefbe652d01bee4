# Runs inside the sealed desktop of shot_session (scripts/shot-session.sh): starts the
# accessibility bus, defines the helpers a shot script uses, then runs that script.
#
#   bash shot-inside.sh SCRIPT [args…]
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export QT_QPA_PLATFORM=xcb
# Qt exports its tree when the desktop says a reader runs; here nobody else can say it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
shot_pids=()
trap 'for p in "${shot_pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  if [ -x "$candidate" ]; then
    "$candidate" --launch-immediately &
    shot_pids+=($!)
    break
  fi
done

# Starts a program in the background with its own settings, data and cache under FOLDER;
# its process id is left in $started.
start_in() {  # folder program [args…]
  local folder=$1; shift
  mkdir -p "$folder"/{config,data,cache}
  XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" XDG_CACHE_HOME="$folder/cache" \
    "$@" >>"$folder/output.log" 2>&1 &
  started=$!
  shot_pids+=($started)
}
# Writes the settings a run starts with.
settings_in() {  # folder language role [extra line]
  mkdir -p "$1/config/Tarvel Monitor"
  { printf '[General]\ntarvel-monitor.display-language=%s\ntarvel-monitor.app-role=%s\n' "$2" "$3"
    if [ $# -gt 3 ]; then printf '%s\n' "$4"; fi; } > "$1/config/Tarvel Monitor/tarvel-monitor.conf"
}
tree() { /usr/bin/python3 "$tools/accessible-tree.py" "$@"; }
# A key's text in a display language, as the program's string tables give it.
text_in() {  # language key
  /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], sys.argv[2]))' \
    "$tools/../app/resources/strings/$1.json" "$2"
}
# The whole screen as a PNG.
grab() { "$TARVEL_SCREEN_GRAB" "$1"; echo "$1"; }
# Opens the popover with a click on the tray's one icon.
click_tray() {
  local window
  window=$(xdotool search --onlyvisible --class trayer | tail -1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
}
start_tray() {  # edge
  trayer --edge "${1:-top}" --align right --widthtype request --height 24 --SetDockType true --transparent false &
  shot_pids+=($!)
  sleep 1
}

source "$@"
