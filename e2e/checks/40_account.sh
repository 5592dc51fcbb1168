#!/usr/bin/env bash
# The account row of the About panel against the account service lousaviva-conta on
# 127.0.0.1 (plain http, which the address rule allows there only): a click asks for a
# sign-in, the browser is given the service's /conta/ page (a headless Chromium signs in
# there and authorises the computer, as a person would), the account line under the row
# and the page both show the check code of that sign-in (a screenshot of each), the program's
# poll gets the device token, and the row turns to "Sair desta conta" with the token kept
# sealed on disk. A second start reads the token back (the row still reads "Sair desta
# conta" and the AI configuration is asked for with it); signing out ends the session on
# the service (its computer is disconnected), deletes the file and the row reads "Entrar
# na conta" again.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"

opened="$LV_E2E_OUT/opened.txt"
rm -f "$opened" "$LV_E2E_OUT/browser.log"

stand_in_set=""
stop_all() {
  e2e_stop
  # The prefix is shared with scripts/run.sh, whose sign-in must reach a real browser.
  if [ -n "$stand_in_set" ]; then
    DISPLAY= wine reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
  if [ -n "${CONTA_PID:-}" ]; then kill "$CONTA_PID" 2>/dev/null || true; wait "$CONTA_PID" 2>/dev/null || true; fi
}
trap stop_all EXIT
shell_start_conta || exit 1
e2e_log "account service at $LOUSAVIVA_CONTA_URL"

# Wine hands http and https addresses to winebrowser, which runs the first program of its
# Browsers list it can start. In this prefix that is a stand-in that writes the address
# down and signs in on the page, so no real browser is started and nothing waits on one.
shell_browser_signs_in "$opened" "$LV_E2E_OUT/pagina"

token_file="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Lousaviva/dispositivo.token"
rm -f "$token_file"
# At 96 dpi the vertical bar is 44 × 710 at (16, 185); the About button (19) spans 608..638
# along it. The About panel (300 × 348) opens 8 px right of the bar with its bottom level
# with the button's: at (68, 475). Its account row is 268 × 34 at (16, 152) inside it.
bar_y=$(( (LV_SCREEN_H - 710) / 2 ))
about_x=38 about_y=$(( bar_y + 623 ))
panel_x=68 panel_y=$(( bar_y + 638 - 348 ))
row_x=$(( panel_x + 150 )) row_y=$(( panel_y + 152 + 17 ))
row_crop="268x34+$(( panel_x + 16 ))+$(( panel_y + 152 ))"

at_least() { [ "$(conta_requests "$1" "${3:-}")" -ge "$2" ]; }
# Pixels that differ between two images of the same size.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# A screenshot of the About panel with the pointer off its rows, and the account row cut from it.
shoot_row() {
  e2e_move "$row_x" $(( panel_y + 110 ))
  sleep 0.3
  e2e_screenshot "$LV_E2E_OUT/$1.png"
  "$IM_CONVERT" "$LV_E2E_OUT/$1.png" -crop "$row_crop" +repage "$LV_E2E_OUT/$1-row.png"
}
panel_open() {
  e2e_screenshot "$LV_E2E_OUT/panel-wait.png"
  local got=($(e2e_pixel "$LV_E2E_OUT/panel-wait.png" $(( panel_x + 150 )) $(( panel_y + 10 ))))
  [ "${got[0]}" -ge 30 ] && [ "${got[0]}" -le 38 ] && [ "${got[2]}" -ge 36 ] && [ "${got[2]}" -le 44 ]
}
open_about() {
  e2e_click "$about_x" "$about_y"
  shell_wait_for 10 panel_open || { e2e_fail "the About panel did not open"; return 1; }
}
# Waits until the account row looks like the reference crop (at most a few pixels apart).
row_like() {
  shoot_row "$1"
  [ "$(differing "$LV_E2E_OUT/$1-row.png" "$LV_E2E_OUT/$2-row.png")" -le 8 ]
}

# ---- first start: signed out, sign in from the About panel ----
e2e_start_display
# Set with the display up: a Wine session begun without one keeps a 1024 × 768 desktop
# for the program started next.
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$LV_E2E_OUT/browser.sh" /f >/dev/null 2>&1 ||
  { e2e_fail "could not set the browser stand-in"; exit 1; }
stand_in_set=1
e2e_launch
shell_wait_toolbar >/dev/null
open_about
shoot_row signed_out
[ "$(conta_requests bot/ia)" -eq 0 ] || e2e_fail "a signed-out start asked for the AI configuration"

