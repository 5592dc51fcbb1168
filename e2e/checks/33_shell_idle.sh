#!/usr/bin/env bash
# An idle program uses no processor time and runs no timer while nothing moves: in Mouse
# mode, and with the pen chosen and a finished stroke on the canvas. The program must live
# through the idle windows, and the timer count is checked to see a timer that does run.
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

# Processor ticks of one process, or nothing once it is gone.
ticks_of() { [ -r "/proc/$1/stat" ] && awk '{print $14 + $15}' "/proc/$1/stat"; }

# Pointer away from the toolbar (no tooltip pending), then let start-up settle.
xdotool mousemove 1200 700
sleep 2
pid=$(shell_program_pid)
[ -n "$pid" ] || e2e_fail "program not found"
mark=$(stat -c %s "$log")
first=$(ticks_of "$pid") || e2e_fail "program not found"
sleep 10
# A program that died in the window would read as idle: it must still be the same process.
second=$(ticks_of "$pid") || e2e_fail "the program died during the idle window"
[ "$(shell_program_pid)" = "$pid" ] || e2e_fail "the program died during the idle window"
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
[ "$(shell_program_pid)" = "$pid" ] || e2e_fail "the program died during the idle window with the pen"
[ "$timers" -eq 0 ] || e2e_fail "$timers timer messages while idle with the pen"

# Positive control: the trace must see the program's timer when one runs, or the zero
# counts above prove nothing. A laser stroke runs the animation timer while its trail fades.
shell_hotkey ctrl+alt+l
mark=$(stat -c %s "$log")
e2e_drag 600 500 1000 600 10
sleep 1
timers=$(timers_since "$mark")
e2e_log "laser trail fading: $timers timer messages"
[ "$timers" -gt 0 ] || e2e_fail "the trace saw no timer message while the laser trail faded"
