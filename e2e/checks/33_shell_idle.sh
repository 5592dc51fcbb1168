#!/usr/bin/env bash
# An idle program uses no processor time: no timer runs while nothing moves.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap e2e_stop EXIT
e2e_launch
shell_wait_toolbar >/dev/null
# Pointer away from the toolbar (no tooltip pending), then let start-up settle.
xdotool mousemove 1200 700
sleep 2
first=$(shell_cpu_ticks)
sleep 10
second=$(shell_cpu_ticks)
used=$(( second - first ))
e2e_log "processor time over 10 s idle: $used ticks"
# A 16 ms timer alone costs far more than this; allow one tick of the system's own noise.
[ "$first" -ge 0 ] && [ "$used" -le 1 ] || e2e_fail "idle program used $used ticks in 10 s"
