#!/usr/bin/env bash
# The chart input never covers the controls: after a long Replay session (drawing on the
# chart, zooming, time frames 1, 5 and 15 min, panning with the hand, maximise and restore)
# the order ticket and the toolbar, over the maximised chart, still answer clicks: "Comprar"
# opens a position, "Ímã" lights up and "Recolher" collapses the bar. The maximised chart's
# ticket never stands over the bar; first, a message at a button whose panel is
# open stands beside the panel.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
shell_start_compositor
trap e2e_stop EXIT
e2e_launch

read -r w h x y < <(shell_wait_toolbar)
e2e_log "toolbar ${w}x${h} at ($x, $y)"
bar_x=16
bar_y=$y
park_y=$((y + 300))
# Centre of a toolbar button: the fifteen tools 30 px apart from 16 px down the bar, then
# the edit and window groups after an 11 px gap each.
tool_y() { echo $(( bar_y + 31 + 30 * $1 )); }
btn_x=38
mouse_y=$(tool_y 0)
draw_y=$(tool_y 3)
replay_y=$(tool_y 7)
hand_y=$(tool_y 8)
magnet_y=$(tool_y 10)
collapse_y=$(( bar_y + 653 ))
close_y=$(( bar_y + 683 ))
CLOSE_RED="224,43,43"
# Pixels within 3 % of a colour ("r,g,b") in a region WxH+X+Y: the compositor that shows
# the chart through the chart input shifts the controls' colours by a step.
count_near() {
  "$IM_CONVERT" "$1" -crop "$3" +repage -fuzz 3% -fill '#00FF01' -opaque "rgb($2)" -depth 8 txt:- |
    grep -c '(0,255,1)' || true
}

hotkey() { SHELL_PARK_X=$btn_x SHELL_PARK_Y=$park_y shell_hotkey "$@"; }

# A message at a button whose panel is open shows beside the panel: on the white board,
# the white swatch of "Cor" (row 3, column 2 of its panel, which opens 8 px above the
# button's top) is refused with "Cor igual ao fundo — escolha outra" beside the panel's
# right edge (68 + 186), not over its title.
BUBBLE="74,76,82"
color_y=$(tool_y 13)
hotkey ctrl+alt+b
e2e_click $btn_x "$color_y"
sleep 0.3
e2e_click $(( 68 + 72 )) $(( color_y - 15 - 8 + 122 ))
sleep 0.3
e2e_screenshot "$LV_E2E_OUT/message-beside-panel.png"
beside=$(count_near "$LV_E2E_OUT/message-beside-panel.png" "$BUBBLE" "300x40+$(( 68 + 186 ))+$(( color_y - 20 ))")
over=$(count_near "$LV_E2E_OUT/message-beside-panel.png" "$BUBBLE" "186x40+68+$(( color_y - 20 ))")
e2e_log "message pixels beside the panel: $beside, over it: $over"
[ "$beside" -gt 1000 ] && [ "$over" -lt 200 ] || e2e_fail "the message does not stand beside the open panel"
e2e_click $btn_x "$mouse_y"
hotkey ctrl+alt+b

# The Replay of 10/11/2026 on 400..1400 × 200..800, a candle in.
shell_open_replay "$y"
hotkey ctrl+alt+Right

# Drawing on the chart: the pen, a stroke, the Mouse tool again (the chart input hides
# and shows).
for round in 1 2; do
  e2e_click $btn_x "$draw_y"
  e2e_drag $(( 600 + 40 * round )) 400 $(( 800 + 40 * round )) 520 8
  e2e_click $btn_x "$mouse_y"
done
# Zooming with the wheel over the chart.
for button in 4 4 5 4; do
  xdotool mousemove 900 500 click "$button"
  sleep 0.2
done
# Time frames 1, 5, 15 and 5 min through the Replay flyout, which opens 8 px above the
# Replay button's top and stays open: its "Tempo gráfico" row is 204 px down it, the cells
# 42 px apart from 30 px in.
e2e_click $btn_x "$replay_y"
sleep 0.3
tf_y=$(( replay_y - 15 - 8 + 204 ))
for column in 0 1 2 1; do
  e2e_click $(( 68 + 30 + 42 * column )) "$tf_y"
  sleep 0.3