e2e_click "$row_x" "$row_y"
shell_wait_for 10 at_least login/iniciar 1 || { e2e_fail "the click did not ask the service for a sign-in"; exit 1; }
shell_wait_for 10 test -s "$opened" || { e2e_fail "the sign-in page was not handed to the browser"; exit 1; }
page=$(head -n 1 "$opened")
e2e_log "browser given: $page"
case "$page" in
  "$LOUSAVIVA_CONTA_URL/conta/entrar?codigo="?*) ;;
  *) e2e_fail "the browser was given another page: $page" ;;
esac
shoot_row waiting
# The account line under the row, with the sign-in's check code.
"$IM_CONVERT" "$LV_E2E_OUT/waiting.png" -crop "300x180+$panel_x+$(( panel_y + 140 ))" +repage \
  "$LV_E2E_OUT/account_line_code.png"
code=$(conta_check_code "$page")
e2e_log "the program's account line should read: Entre na conta pelo navegador que abrimos — código $code"

# The browser signs in and authorises; the program's next poll (every three seconds) gets the token.
shell_wait_for 90 grep -q "Pronto — pode voltar ao Lousaviva." "$LV_E2E_OUT/browser.log" ||
  { e2e_fail "the browser stand-in could not sign in: $(tail -n 3 "$LV_E2E_OUT/browser.log" 2>/dev/null)"; exit 1; }
grep -q "código da página: $code" "$LV_E2E_OUT/browser.log" ||
  e2e_fail "the sign-in page did not show the program's code $code: $(grep 'código' "$LV_E2E_OUT/browser.log")"
[ -f "$LV_E2E_OUT/pagina/2-confirmar.png" ] || e2e_fail "no screenshot of the sign-in page"
signed_in_seen() {
  shoot_row signed_in
  [ "$(differing "$LV_E2E_OUT/signed_in-row.png" "$LV_E2E_OUT/signed_out-row.png")" -gt 50 ]
}
shell_wait_for 30 signed_in_seen || e2e_fail "the account row did not change after the sign-in"
e2e_log "signed in after $(conta_requests login/concluir) polls; the row changed by $(differing "$LV_E2E_OUT/signed_in-row.png" "$LV_E2E_OUT/signed_out-row.png") px"
shell_wait_for 10 at_least bot/ia 1 200 || e2e_fail "the AI configuration was not asked for after the sign-in"
[ "$(conta_requests login/iniciar)" -eq 1 ] || e2e_fail "more than one sign-in was started"
devices=$(conta_admin dispositivos "$CONTA_EMAIL")
e2e_log "the account's computers: $(echo "$devices" | tail -n +2 | tr -s ' ')"
[ "$(echo "$devices" | grep -c '1\.4\.0')" -eq 1 ] || e2e_fail "the service does not list the one computer signed in"

# The token is on disk, sealed (the service's token is not known here; its form is).
[ -f "$token_file" ] || e2e_fail "no device token file at $token_file"
if [ -f "$token_file" ]; then
  head -c 25 "$token_file" | grep -q '^LOUSAVIVA-TOKEN-SEALED-1' || e2e_fail "the token file is not sealed"
  e2e_log "token file: $(stat -c %s "$token_file") bytes, sealed"
fi

# ---- second start: the sealed token is read back ----
e2e_stop
config_asks=$(conta_requests bot/ia 200)
e2e_start_display
e2e_launch
shell_wait_toolbar >/dev/null
shell_wait_for 15 at_least bot/ia $(( config_asks + 1 )) 200 ||
  e2e_fail "the second start did not ask for the AI configuration with the stored token"
open_about
shell_wait_for 10 row_like restarted signed_in || e2e_fail "after a restart the account row no longer reads as signed in"

# ---- sign out ----
e2e_click "$row_x" "$row_y"
shell_wait_for 10 at_least sair 1 || e2e_fail "the sign-out did not reach the service"
devices=$(conta_admin dispositivos "$CONTA_EMAIL")
e2e_log "after the sign-out: $(echo "$devices" | tail -n +2 | tr -s ' ')"
echo "$devices" | grep -q 'revogado em' || e2e_fail "the service did not disconnect the computer at the sign-out"
shell_wait_for 10 row_like signed_out_again signed_out || e2e_fail "after the sign-out the row does not read \"Entrar na conta\""
shell_wait_for 5 test ! -e "$token_file" || e2e_fail "the token file is still there after the sign-out"
e2e_running || e2e_fail "the program ended during the account flow"
e2e_log "account flow done: $(grep -c ' /api/app/' "$CONTA_LOG") requests to the service"
