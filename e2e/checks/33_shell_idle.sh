#!/usr/bin/env bash
# An idle program uses no processor time and runs no timer while nothing moves: in Mouse
# mode, and with the pen chosen and a finished stroke on the canvas.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
# The message trace shows every WM_TIMER the program's windows receive.
export WINEDEBUG=+message
e2e_start_display
trap e2e_stop EXIT
e2e_launch
shell_wait_toolbar >/dev/null
log="$LV_E2E_OUT/wine.log"

# A 16 ms timer alone wakes the program 625 times in 10 s, far above this allowance for
# the system's own bookkeeping.
ALLOWED_TICKS=2
timers_since() { tail -c +"$(( $1 + 1 ))" "$log" | grep -a -c 'spy_enter_message.*L"Lousaviva".*WM_TIMER' || true; }

# Pointer away from the toolbar (no tooltip pending), then let start-up settle.
xdotool mousemove 1200 700
sleep 2
mark=$(stat -c %s "$log")
first=$(shell_cpu_ticks)
sleep 10
second=$(shell_cpu_ticks)
[ "$first" -ge 0 ] || e2e_fail "program not found"
used=$(( second - first ))
timers=$(timers_since "$mark")
e2e_log "Mouse mode, 10 s idle: $used ticks, $timers timer messages"
[ "$used" -le "$ALLOWED_TICKS" ] || e2e_fail "idle program used $used ticks in 10 s"
[ "$timers" -eq 0 ] || e2e_fail "$timers timer messages while idle"

# With the pen the pointer rests over the canvas, whose leave tracking Wine emulates by
# polling the pointer a few times a second; so here the check is that no timer of the
# program runs.
shell_hotkey ctrl+alt+d
e2e_drag 600 500 1000 600 10
sleep 2
mark=$(stat -c %s "$log")
sleep 10
timers=$(timers_since "$mark")
e2e_log "pen chosen after a stroke, 10 s idle: $timers timer messages"
[ "$timers" -eq 0 ] || e2e_fail "$timers timer messages while idle with the pen"
