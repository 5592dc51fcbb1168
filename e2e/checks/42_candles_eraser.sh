#!/usr/bin/env bash
# Hand-drawn candles and the eraser: Ctrl+Alt+C and three short vertical drags draw three
# candles side by side (up in green, down in red, up in green, each right of the one
# before); "Novo bloco de candles" in the Trade flyout makes the next drag start a block of
# its own where it is pressed; a drag of the Eraser ("Borracha") over one candle of the first
# block removes that whole block and leaves the new one.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap e2e_stop EXIT
e2e_launch
shell_wait_toolbar >/dev/null

green=22,163,74
red=220,38,38
# The mean x of the pixels of a colour in a region, -1 when none.
mean_x() {
  "$IM_CONVERT" "$1" -crop "$3" +repage -depth 8 txt:- |
    awk -v rgb="($2)" -F'[,:]' 'index($0, rgb) { s += $1; n++ } END { if (n) printf "%d\n", s / n; else print -1 }'
}

# Screenshots into $1 until the region $2 holds at least 400 green pixels (up to about 5 s).
wait_green() {
  for _ in $(seq 1 20); do
    e2e_screenshot "$1"
    [ "$(e2e_count_colour "$1" "$green" "$2")" -ge 400 ] && break
    sleep 0.25
  done
}

shell_hotkey ctrl+alt+c
# The first candle opens at the press and closes 40 px higher: green. The next ones continue
# the block to the right from the close wherever the drag starts: 30 down (red), 50 up (green).
e2e_drag 800 520 800 480 6
e2e_drag 1200 400 1200 430 6
e2e_drag 1200 400 1200 350 6
# On a busy machine the last frame can reach the screen late: wait (up to about 5 s) for
# the third candle's 50 px of green.
wait_green "$LV_E2E_OUT/candles.png" 40x60+825+425

g=$(e2e_count_colour "$LV_E2E_OUT/candles.png" "$green" 400x400+700+300)
r=$(e2e_count_colour "$LV_E2E_OUT/candles.png" "$red" 400x400+700+300)
e2e_log "candle pixels: $g green, $r red"
[ "$g" -ge 600 ] || e2e_fail "too few green candle pixels ($g)"
[ "$r" -ge 300 ] || e2e_fail "too few red candle pixels ($r)"
# Side by side: the red body right of the first green, the second green right of the red.
first=$(mean_x "$LV_E2E_OUT/candles.png" "$green" 40x100+780+460)
red_x=$(mean_x "$LV_E2E_OUT/candles.png" "$red" 200x100+780+460)
third=$(mean_x "$LV_E2E_OUT/candles.png" "$green" 200x150+815+380)
e2e_log "candle centres (x within their crops): green $((first + 780)), red $((red_x + 780)), green $((third + 815))"
[ "$first" -ge 0 ] && [ "$red_x" -ge 0 ] && [ "$third" -ge 0 ] || e2e_fail "a candle is missing"
[ $(( red_x + 780 )) -gt $(( first + 780 + 8 )) ] || e2e_fail "the red candle is not right of the first"
[ $(( third + 815 )) -gt $(( red_x + 780 + 8 )) ] || e2e_fail "the third candle is not right of the red one"
# The red one opens at the first's close (480) and closes 30 lower.
red_top=$("$IM_CONVERT" "$LV_E2E_OUT/candles.png" -crop 200x100+780+460 +repage -fill black +opaque "rgb($red)" \
  -trim -format '%h %Y' info: | tr -d '+')
e2e_log "red body: height and top within the crop: $red_top"
read -r rh ry <<<"$red_top"
[ $(( ry + 460 )) -ge 478 ] && [ $(( ry + 460 )) -le 482 ] && [ "$rh" -ge 28 ] && [ "$rh" -le 33 ] ||
  e2e_fail "the red candle does not span 480..510 ($red_top)"

bar_x=16
bar_y=$(( (LV_SCREEN_H - 710) / 2 ))
# "Trade" (its button 136 px down the bar) opens its flyout 8 px right of the bar and 8 px
# above the button; "Novo bloco de candles" is the second cell of its block row (54, 128).
e2e_click $(( bar_x + 22 )) $(( bar_y + 136 + 15 ))
sleep 0.5
e2e_click $(( bar_x + 44 + 8 + 54 + 18 )) $(( bar_y + 136 - 8 + 128 + 16 ))
sleep 0.5
# The next drag starts a block at its press: a green candle from 600 up to 560 at x 1000,
# not a fourth candle beside the third at its close.
e2e_drag 1000 600 1000 560 6
wait_green "$LV_E2E_OUT/new_block.png" 60x60+970+550
g=$(e2e_count_colour "$LV_E2E_OUT/new_block.png" "$green" 60x60+970+550)
beside=$(e2e_count_colour "$LV_E2E_OUT/new_block.png" "$green" 40x80+858+395)
e2e_log "new block: $g green pixels at its press, $beside beside the third candle"
[ "$g" -ge 400 ] || e2e_fail "\"Novo bloco de candles\" did not start a block where the drag was pressed ($g green)"
[ "$beside" -eq 0 ] || e2e_fail "the candle after \"Novo bloco de candles\" went on with the old block"

# "Borracha" is the thirteenth button of the bar: 16 px of grip, then 30 px a button.
e2e_click $(( bar_x + 22 )) $(( bar_y + 16 + 12 * 30 + 15 ))
# Across the first candle only.
e2e_drag 760 500 840 500 8
for _ in $(seq 1 20); do
  e2e_screenshot "$LV_E2E_OUT/erased.png"
  [ "$(e2e_count_colour "$LV_E2E_OUT/erased.png" "$green" 240x400+700+300)" -eq 0 ] && break
  sleep 0.25
done
g=$(e2e_count_colour "$LV_E2E_OUT/erased.png" "$green" 240x400+700+300)
r=$(e2e_count_colour "$LV_E2E_OUT/erased.png" "$red" 240x400+700+300)
kept=$(e2e_count_colour "$LV_E2E_OUT/erased.png" "$green" 60x60+970+550)
e2e_log "after the eraser: $g green, $r red in the first block's place, $kept green in the new block"
[ "$g" -eq 0 ] && [ "$r" -eq 0 ] || e2e_fail "the eraser left part of the block ($g green, $r red pixels)"
[ "$kept" -ge 400 ] || e2e_fail "the eraser took the new block as well ($kept green)"
e2e_running || e2e_fail "the program ended"
