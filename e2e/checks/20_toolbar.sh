#!/usr/bin/env bash
# The toolbar: hovering a button shows its tooltip after about half a second; "Desenhar"
# selects the pen (a drag then draws); "Recolher" collapses the bar to one button and
# "Expandir" brings it back; dragging the bar by its grip to the top edge lays it
# horizontal against that edge; "Fechar", with the drawing on screen, warns in red and
# ends the program on the second click.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
e2e_start_display
trap e2e_stop EXIT
e2e_launch
sleep 1

# At 96 dpi the vertical bar is 44 × 710 at x 16, centred: y = (1080 − 710) / 2.
bar_x=16
bar_y=$(( (LV_SCREEN_H - 710) / 2 ))
# Screen centre of the button that starts `along` pixels down the bar.
button_y() { echo $(( bar_y + $1 + 15 )); }
btn_x=$(( bar_x + 22 ))
draw_y=$(button_y 106)      # button 3, "Desenhar"
collapse_y=$(button_y 638)  # button 20, "Recolher"

ACCENT="14,113,235"
BUBBLE="74,76,82"
CLOSE_RED="224,43,43"
INK="255,45,166"

# Tooltip: the bubble (74, 76, 82) opens to the right of the bar, centred on the button.
e2e_move "$btn_x" "$draw_y"
e2e_move $(( btn_x + 2 )) "$draw_y"
sleep 1.0
e2e_screenshot "$LV_E2E_OUT/tooltip.png"
tip=$(e2e_count_colour "$LV_E2E_OUT/tooltip.png" "$BUBBLE" "200x40+$(( bar_x + 44 ))+$(( draw_y - 20 ))")
e2e_log "tooltip bubble pixels: $tip"
[ "$tip" -gt 500 ] || e2e_fail "no tooltip beside \"Desenhar\" after 1 s"

# Leaving the bar hides it.
e2e_move 900 700
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/left.png"
left=$(e2e_count_colour "$LV_E2E_OUT/left.png" "$BUBBLE" "200x40+$(( bar_x + 44 ))+$(( draw_y - 20 ))")
[ "$left" -lt 50 ] || e2e_fail "the tooltip stayed after the pointer left the bar ($left pixels)"

# "Desenhar": the button takes the accent, and a drag on the screen leaves ink.
e2e_click "$btn_x" "$draw_y"
e2e_screenshot "$LV_E2E_OUT/draw_selected.png"
accent=$(e2e_count_colour "$LV_E2E_OUT/draw_selected.png" "$ACCENT" "30x30+$(( bar_x + 7 ))+$(( bar_y + 106 ))")
e2e_log "accent pixels on Desenhar: $accent"
[ "$accent" -gt 300 ] || e2e_fail "\"Desenhar\" is not shown active after the click"
e2e_drag 900 500 1200 650 12
e2e_screenshot "$LV_E2E_OUT/drawn.png"
ink=$(e2e_count_colour "$LV_E2E_OUT/drawn.png" "$INK" "360x210+870+470")
e2e_log "ink pixels after the drag: $ink"
[ "$ink" -gt 200 ] || e2e_fail "a drag with the pen drew nothing"

# "Recolher": only the Expand button is left; the rest of the bar is gone.
e2e_click "$btn_x" "$collapse_y"
sleep 0.3
e2e_screenshot "$LV_E2E_OUT/collapsed.png"
red_old=$(e2e_count_colour "$LV_E2E_OUT/collapsed.png" "$CLOSE_RED" "30x30+$(( bar_x + 7 ))+$(( bar_y + 668 ))")
[ "$red_old" -lt 20 ] || e2e_fail "the Close button is still shown after \"Recolher\""
[ "$(e2e_pixel "$LV_E2E_OUT/collapsed.png" $(( bar_x + 22 )) $(( bar_y + 120 )))" = "0 0 0" ] ||
  e2e_fail "the bar still reaches below its collapsed size"
[ "$(e2e_pixel "$LV_E2E_OUT/collapsed.png" $(( bar_x + 40 )) $(( bar_y + 50 )))" != "0 0 0" ] ||
  e2e_fail "no collapsed bar at the old top-left corner"

# "Expandir" (the one button, where the first button was) brings the bar back.
e2e_click "$btn_x" "$(button_y 16)"
sleep 0.3
e2e_screenshot "$LV_E2E_OUT/expanded.png"
red=$(e2e_count_colour "$LV_E2E_OUT/expanded.png" "$CLOSE_RED" "30x30+$(( bar_x + 7 ))+$(( bar_y + 668 ))")
[ "$red" -gt 300 ] || e2e_fail "\"Expandir\" did not bring the bar back ($red red pixels)"

# Drag by the grip to 30 px below the top edge: the bar turns horizontal, held by its grip
# (8, 22), and snaps to 8 px from the top on release.
e2e_drag "$btn_x" $(( bar_y + 9 )) 900 30 15
sleep 0.3
e2e_screenshot "$LV_E2E_OUT/top.png"
hx=$(( 900 - 8 ))
hy=8
red_h=$(e2e_count_colour "$LV_E2E_OUT/top.png" "$CLOSE_RED" "30x30+$(( hx + 668 ))+$(( hy + 7 ))")
e2e_log "Close button pixels on the horizontal bar: $red_h"
[ "$red_h" -gt 300 ] || e2e_fail "the bar is not horizontal at the top edge"
red_v=$(e2e_count_colour "$LV_E2E_OUT/top.png" "$CLOSE_RED" "30x30+$(( bar_x + 7 ))+$(( bar_y + 668 ))")
[ "$red_v" -lt 20 ] || e2e_fail "the vertical bar is still shown at its old place"

# "Fechar" with the drawing still on screen first asks for a second click: a red warning
# beside the button (below the horizontal bar), the program still running. The second
# click comes while the warning shows (2.5 s); the screenshot is read afterwards.
e2e_click $(( hx + 683 )) $(( hy + 22 ))
e2e_screenshot "$LV_E2E_OUT/close-warning.png"
e2e_running || e2e_fail "one click on \"Fechar\" with drawings on screen ended the program"
e2e_click $(( hx + 683 )) $(( hy + 22 ))
warning=$("$IM_CONVERT" "$LV_E2E_OUT/close-warning.png" -crop "500x40+$(( hx + 683 - 250 ))+$(( hy + 44 ))" +repage \
  -fuzz 10% -fill '#00FF00' -opaque 'rgb(255,110,110)' -depth 8 txt:- | grep -c '(0,255,0)' || true)
e2e_log "red warning text pixels below \"Fechar\": $warning"
[ "$warning" -gt 50 ] || e2e_fail "no red warning beside \"Fechar\" after its first click"
# The second click ends the process.
for _ in $(seq 1 50); do
  e2e_running || break
  sleep 0.1
done
e2e_running && e2e_fail "the program still runs after \"Fechar\""
e2e_log "toolbar checks passed"
