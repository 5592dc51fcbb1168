#!/usr/bin/env bash
# The Text tool chosen on the toolbar: a click on the canvas opens the editor, "Olá",
# Shift+Enter, "mundo" and Enter leave text in the ink colour (255, 45, 166) on two lines;
# the keyboard is given back, so Ctrl+Alt+Z then removes the text.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap e2e_stop EXIT
e2e_launch

read -r w h x y < <(shell_wait_toolbar)
e2e_log "toolbar ${w}x${h} at ($x, $y)"
# "Texto" is the third button of the vertical bar: 16 px of grip, then 30 px a button.
e2e_click $(( x + 22 )) $(( y + 16 + 2 * 30 + 15 ))

# Typed text goes to the window under the pointer here (no window manager), so the pointer
# stays on the canvas while typing.
cx=700 cy=500
e2e_click "$cx" "$cy"
sleep 0.3
# Wine 8 drops characters that xdotool types through a keycode it remaps on the fly
# (the "á"), so the first line may read "Ol".
xdotool type --delay 80 'Olá'
e2e_key shift+Return
xdotool type --delay 80 'mundo'
e2e_key Return
sleep 0.3
e2e_screenshot "$LV_E2E_OUT/typed.png"

# 22 px text: the first line's baseline 7.7 px below the click, the second 28.6 px lower.
line1=$(e2e_count_colour "$LV_E2E_OUT/typed.png" 255,45,166 300x22+$(( cx - 10 ))+$(( cy - 14 )))
line2=$(e2e_count_colour "$LV_E2E_OUT/typed.png" 255,45,166 300x22+$(( cx - 10 ))+$(( cy + 15 )))
e2e_log "ink pixels on the first line: $line1, on the second: $line2"
[ "$line1" -ge 15 ] || e2e_fail "no text on the first line ($line1 ink pixels)"
[ "$line2" -ge 15 ] || e2e_fail "no text on the second line ($line2 ink pixels)"
# "mundo" is wider than "Olá".
wide1=$("$IM_CONVERT" "$LV_E2E_OUT/typed.png" -crop 300x22+$(( cx - 10 ))+$(( cy - 14 )) +repage \
  -fill black +opaque 'rgb(255,45,166)' -trim -format '%w' info:)
wide2=$("$IM_CONVERT" "$LV_E2E_OUT/typed.png" -crop 300x22+$(( cx - 10 ))+$(( cy + 15 )) +repage \
  -fill black +opaque 'rgb(255,45,166)' -trim -format '%w' info:)
e2e_log "line widths: $wide1 and $wide2"
[ "$wide2" -gt "$wide1" ] || e2e_fail "the second line is not the longer one ($wide1, $wide2)"

shell_hotkey ctrl+alt+z
e2e_screenshot "$LV_E2E_OUT/undone.png"
left=$(e2e_count_colour "$LV_E2E_OUT/undone.png" 255,45,166 300x60+$(( cx - 10 ))+$(( cy - 14 )))
[ "$left" -eq 0 ] || e2e_fail "$left ink pixels remain after Ctrl+Alt+Z"
e2e_running || e2e_fail "the program ended"
