#!/usr/bin/env bash
# Option panels: "Desenhar" opens its flyout beside the bar; a width item keeps it open and
# thickens what the pen draws; a shape item closes it and the drag draws that shape instead of a
# freehand line; Ctrl+Alt+A shows the shortcuts sheet; "Escolher outra cor" opens the
# colour dialog on the remembered board colour, and the colour confirmed there becomes the
# board behind the drawings.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap e2e_stop EXIT
e2e_launch
shell_wait_toolbar >/dev/null

# At 96 dpi the vertical bar is 44 × 710 at (16, 185); a button starting `along` pixels
# down the bar has its centre at (38, 185 + along + 15).
bar_x=16
bar_y=$(( (LV_SCREEN_H - 710) / 2 ))
btn_x=$(( bar_x + 22 ))
# Flyouts open 8 px right of the bar, their top 8 px above their button's top.
fly_x=$(( bar_x + 44 + 8 ))

# "r g b" within 4 of the wanted value.
near() {
  local got=($1) want=($2) i
  for i in 0 1 2; do
    local d=$(( got[i] - want[i] ))
    [ "${d#-}" -le 4 ] || return 1
  done
}
# Screenshots into $1 until the pixel at ($2, $3) is near "$4" (up to about 5 s, for a
# busy machine); prints the last value seen.
wait_pixel() {
  local file=$1 x=$2 y=$3 want=$4 got=""
  for _ in $(seq 1 20); do
    e2e_screenshot "$file"
    got=$(e2e_pixel "$file" "$x" "$y")
    near "$got" "$want" && break
    sleep 0.25
  done
  echo "$got"
}
# Pink pixels of one column between two rows: the thickness of a horizontal line.
column_ink() { e2e_count_colour "$1" 255,45,166 "1x$(( $4 - $3 ))+$2+$3"; }
# Screenshots into $1 until the column of column_ink ($2..$4) holds at least $5 pink
# pixels (up to about 5 s: on a busy machine the last moves of a drag arrive late);
# prints the last count.
wait_column_ink() {
  local file=$1 x=$2 top=$3 bottom=$4 want=$5 got=0
  for _ in $(seq 1 20); do
    e2e_screenshot "$file"
    got=$(column_ink "$file" "$x" "$top" "$bottom")
    [ "$got" -ge "$want" ] && break
    sleep 0.25
  done
  echo "$got"
}

# Desenhar (button 3) opens the Draw flyout (186 × 270) at (68, 283): its panel colour
# (35, 37, 41 at alpha 247 over the black virtual screen) where the screen was black.
fly_y=$(( bar_y + 106 - 8 ))
probe_x=$(( fly_x + 120 )) probe_y=$(( fly_y + 5 ))
e2e_screenshot "$LV_E2E_OUT/before.png"
before=$(e2e_pixel "$LV_E2E_OUT/before.png" "$probe_x" "$probe_y")
e2e_click "$btn_x" $(( bar_y + 121 ))
after=$(wait_pixel "$LV_E2E_OUT/draw_flyout.png" "$probe_x" "$probe_y" "34 36 40")
e2e_log "flyout probe: before ($before) after ($after)"
near "$after" "34 36 40" || e2e_fail "no flyout background at ($probe_x, $probe_y): $after"
near "$before" "34 36 40" && e2e_fail "the flyout's place was already panel-coloured"

# "Extra grossa" (fourth width, cell centre (156, 106)) keeps the flyout open; the pen
# then draws 11 px wide.
e2e_click $(( fly_x + 156 )) $(( fly_y + 106 ))
e2e_screenshot "$LV_E2E_OUT/width_chosen.png"
still=$(e2e_pixel "$LV_E2E_OUT/width_chosen.png" "$probe_x" "$probe_y")
near "$still" "34 36 40" || e2e_fail "the width item closed the flyout"
e2e_drag 600 500 1300 500 20
thick=$(wait_column_ink "$LV_E2E_OUT/thick.png" 950 470 530 9)
e2e_log "pen thickness with \"Extra grossa\": $thick"
[ "$thick" -ge 9 ] || e2e_fail "the pen drew $thick px wide after \"Extra grossa\""

# The solid rectangle (shapes row 3, column 2, centre (72, 242)) closes the flyout and
# takes the drag from the pen.
# Drawing leaves the flyout open (only its own choices and the closers put it away).
again=$(e2e_pixel "$LV_E2E_OUT/thick.png" "$probe_x" "$probe_y")
near "$again" "34 36 40" || e2e_fail "the Draw flyout closed while drawing: $again"
e2e_click $(( fly_x + 72 )) $(( fly_y + 242 ))
gone=$(wait_pixel "$LV_E2E_OUT/shape_chosen.png" "$probe_x" "$probe_y" "0 0 0")
near "$gone" "0 0 0" || e2e_fail "the shape item left the flyout open: $gone"
# Still the Draw tool: the button keeps its accent.
accent=$(e2e_count_colour "$LV_E2E_OUT/shape_chosen.png" 14,113,235 "30x30+$(( bar_x + 7 ))+$(( bar_y + 106 ))")
[ "$accent" -gt 300 ] || e2e_fail "the shape item did not keep the Draw tool"
# A diagonal drag now draws the solid rectangle: its ink fills the box from top to bottom.
e2e_drag 600 650 1300 750 20
filled=$(wait_column_ink "$LV_E2E_OUT/shape_drag.png" 950 660 740 70)
e2e_log "solid rectangle: $filled of 80 px inked across its box"
[ "$filled" -ge 70 ] || e2e_fail "a drag with the solid rectangle chosen inked only $filled of 80 px across its box"

