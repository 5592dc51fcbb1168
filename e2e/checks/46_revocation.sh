#!/usr/bin/env bash
# A computer disconnected on the account service is seen signed out by the running program
# without switching the bot: signed in from the About panel against lousaviva-conta (whose
# AI configuration names the stand-in chat service, both on 127.0.0.1), a Replay of
# 10/11/2026 with the bot on; the device is then revoked with the service's own
# administration command. With the fetch interval cut to 5 s for the check
# (LOUSAVIVA_IA_RECONSULTA_S; ten minutes by default), the next "bot/ia" fetch hears that the
# computer is not connected: the stored token is deleted, the About panel says "Este
# computador foi desconectado da conta — entre de novo" (about.png) and the chart's header
# shows "BOT (sem IA)" (header.png). No AI question is asked after the revocation.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"

server="$LV_ROOT/tools/test_servers/lousaviva_test_server.py"
chat_record="$LV_E2E_OUT/chat.jsonl"
opened="$LV_E2E_OUT/opened.txt"
key="sk-e2e-revogado"
interval=5
rm -f "$chat_record" "$opened" "$LV_E2E_OUT/chat.port" "$LV_E2E_OUT/browser.log"
printf '{"key": "%s"}\n' "$key" >"$LV_E2E_OUT/chat.json"

pids=()
stand_in_set=""
stop_all() {
  e2e_stop
  if [ -n "$stand_in_set" ]; then
    DISPLAY= wine reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
  for pid in "${pids[@]}" ${CONTA_PID:-}; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
python3 "$server" serve --kind chat --port 0 --port-file "$LV_E2E_OUT/chat.port" \
  --record "$chat_record" --behaviour "$LV_E2E_OUT/chat.json" >"$LV_E2E_OUT/chat.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -s "$LV_E2E_OUT/chat.port" ] && break; sleep 0.1; done
[ -s "$LV_E2E_OUT/chat.port" ] || { e2e_fail "the chat service did not start"; exit 1; }
chat_port=$(cat "$LV_E2E_OUT/chat.port")
shell_start_conta || exit 1
printf '%s' "$key" >"$LV_E2E_OUT/chave.txt"
printf 'Avalie o sinal.' >"$LV_E2E_OUT/instrucoes.txt"
printf 'Responda em JSON.' >"$LV_E2E_OUT/formato.txt"
conta_admin ia definir "$CONTA_EMAIL" --endereco "http://127.0.0.1:$chat_port/v1" --modelo teste \
  --chave-arquivo "$LV_E2E_OUT/chave.txt" --pensar nao --tempo 20 \
  --instrucoes-arquivo "$LV_E2E_OUT/instrucoes.txt" --formato-arquivo "$LV_E2E_OUT/formato.txt" >/dev/null ||
  { e2e_fail "could not set the account's AI"; exit 1; }

shell_browser_signs_in "$opened"
token_file="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Lousaviva/dispositivo.token"
rm -f "$token_file"

fetches() { conta_requests bot/ia 200; }
count() { if [ -f "$1" ]; then grep -c "$2" "$1" || true; else echo 0; fi; }

e2e_start_display
shell_start_compositor
pids+=("$SHELL_COMPOSITOR_PID")
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$LV_E2E_OUT/browser.sh" /f >/dev/null 2>&1 ||
  { e2e_fail "could not set the browser stand-in"; exit 1; }
stand_in_set=1
LOUSAVIVA_IA_RECONSULTA_S=$interval e2e_launch
read -r _ _ _ bar_y < <(shell_wait_toolbar)

# Sign in: the About button, its account row (as in the account check).
e2e_click 38 $(( bar_y + 623 ))
sleep 1
e2e_click $(( 68 + 150 )) $(( bar_y + 638 - 348 + 152 + 17 ))
shell_wait_for 30 eval '[ "$(fetches)" -ge 1 ]' || { e2e_fail "no AI configuration was fetched after the sign-in"; exit 1; }
[ -f "$token_file" ] || { e2e_fail "no device token was stored after the sign-in"; exit 1; }

# The Replay of 10/11/2026, the bot switched on from its flyout (as in the bot's AI check).
shell_open_replay "$bar_y"
e2e_click 38 $(( bar_y + 301 ))
sleep 1
e2e_click 98 $(( bar_y + 278 + 46 ))
shell_wait_for 10 eval '[ "$(fetches)" -ge 2 ]' || { e2e_fail "switching the bot on fetched no configuration"; exit 1; }
sleep 3  # the bot's message goes
e2e_screenshot "$LV_E2E_OUT/before.png"

# Disconnected on the service, as "Desconectar" on the account page does.
device=$(conta_admin dispositivos "$CONTA_EMAIL" | awk 'NR > 1 && $NF == "ativo" { print $1; exit }')
[ -n "$device" ] || { e2e_fail "the service lists no active device for the account"; exit 1; }
seen=$(fetches)
conta_admin revogar "$CONTA_EMAIL" "$device" >/dev/null || { e2e_fail "could not revoke $device"; exit 1; }
e2e_log "device $device revoked after $seen fetches; waiting for the next one (every $interval s)"
revoked_at=$(date +%s)

# Within the interval (and a margin for Wine), the program asks again and signs out.
shell_wait_for $(( interval * 3 )) eval '[ ! -f "$token_file" ]' ||
  { e2e_fail "the token file is still there $(( interval * 3 )) s after the revocation ($(fetches) fetches)"; exit 1; }
e2e_log "signed out $(( $(date +%s) - revoked_at )) s after the revocation"
[ "$(fetches)" -gt "$seen" ] || e2e_fail "the sign-out came without a new fetch"
sleep 1
e2e_screenshot "$LV_E2E_OUT/header.png"

# Bars stepped after the sign-out ask the AI nothing.
asked=$(count "$chat_record" chat/completions)
for _ in $(seq 1 30); do
  SHELL_PARK_X=38 SHELL_PARK_Y=$(( bar_y + 360 )) shell_hotkey ctrl+alt+Right
  sleep 0.2
done
[ "$(count "$chat_record" chat/completions)" -eq "$asked" ] || e2e_fail "the AI was asked after the sign-out"

# The About panel says why.
e2e_click 38 $(( bar_y + 623 ))
sleep 1
e2e_screenshot "$LV_E2E_OUT/about.png"
e2e_running || e2e_fail "the program ended"
e2e_log "revocation seen: token deleted, About and header shot"
