#!/usr/bin/env bash
# Shapes through the Draw flyout: with the outlined rectangle chosen, a drag held with
# Shift draws a square on the pointer's side (down-right, then up-left), not the box of
# the drag.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap e2e_stop EXIT
e2e_launch
shell_wait_toolbar >/dev/null

# At 96 dpi the vertical bar is 44 × 710 at (16, 185); "Desenhar" is its fourth button.
bar_x=16
bar_y=$(( (LV_SCREEN_H - 710) / 2 ))
btn_x=$(( bar_x + 22 ))
# The Draw flyout opens 8 px right of the bar, its top 8 px above the button's top. Its
# shape cells are 36 × 32 with 6 px gaps after a 12 px margin: the outlined rectangle
# (first row, second column) is centred at (72, 166).
fly_x=$(( bar_x + 44 + 8 ))
fly_y=$(( bar_y + 106 - 8 ))
e2e_click "$btn_x" $(( bar_y + 121 ))
sleep 0.5
e2e_click $(( fly_x + 72 )) $(( fly_y + 166 ))
sleep 0.5

# A drag with Shift held: the X pointer state carries the modifier into the mouse messages.
shift_drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 i
  xdotool mousemove "$x1" "$y1"
  sleep 0.1
  xdotool keydown shift
  sleep 0.1
  xdotool mousedown 1
  sleep 0.1
  for i in $(seq 1 12); do
    xdotool mousemove $(( x1 + (x2 - x1) * i / 12 )) $(( y1 + (y2 - y1) * i / 12 ))
    sleep 0.03
  done
  xdotool mouseup 1
  sleep 0.1
  xdotool keyup shift
  sleep 0.4
}

# The ink's bounding box "w h x y" within a region of a screenshot, as one line.
ink_box() {
  "$IM_CONVERT" "$1" -crop "$2" +repage -fill black +opaque 'rgb(255,45,166)' -trim -format '%w %h %X %Y\n' info: |
    tr -d '+'
}

# Screenshots into $1 until the ink in region $2 is a square box (up to about 5 s: on a busy
# machine the last frame of a drag can reach the screen late); prints its "w h x y".
square_box() {
  local box=""
  for _ in $(seq 1 20); do
    e2e_screenshot "$1"
    box=$(ink_box "$1" "$2")
    read -r bw bh _ _ <<<"$box"
    [ $(( bw - bh )) -le 2 ] && [ $(( bh - bw )) -le 2 ] && [ "$bw" -gt 20 ] && break
    sleep 0.25
  done
  echo "$box"
}

# Down-right: a 300 × 150 drag from (700, 300) gives a square of side 300 (the larger
# travel) whose corner stays at the press.
shift_drag 700 300 1000 450
read -r w h x y < <(square_box "$LV_E2E_OUT/square.png" 800x700+600+200)
e2e_log "square down-right: ${w}x${h} at ($((x + 600)), $((y + 200)))"
[ $(( w - h )) -le 2 ] && [ $(( h - w )) -le 2 ] || e2e_fail "the Shift rectangle is ${w}x${h}, not square"
[ "$w" -ge 140 ] || e2e_fail "the square is only $w px wide"
[ $(( x + 600 )) -ge 695 ] && [ $(( x + 600 )) -le 700 ] || e2e_fail "the square's left edge moved off the press"

# Up-left from (1500, 900): 100 × 250 gives the square on that side, ending left of the press.
shift_drag 1500 900 1400 650
read -r w2 h2 x2 y2 < <(square_box "$LV_E2E_OUT/square_up_left.png" 500x500+1100+500)
e2e_log "square up-left: ${w2}x${h2} at ($((x2 + 1100)), $((y2 + 500)))"
[ $(( w2 - h2 )) -le 2 ] && [ $(( h2 - w2 )) -le 2 ] || e2e_fail "the up-left Shift rectangle is ${w2}x${h2}"
[ $(( x2 + 1100 + w2 )) -ge 1500 ] && [ $(( x2 + 1100 + w2 )) -le 1506 ] || e2e_fail "the up-left square's right edge is not at the press"
[ $(( y2 + 500 + h2 )) -ge 900 ] && [ $(( y2 + 500 + h2 )) -le 906 ] || e2e_fail "the up-left square's bottom is not at the press"
e2e_running || e2e_fail "the program ended"