done
e2e_screenshot "$LV_E2E_OUT/time-frames.png"
e2e_click $btn_x "$mouse_y"
# Panning with the hand, then the Mouse tool again.
e2e_click $btn_x "$hand_y"
e2e_drag 900 500 1040 560 10
e2e_drag 1000 450 860 420 10
e2e_click $btn_x "$mouse_y"
# Maximise, restore, maximise (the maximise square sits left of the close square).
for corner in "1360 216" "1880 16" "1360 216" "1880 16" "1360 216"; do
  read -r cx cy <<<"$corner"
  e2e_click "$cx" "$cy"
  sleep 0.4
done
sleep 2
e2e_screenshot "$LV_E2E_OUT/maximised.png"

# The ticket at the plot's bottom right, clear of the bar on the left edge: 212 × 304 left of
# the 76 px price axis and 10 px more, 32 px above the bottom; the bar's Close button stays
# uncovered.
ticket_x=$(( LV_SCREEN_W - 76 - 10 - 212 ))
ticket_y=$(( LV_SCREEN_H - 304 - 32 ))
red=$(count_near "$LV_E2E_OUT/maximised.png" "$CLOSE_RED" "30x30+$(( bar_x + 7 ))+$(( close_y - 15 ))")
e2e_log "Close button pixels beside the maximised chart's ticket: $red"
[ "$red" -gt 300 ] || e2e_fail "the ticket covers the toolbar's Close button ($red red pixels)"
block=192x54+$(( ticket_x + 10 ))+$(( ticket_y + 60 ))
"$IM_CONVERT" "$LV_E2E_OUT/maximised.png" -crop "$block" +repage "$LV_E2E_OUT/block-flat.png"

# Each answer below is waited for (up to 5 s), not slept on: over the maximised chart a frame
# of a loaded machine can take longer than a fixed pause.
# "Comprar" on the ticket (left of the 38 px row 184 px down): the position block changes.
e2e_move $(( ticket_x + 55 )) $(( ticket_y + 203 ))
e2e_click $(( ticket_x + 55 )) $(( ticket_y + 203 ))
bought() {
  e2e_screenshot "$LV_E2E_OUT/bought.png"
  "$IM_CONVERT" "$LV_E2E_OUT/bought.png" -crop "$block" +repage "$LV_E2E_OUT/block-long.png"
  e2e_pictures_differ "$LV_E2E_OUT/block-flat.png" "$LV_E2E_OUT/block-long.png"
}
shell_wait_for 5 bought ||
  e2e_fail "\"Comprar\" over the maximised chart did not answer (the position block did not change)"

# "Ímã" on the bar over the maximised chart: the button changes.
magnet=30x30+$(( bar_x + 7 ))+$(( magnet_y - 15 ))
"$IM_CONVERT" "$LV_E2E_OUT/bought.png" -crop "$magnet" +repage "$LV_E2E_OUT/magnet-off.png"
e2e_click $btn_x "$magnet_y"
e2e_move 900 500
magnet_on() {
  e2e_screenshot "$LV_E2E_OUT/magnet.png"
  "$IM_CONVERT" "$LV_E2E_OUT/magnet.png" -crop "$magnet" +repage "$LV_E2E_OUT/magnet-on.png"
  e2e_pictures_differ "$LV_E2E_OUT/magnet-off.png" "$LV_E2E_OUT/magnet-on.png"
}
shell_wait_for 5 magnet_on || e2e_fail "\"Ímã\" on the bar over the maximised chart did not answer"

# "Recolher": the bar collapses, its Close button goes.
e2e_click $btn_x "$collapse_y"
collapsed() {
  e2e_screenshot "$LV_E2E_OUT/collapsed.png"
  red=$(count_near "$LV_E2E_OUT/collapsed.png" "$CLOSE_RED" "30x30+$(( bar_x + 7 ))+$(( close_y - 15 ))")
  [ "$red" -lt 20 ]
}
shell_wait_for 5 collapsed || e2e_fail "\"Recolher\" over the maximised chart did not answer ($red red pixels left)"
e2e_running || e2e_fail "the program ended"
