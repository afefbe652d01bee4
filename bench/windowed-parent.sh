#!/usr/bin/env bash
# The headless-parent measurement with the dashboard window open: the program runs on a real
# X display (Xvfb) with its parent window shown, repainting at the 2-second tick.
#
#   bench/windowed-parent.sh [path/to/tarvel-monitor] [seconds] [settle-seconds]
#
# The screen is 1664 x 1080, so the window opens at 1600 x 1000 in the wide arrangement.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (package xvfb)" >&2; exit 2; }
TARVEL_BENCH_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1664x1080x24" "$top/bench/headless-parent.sh" "$@"
