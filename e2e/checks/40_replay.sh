#!/usr/bin/env bash
# The Replay through the real toolbar: the Replay button opens the calendar, a day arms the
# area tool, a dragged rectangle fills with the chart's background #131722; Ctrl+Alt+Right
# twice moves the replayed date line; the chart's close square clears the overlay again.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
shell_start_compositor
trap e2e_stop EXIT
e2e_launch

read -r w h x y < <(shell_wait_toolbar)
e2e_log "toolbar ${w}x${h} at ($x, $y)"
# The Replay button, the 10th in the calendar (November 2026), the chart's area.
shell_open_replay "$y" "$LV_E2E_OUT/calendar.png"
e2e_screenshot "$LV_E2E_OUT/opened.png"
bg=$(e2e_count_colour "$LV_E2E_OUT/opened.png" 19,23,34 1000x600+400+200)
e2e_log "chart background pixels: $bg"
[ "$bg" -ge 300000 ] || e2e_fail "the chart's background covers only $bg pixels of the dragged area"
outside=$(e2e_count_colour "$LV_E2E_OUT/opened.png" 19,23,34 300x150+1500+850)
[ "$outside" -eq 0 ] || e2e_fail "the chart's background spills outside its area"

# The replayed date and time sit at the chart's bottom right.
date_region=320x20+1010+774
"$IM_CONVERT" "$LV_E2E_OUT/opened.png" -crop "$date_region" +repage "$LV_E2E_OUT/date-before.png"
SHELL_PARK_X=38 SHELL_PARK_Y=$((y + 300)) shell_hotkey ctrl+alt+Right
SHELL_PARK_X=38 SHELL_PARK_Y=$((y + 300)) shell_hotkey ctrl+alt+Right
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/stepped.png"
"$IM_CONVERT" "$LV_E2E_OUT/stepped.png" -crop "$date_region" +repage "$LV_E2E_OUT/date-after.png"
still=$(e2e_count_colour "$LV_E2E_OUT/stepped.png" 19,23,34 1000x600+400+200)
[ "$still" -ge 300000 ] || e2e_fail "the chart is gone after stepping ($still background pixels)"
if ! e2e_pictures_differ "$LV_E2E_OUT/date-before.png" "$LV_E2E_OUT/date-after.png"; then
  e2e_fail "the date line did not move after Ctrl+Alt+Right twice"
fi

# The close square: 20 px, 6 px from the chart's top and right edges.
e2e_click $((1400 - 16)) $((200 + 16))
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/closed.png"
left=$(e2e_count_colour "$LV_E2E_OUT/closed.png" 19,23,34 1000x600+400+200)
[ "$left" -eq 0 ] || e2e_fail "$left chart pixels remain after the close button"
e2e_running || e2e_fail "the program ended"
