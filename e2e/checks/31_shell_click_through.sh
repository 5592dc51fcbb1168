#!/usr/bin/env bash
# With a drawing tool the canvas takes the clicks; a right click returns to Mouse and a
# click then reaches the window under the overlay (an X window that logs its clicks).
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap 'kill "$xev_pid" 2>/dev/null || true; e2e_stop' EXIT

# The window below: mapped before the overlay, so the overlay lies above it.
xev -geometry 500x400+700+300 -event button >"$LV_E2E_OUT/xev.log" 2>&1 &
xev_pid=$!
sleep 1
e2e_launch
shell_wait_toolbar >/dev/null
presses() { grep -c ButtonPress "$LV_E2E_OUT/xev.log" || true; }

e2e_click 950 500
[ "$(presses)" -eq 1 ] || e2e_fail "in Mouse mode a click did not reach the window below"

shell_hotkey ctrl+alt+d
before=$(presses)
e2e_click 800 400
[ "$(presses)" -eq "$before" ] || e2e_fail "with the pen a click went through the canvas"

# Back to Mouse with a right click on the canvas, then click where nothing is drawn.
e2e_click 800 400 3
before=$(presses)
e2e_click 1100 600
[ "$(presses)" -gt "$before" ] || e2e_fail "after the right click a click did not reach the window below"
e2e_running || e2e_fail "the program ended"
