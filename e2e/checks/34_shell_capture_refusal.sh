#!/usr/bin/env bash
# Wine refuses to exclude windows from capture: the refusal is written to the debugger
# output as a "Lousaviva: " line and the program carries on.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
# Wine traces OutputDebugStringW under the seh channel and the A form under debugstr.
export WINEDEBUG=warn+seh,warn+debugstr
e2e_start_display
trap e2e_stop EXIT
e2e_launch
shell_wait_toolbar >/dev/null
lines=$(grep -a -c 'OutputDebugString.*"Lousaviva: ' "$LV_E2E_OUT/wine.log" || true)
e2e_log "debug lines: $lines"
# Toolbar, panel, bubble and chart input: four refusals.
[ "$lines" -ge 4 ] || e2e_fail "expected the four capture refusals in the debug output, found $lines lines"
e2e_running || e2e_fail "the program ended after the refusal"
