#!/usr/bin/env bash
# At 144 dpi the monitor's scale is 1.5: the toolbar starts at x = round(16 × 1.5) = 24,
# is 1.5 times as wide as at 96 dpi and still vertically centred.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display

key='HKCU\Control Panel\Desktop'
original=$(wine reg query "$key" /v LogPixels 2>/dev/null | awk '/LogPixels/ {print $3}' || true)
restore_dpi() {
  if [ -n "$original" ]; then
    wine reg add "$key" /v LogPixels /t REG_DWORD /d "$((original))" /f >/dev/null 2>&1 || true
  else
    wine reg delete "$key" /v LogPixels /f >/dev/null 2>&1 || true
  fi
}
trap 'e2e_stop; restore_dpi; wineserver -w 2>/dev/null || true' EXIT
wine reg add "$key" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
e2e_launch

read -r w h x y < <(shell_wait_toolbar)
e2e_log "toolbar ${w}x${h} at ($x, $y) at 144 dpi"
[ "$x" -eq 24 ] || e2e_fail "toolbar left edge at $x, not 24"
[ "$w" -eq 66 ] || e2e_fail "toolbar width $w, not 66"
top=$y
bottom=$(( LV_SCREEN_H - y - h ))
[ $(( top - bottom )) -le 1 ] && [ $(( bottom - top )) -le 1 ] || e2e_fail "toolbar not centred: $top above, $bottom below"
