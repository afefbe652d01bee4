#!/usr/bin/env bash
# Runs Tarvel Monitor as a parent with its dashboard window open on a virtual X display
# (Xvfb) and reports what it cost, as bench/headless-parent.sh does for the headless parent:
# CPU time as a percentage of one core over the measured time, and peak resident memory.
#
#   bench/windowed-parent.sh [path/to/tarvel-monitor] [seconds] [settle-seconds]
#
# The screen is 1664 x 1080, so the window opens at 1600 x 1000 in the wide arrangement and
# redraws with every 2-second measurement.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 2; }
TARVEL_BENCH_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1664x1080x24" "$top/bench/headless-parent.sh" "$@"
