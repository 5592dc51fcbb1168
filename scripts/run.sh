#!/usr/bin/env bash
# Builds Lousaviva.exe and starts it under Wine. With a display it runs there until it
# is closed; without one it runs on a virtual display, saves a screenshot of the screen
# once the program has started, prints the screenshot's path and ends the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/configure.sh windows
cmake --build --preset windows -j"$(nproc 2>/dev/null || echo 2)"

source e2e/lib.sh
e2e_prepare_prefix

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Starting Lousaviva on $DISPLAY"
  exec wine "$LV_EXE"
fi

e2e_start_display
trap e2e_stop EXIT
e2e_launch
sleep 2
mkdir -p build/screenshots
shot="$PWD/build/screenshots/lousaviva-$(date +%Y%m%d-%H%M%S).png"
e2e_screenshot "$shot"
echo "Screenshot: $shot"
