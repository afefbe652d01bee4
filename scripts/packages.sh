# Debian 12 packages the build, the program and the tests need. Sourced by scripts/run and scripts/test.
TARVEL_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qcoro-qt6-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-daemon python3 python3-dbusmock iproute2 procps
  tzdata  # Qt reads named time zones from its files; without them every zone is UTC or invalid
  libxcb1-dev  # an X connection of the program's own that follows the desktop's tray
  libdbus-1-dev  # libdbus: the size limit on the connection of the sampling services' calls
  libsystemd-dev  # sd-journal: the AI-process service reads the kernel's lockups and machine checks
  systemd-journal-remote  # the tests write a small journal file from export-format text with it
  python3-dbus python3-gi  # the tests' stand-in for a sampling service that does not answer
  clang  # libFuzzer for the fuzz targets (fuzz/)
  xvfb xauth fonts-noto-cjk fonts-material-design-icons-iconfont
  python3-fonttools  # cuts the Noto Sans CJK JP faces down to the characters of the program's texts
)

tarvel_install_packages() {
  local missing=()
  for p in "${TARVEL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
