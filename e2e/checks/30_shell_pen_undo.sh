#!/usr/bin/env bash
# The toolbar starts at x = 16, vertically centred; Ctrl+Alt+D and a drag across the canvas
# leave ink (255, 45, 166) along the drag; Ctrl+Alt+Z removes it again.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap e2e_stop EXIT
e2e_launch

read -r w h x y < <(shell_wait_toolbar)
e2e_log "toolbar ${w}x${h} at ($x, $y)"
[ "$x" -eq 16 ] || e2e_fail "toolbar left edge at $x, not 16"
top=$y
bottom=$(( LV_SCREEN_H - y - h ))
[ $(( top - bottom )) -le 1 ] && [ $(( bottom - top )) -le 1 ] || e2e_fail "toolbar not centred: $top above, $bottom below"

# The drag runs well away from the toolbar, so only ink counts in this region.
region=900x300+500+350
shell_hotkey ctrl+alt+d
e2e_drag 560 400 1340 600 20
e2e_screenshot "$LV_E2E_OUT/drawn.png"
ink=$(e2e_count_colour "$LV_E2E_OUT/drawn.png" 255,45,166 "$region")
e2e_log "ink pixels after the drag: $ink"
[ "$ink" -ge 500 ] || e2e_fail "the drag left only $ink ink pixels"
# Along the drag: the midpoint of the line carries ink.
mid=$(e2e_count_colour "$LV_E2E_OUT/drawn.png" 255,45,166 9x9+946+496)
[ "$mid" -ge 1 ] || e2e_fail "no ink at the middle of the drag"

shell_hotkey ctrl+alt+z
e2e_screenshot "$LV_E2E_OUT/undone.png"
left=$(e2e_count_colour "$LV_E2E_OUT/undone.png" 255,45,166 "$region")
[ "$left" -eq 0 ] || e2e_fail "$left ink pixels remain after Ctrl+Alt+Z"
e2e_running || e2e_fail "the program ended"
