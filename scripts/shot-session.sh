# A sealed desktop for one screenshot run, sourced by scripts/screenshots and
# scripts/child-screenshots: its own network namespace when run as root (so the stand-in
# Ollama's port and the API's port never meet another run's), an X server (Xvfb) of the
# given size, a session bus whose activation folder holds the sampling services of the
# staged install, and the accessibility bus, so buttons can be pressed by their names.
#
#   shot_session WIDTHxHEIGHT STAGE SCRIPT [args…]
#
# SCRIPT runs inside with DISPLAY and DBUS_SESSION_BUS_ADDRESS set, QT_QPA_PLATFORM=xcb,
# accessibility on and the helpers below defined (exported as functions).

shot_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

shot_session() {  # size stage script [args…]
  local size=$1 stage=$2
  shift 2
  local conf
  conf=$(mktemp /tmp/tarvel-shot-bus.XXXXXX.conf)
  cat > "$conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <servicedir>$stage/share/dbus-1/services</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
  local sealed=()
  if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
    sealed=(unshare -n)
  fi
  local status=0 runtime
  runtime=$(mktemp -d /tmp/tarvel-shot-runtime.XXXXXX)
  XDG_RUNTIME_DIR=$runtime "${sealed[@]}" bash -c '
    ip link set lo up 2>/dev/null || true
    size=$1 conf=$2; shift 2
    exec xvfb-run -a -s "-screen 0 ${size}x24" dbus-run-session --config-file="$conf" -- bash "$@"
  ' _ "$size" "$conf" "$shot_tools/shot-inside.sh" "$@" || status=$?
  rm -rf "$conf" "$runtime"
  return $status
}
