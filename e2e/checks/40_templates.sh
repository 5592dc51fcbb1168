#!/usr/bin/env bash
# Templates across a restart: a drawing cut out with "Recortar novo Modelo" is written to
# %APPDATA%\Lousaviva\modelos at once; the program is then killed (nothing is saved at
# exit) and started again: the Templates flyout shows exactly one thumbnail with the
# drawing's ink, and picking it and clicking on the overlay pastes the drawing centred on
# the click.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"

models="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Lousaviva/modelos"
# The prefix is shared by every check: start without templates and leave none behind.
rm -rf "$models"
cleanup() {
  e2e_stop
  rm -rf "$models"
}
e2e_start_display
trap cleanup EXIT
e2e_launch
read -r _ _ _ y < <(shell_wait_toolbar)

# At 1920 × 1080 and 96 dpi the Templates button (the seventh) has its centre 22 px in and
# 211 px down from the bar's top; its flyout opens at (68, top + 188): 288 px wide, the
# cut item in the first cell (12, 30, 84 × 60), the first thumbnail in the second
# (102, 30), the third cell at (192, 30).
tpl_x=38
tpl_y=$((y + 211))
fly_x=68
fly_y=$((y + 188))

# Pixels near the pen's pink (255, 45, 166) in a region WxH+X+Y of a screenshot: the
# thumbnail is scaled down, so its ink is blended at the edges.
pink() {
  "$IM_CONVERT" "$1" -crop "$2" +repage -fx '(r>0.6 && g<0.45 && b>0.35 && r>g+0.3) ? 1 : 0' \
    -format '%[fx:round(mean*w*h)]' info:
}
# Screenshots into $1 until region $2 holds at least $3 pink pixels (about 5 s at most);
# prints the last count.
wait_pink() {
  local n=0
  for _ in $(seq 1 20); do
    e2e_screenshot "$1"
    n=$(pink "$1" "$2")
    [ "$n" -ge "$3" ] && break
    sleep 0.25
  done
  echo "$n"
}

# A small drawing: two pen strokes in the default pink.
shell_hotkey ctrl+alt+d
e2e_drag 900 520 1000 560 10
e2e_drag 1000 560 1060 490 10
drawn=$(wait_pink "$LV_E2E_OUT/drawn.png" 240x140+860+450 50)
e2e_log "pink pixels drawn: $drawn"
[ "$drawn" -ge 50 ] || e2e_fail "the pen left no ink to cut ($drawn pixels)"

# Modelos → "Recortar novo Modelo", then a drag around the drawing (240 × 140).
e2e_click "$tpl_x" "$tpl_y"
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/flyout_empty.png"
e2e_click $((fly_x + 54)) $((fly_y + 60))
sleep 0.3
e2e_drag 860 450 1100 590 12
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/cut.png"
files=$(ls "$models" 2>/dev/null | grep -c '^[0-9][0-9]*\.json$' || true)
others=$(ls -A "$models" 2>/dev/null | grep -vc '^[0-9][0-9]*\.json$' || true)
e2e_log "template files after the cut: $files (other entries: $others)"
[ "$files" -eq 1 ] || e2e_fail "the cut wrote $files template files"
[ "$others" -eq 0 ] || e2e_fail "the cut left $others other files (a temporary file?) in the folder"
# The drawing stays on the overlay after the cut.
kept=$(pink "$LV_E2E_OUT/cut.png" 240x140+860+450)
[ "$kept" -ge 50 ] || e2e_fail "the cut removed the drawing ($kept pink pixels left)"

# End the program without a word to it, and start it again.
e2e_stop_program
e2e_launch
read -r _ _ _ y2 < <(shell_wait_toolbar)
[ "$y2" = "$y" ] || e2e_fail "the bar moved between the runs ($y, then $y2)"
e2e_screenshot "$LV_E2E_OUT/restarted.png"
gone=$(pink "$LV_E2E_OUT/restarted.png" 240x140+860+450)
[ "$gone" -eq 0 ] || e2e_fail "the drawing of the last run is still shown ($gone pink pixels)"

# The flyout shows one thumbnail with the drawing's ink, and nothing in the third cell.
e2e_click "$tpl_x" "$tpl_y"
thumb=$(wait_pink "$LV_E2E_OUT/flyout_one.png" "84x40+$((fly_x + 102))+$((fly_y + 50))" 5)
third=$(pink "$LV_E2E_OUT/flyout_one.png" "84x60+$((fly_x + 192))+$((fly_y + 30))")
e2e_log "thumbnail ink: $thumb pink pixels; third cell: $third"
[ "$thumb" -ge 5 ] || e2e_fail "no thumbnail with the drawing in the Templates flyout ($thumb pink pixels)"
[ "$third" -eq 0 ] || e2e_fail "a second thumbnail shows in the third cell"

# Pick it (the middle of the cell, away from its ×) and click on the overlay: the drawing
# comes back centred on the click, 240 × 140 around (1300, 700).
e2e_click $((fly_x + 144)) $((fly_y + 66))
sleep 0.3
e2e_move 1290 690
e2e_move 1300 700
sleep 0.3
e2e_screenshot "$LV_E2E_OUT/preview.png"
e2e_click 1300 700
pasted=$(wait_pink "$LV_E2E_OUT/pasted.png" 240x140+1180+630 50)
stray=$(pink "$LV_E2E_OUT/pasted.png" 240x140+860+450)
e2e_log "pasted ink: $pasted pink pixels (drawn: $drawn); at the old place: $stray"
[ "$pasted" -ge $((drawn * 8 / 10)) ] || e2e_fail "the paste shows $pasted pink pixels, the drawing had $drawn"
[ "$stray" -eq 0 ] || e2e_fail "ink appeared at the drawing's old place"
e2e_running || e2e_fail "the program ended"
