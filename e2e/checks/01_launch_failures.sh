#!/usr/bin/env bash
# A start of the harness that fails says why, so that a failure is understood from the log
# alone: beside a copy still running in the prefix it names that copy; when Wine cannot open
# the display the program ends with exit code 1 and Wine's own words are quoted.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
e2e_start_display
trap e2e_stop EXIT
e2e_launch
first=$LV_PID

# A second launch while the first copy runs (in a subshell: the first copy stays the one
# e2e_stop ends).
if said=$(e2e_launch 2>&1); then e2e_fail "a launch beside a running copy reported a start"; exit 1; fi
# (Logged without the "FAIL:" mark the harness puts before it: here that message is expected.)
e2e_log "beside a running copy, as expected: ${said//e2e: FAIL: /}"
grep -q "a previous instance of the program still runs in this Wine prefix (pid, display: $first $DISPLAY)" <<<"$said" ||
  e2e_fail "the failed launch did not name the running copy"
e2e_running || e2e_fail "the running copy ended"
e2e_stop_program

# No X server on the display given to Wine: no number that high is ever taken.
if said=$(DISPLAY=:65000 e2e_launch 2>&1); then e2e_fail "a launch without a display reported a start"; exit 1; fi
e2e_log "without a display, as expected: ${said//e2e: FAIL: /}"
grep -q "exit code 1" <<<"$said" || e2e_fail "the failed launch did not give the exit code"
grep -q "Wine could not open the display :65000" <<<"$said" || e2e_fail "the failed launch did not say that Wine had no display"
grep -q "wine.log: .*no driver could be loaded" <<<"$said" || e2e_fail "the failed launch did not quote Wine's error"
