#!/usr/bin/env bash
# The program starts and shows its window; a second start in the same session exits at
# once and leaves the first one running.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
e2e_start_display
trap e2e_stop EXIT
e2e_launch

[ -n "$(e2e_windows)" ] || e2e_fail "no window"
e2e_screenshot "$LV_E2E_OUT/started.png"

windows_before=$(e2e_windows | wc -l)
start=$(date +%s)
timeout 20 wine "$LV_EXE" >>"$LV_E2E_OUT/second.log" 2>&1 || e2e_fail "second start did not exit within 20 s"
e2e_log "second start exited after $(( $(date +%s) - start )) s"
sleep 0.5
e2e_running || e2e_fail "the first copy ended when the second started"
[ "$(e2e_windows | wc -l)" -eq "$windows_before" ] || e2e_fail "the second start changed the windows"
