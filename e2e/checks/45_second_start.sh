#!/usr/bin/env bash
# A second start of the program brings the running copy forward: its collapsed bar expands
# and says "O Lousaviva já está aberto" beside its first button, while the second copy
# exits at once with status 0.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap e2e_stop EXIT
e2e_launch

read -r w h x y < <(shell_wait_toolbar)
e2e_log "toolbar ${w}x${h} at ($x, $y)"
bar_x=16
bar_y=$y
CLOSE_RED="224,43,43"
BUBBLE="74,76,82"
close_box="30x30+$(( bar_x + 7 ))+$(( bar_y + 668 ))"

# "Recolher" leaves one button.
e2e_click 38 $(( bar_y + 653 ))
e2e_move 900 600
sleep 3  # the tooltip and any message gone
e2e_screenshot "$LV_E2E_OUT/collapsed.png"
red=$(e2e_count_colour "$LV_E2E_OUT/collapsed.png" "$CLOSE_RED" "$close_box")
[ "$red" -lt 20 ] || e2e_fail "the bar did not collapse"

# The second start, beside the running copy (not through e2e_launch, which refuses it).
start=$(date +%s%N)
status=0
timeout 30 wine "$LV_EXE" >>"$LV_E2E_OUT/wine.log" 2>&1 || status=$?
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
e2e_log "the second copy exited with status $status after $took_ms ms"
[ "$status" -eq 0 ] || e2e_fail "the second copy exited with status $status"
[ "$took_ms" -lt 15000 ] || e2e_fail "the second copy took $took_ms ms to exit"
[ "$(e2e_prefix_programs "$LV_PID")" = "" ] || e2e_fail "a second copy still runs"
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/forward.png"

red=$(e2e_count_colour "$LV_E2E_OUT/forward.png" "$CLOSE_RED" "$close_box")
e2e_log "Close button pixels after the second start: $red"
[ "$red" -gt 300 ] || e2e_fail "the running copy's bar did not expand"
# The message beside the first button ("Mouse", 31 px down the bar).
bubble=$(e2e_count_colour "$LV_E2E_OUT/forward.png" "$BUBBLE" "260x40+$(( bar_x + 44 ))+$(( bar_y + 31 - 20 ))")
e2e_log "message bubble pixels beside the first button: $bubble"
[ "$bubble" -gt 1000 ] || e2e_fail "no message beside the bar after the second start"
# It goes after the usual time.
sleep 3
e2e_screenshot "$LV_E2E_OUT/later.png"
bubble=$(e2e_count_colour "$LV_E2E_OUT/later.png" "$BUBBLE" "260x40+$(( bar_x + 44 ))+$(( bar_y + 31 - 20 ))")
[ "$bubble" -lt 50 ] || e2e_fail "the message stayed ($bubble pixels)"
e2e_running || e2e_fail "the running copy ended"