# Ctrl+Alt+A: the sheet (790 × 544) ends level with the About button (along 608..638):
# top at 185 + 638 − 544 = 279; its first key cap (58, 61, 68) at (68 + 19, 279 + 88).
shell_hotkey ctrl+alt+a
sheet_y=$(( bar_y + 638 - 544 ))
bg=$(wait_pixel "$LV_E2E_OUT/sheet.png" $(( fly_x + 300 )) $(( sheet_y + 10 )) "34 36 40")
cap=$(e2e_pixel "$LV_E2E_OUT/sheet.png" $(( fly_x + 19 )) $(( sheet_y + 88 )))
e2e_log "sheet background ($bg), first key cap ($cap)"
near "$bg" "34 36 40" || e2e_fail "no shortcuts sheet after Ctrl+Alt+A: $bg"
near "$cap" "58 61 68" || e2e_fail "no key cap on the sheet: $cap"
shell_hotkey ctrl+alt+a

# Fundo (button 14): its flyout at (68, 185 + 436 − 8). Pick the board #0B1E3F (cell 6),
# then "Transparente" (cell 1): the board goes, its colour is remembered.
board_y=$(( bar_y + 436 - 8 ))
open_board() {
  e2e_click "$btn_x" $(( bar_y + 451 ))
  local bg
  bg=$(wait_pixel "$LV_E2E_OUT/board_flyout.png" $(( fly_x + 120 )) $(( board_y + 5 )) "34 36 40")
  near "$bg" "34 36 40" || e2e_fail "the Fundo flyout did not open: $bg"
}
open_board
e2e_click $(( fly_x + 72 )) $(( board_y + 84 ))
on=$(wait_pixel "$LV_E2E_OUT/board_on.png" 1500 900 "11 30 63")
near "$on" "11 30 63" || e2e_fail "the board #0B1E3F is not shown: $on"
open_board
e2e_click $(( fly_x + 30 )) $(( board_y + 46 ))
off=$(wait_pixel "$LV_E2E_OUT/board_off.png" 1500 900 "0 0 0")
near "$off" "11 30 63" && e2e_fail "\"Transparente\" left the board on"

# "Escolher outra cor" (cell 8) opens the system colour dialog on the remembered colour.
# Set red, green and blue to 16, 32, 48 and confirm: the board comes back behind the
# drawings in #102030.
open_board
e2e_click $(( fly_x + 156 )) $(( board_y + 84 ))
dialog=""
for _ in $(seq 1 50); do
  dialog=$(xdotool search --onlyvisible --name '^(Color|Cor|Cores)$' 2>/dev/null | head -1 || true)
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "$dialog" ] || e2e_fail "no colour dialog after \"Escolher outra cor\""
eval "$(xdotool getwindowgeometry --shell "$dialog")"
e2e_log "colour dialog ${WIDTH}x${HEIGHT} at ($X, $Y)"
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/dialog.png"
# Wine's full dialog (450 × 278) shows the current colour in its swatch at (240, 199).
initial=$(e2e_pixel "$LV_E2E_OUT/dialog.png" $(( X + 240 )) $(( Y + 199 )))
e2e_log "dialog opened on ($initial)"
near "$initial" "11 30 63" || e2e_fail "the dialog did not open on the remembered board colour: $initial"
# Its Red, Green and Blue fields at (427, 195 / 216 / 237); OK at (42, 261).
set_field() {
  xdotool mousemove $(( X + 427 )) $(( Y + $1 )) click 1
  sleep 0.2
  xdotool key --clearmodifiers End BackSpace BackSpace BackSpace
  xdotool type --delay 50 "$2"
  sleep 0.2
}
set_field 195 16
set_field 216 32
set_field 237 48
xdotool mousemove $(( X + 42 )) $(( Y + 261 ))
sleep 0.2
xdotool mousedown 1
sleep 0.15
xdotool mouseup 1
# Without a window manager Wine waits a few seconds for the dialog to be withdrawn.
chosen=""
for _ in $(seq 1 40); do
  e2e_screenshot "$LV_E2E_OUT/board_dialog.png"
  chosen=$(e2e_pixel "$LV_E2E_OUT/board_dialog.png" 1500 900)
  near "$chosen" "16 32 48" && break
  sleep 0.5
done
e2e_log "board after the dialog: ($chosen)"
near "$chosen" "16 32 48" || e2e_fail "the confirmed dialog colour is not the board: $chosen"
# The drawings lie over the board: the thick pen line is still pink.
ink=$(column_ink "$LV_E2E_OUT/board_dialog.png" 950 470 530)
[ "$ink" -ge 9 ] || e2e_fail "the pen line is hidden by the board ($ink px)"
e2e_running || e2e_fail "the program ended"
