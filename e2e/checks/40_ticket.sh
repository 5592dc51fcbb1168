#!/usr/bin/env bash
# Trading the Replay through the real windows: with a Replay open, Ctrl+Alt+Up buys one
# contract (the entry's blue dashed line crosses the chart and the ticket's position block
# changes), a click on the ticket's "Zerar" flattens (the blue line goes), and the header's
# summary then counts the closed trade ("1 op" instead of "0 ops"). At the day's opening the
# ticket stands at the plot's bottom right, left of the price axis, where the day's candles
# are still to come: the first candles of the day show beside it (opening.png).
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
shell_start_compositor
trap e2e_stop EXIT
e2e_launch

read -r w h x y < <(shell_wait_toolbar)
e2e_log "toolbar ${w}x${h} at ($x, $y)"
park_y=$((y + 300))

# The Replay of 10/11/2026 (as in 40_replay).
shell_open_replay "$y"
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Right
sleep 0.5

# The ticket, 212 × 304 at 96 dpi, sits left of the 76 px price axis and 10 px more in from
# the chart's right edge (1400), 32 px above its bottom edge: (1102, 464). Its position block
# is the band 60..114 inside it.
ticket_x=$(( 1400 - 76 - 10 - 212 ))
ticket_y=464
block=192x54+$((ticket_x + 10))+$((ticket_y + 60))
# The header's summary ends 8 px left of the maximize square (at 1350), on the top band.
summary=520x26+830+200
# The plot left of the ticket, where the entry's dashed line shows.
plot=680x540+410+232

# Pixels near the entry blue (#2563EB), the line being anti-aliased.
blue_pixels() {
  "$IM_CONVERT" "$1" -crop "$plot" +repage -fuzz 12% -fill '#FF00FF' -opaque 'rgb(37,99,235)' -depth 8 txt:- |
    grep -c '(255,0,255)' || true
}

e2e_screenshot "$LV_E2E_OUT/opened.png"
# The day's first candle sits at the plot's middle (x about 866), the next ones to its right:
# after five more steps all six stand clear of the ticket, in the chart's candle colours.
for _ in 1 2 3 4 5; do
  SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Right
  sleep 0.3
done
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/opening.png"
first=$(( ticket_x - 860 ))x540+860+240
# The candles' green (22,163,74) and red (220,38,38), give or take the compositor's rounding.
candle_px=$("$IM_CONVERT" "$LV_E2E_OUT/opening.png" -crop "$first" +repage -depth 8 txt:- |
  grep -cE '\((2[12],16[0-9],7[0-9]|2[12][0-9],3[0-9],3[0-9])' || true)
e2e_log "candle pixels of the day's first candles left of the ticket: $candle_px"
[ "$candle_px" -ge 60 ] || e2e_fail "the day's first candles are not in view beside the ticket ($candle_px pixels)"
for _ in 1 2 3 4 5; do
  SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Left
  sleep 0.3
done
sleep 0.5
ticket_bg=$(e2e_count_colour "$LV_E2E_OUT/opened.png" 19,23,34 212x304+$ticket_x+$ticket_y)
e2e_log "chart background pixels under the ticket: $ticket_bg"
[ "$ticket_bg" -lt 2000 ] || e2e_fail "the ticket does not cover its corner of the chart ($ticket_bg chart pixels there)"
"$IM_CONVERT" "$LV_E2E_OUT/opened.png" -crop "$block" +repage "$LV_E2E_OUT/block-flat.png"
"$IM_CONVERT" "$LV_E2E_OUT/opened.png" -crop "$summary" +repage "$LV_E2E_OUT/summary-before.png"
flat_blue=$(blue_pixels "$LV_E2E_OUT/opened.png")

# Ctrl+Alt+Up buys one contract.
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Up
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/bought.png"
"$IM_CONVERT" "$LV_E2E_OUT/bought.png" -crop "$block" +repage "$LV_E2E_OUT/block-long.png"
long_blue=$(blue_pixels "$LV_E2E_OUT/bought.png")
e2e_log "entry-blue pixels: $flat_blue flat, $long_blue long"
[ "$long_blue" -ge $((flat_blue + 100)) ] || e2e_fail "no entry line after Ctrl+Alt+Up ($long_blue blue pixels)"
if ! e2e_pictures_differ "$LV_E2E_OUT/block-flat.png" "$LV_E2E_OUT/block-long.png"; then
  e2e_fail "the ticket's position block did not change after Ctrl+Alt+Up"
fi

# A candle later, "Zerar" on the ticket: its row starts 228 px down, left half of 192.
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Right
sleep 0.3
e2e_move $((ticket_x + 55)) $((ticket_y + 243))
e2e_click $((ticket_x + 55)) $((ticket_y + 243))
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/flattened.png"
"$IM_CONVERT" "$LV_E2E_OUT/flattened.png" -crop "$summary" +repage "$LV_E2E_OUT/summary-after.png"
"$IM_CONVERT" "$LV_E2E_OUT/flattened.png" -crop "$block" +repage "$LV_E2E_OUT/block-after.png"
after_blue=$(blue_pixels "$LV_E2E_OUT/flattened.png")
e2e_log "entry-blue pixels after Zerar: $after_blue"
[ "$after_blue" -le $((flat_blue + 50)) ] || e2e_fail "the entry line is still there after Zerar ($after_blue)"
if ! e2e_pictures_differ "$LV_E2E_OUT/summary-before.png" "$LV_E2E_OUT/summary-after.png"; then
  e2e_fail "the header's summary did not change after the trade was closed"
fi
e2e_running || e2e_fail "the program ended"
