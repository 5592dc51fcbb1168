#!/usr/bin/env bash
# The bot asking the AI from the real program: signed in from the About panel against the
# account service lousaviva-conta, whose AI configuration for the account names the stand-in
# chat service (both on 127.0.0.1, plain http, which the address rule allows there only);
# a Replay of 10/11/2026 with the bot on, stepped bar by bar with Ctrl+Alt+Right until the
# first signal is asked: the program asks the service's relay, which asks the stand-in with
# the account's key (the program never holds it: nothing it stored carries it); the
# approval enters the trade and its box is labelled with the AI's confidence (the last
# screenshot shows it).
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"

server="$LV_ROOT/tools/test_servers/lousaviva_test_server.py"
chat_record="$LV_E2E_OUT/chat.jsonl"
opened="$LV_E2E_OUT/opened.txt"
key="sk-e2e-bot"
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
# Starts one stand-in service; prints its port.
start_service() {
  local kind=$1 record=$2 behaviour=$3 port_file="$LV_E2E_OUT/$1.port"
  python3 "$server" serve --kind "$kind" --port 0 --port-file "$port_file" \
    --record "$record" --behaviour "$behaviour" >"$LV_E2E_OUT/$kind.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -s "$port_file" ] && break; sleep 0.1; done
  [ -s "$port_file" ] || { e2e_fail "the $kind service did not start"; exit 1; }
}
start_service chat "$chat_record" "$LV_E2E_OUT/chat.json"
chat_port=$(cat "$LV_E2E_OUT/chat.port")
shell_start_conta || exit 1
printf '%s' "$key" >"$LV_E2E_OUT/chave.txt"
printf 'Avalie o sinal.' >"$LV_E2E_OUT/instrucoes.txt"
printf 'Responda em JSON.' >"$LV_E2E_OUT/formato.txt"
conta_admin ia definir "$CONTA_EMAIL" --endereco "http://127.0.0.1:$chat_port/v1" --modelo teste \
  --chave-arquivo "$LV_E2E_OUT/chave.txt" --pensar nao --tempo 20 \
  --instrucoes-arquivo "$LV_E2E_OUT/instrucoes.txt" --formato-arquivo "$LV_E2E_OUT/formato.txt" >/dev/null ||
  { e2e_fail "could not set the account's AI"; exit 1; }
e2e_log "account service at $LOUSAVIVA_CONTA_URL, chat service on port $chat_port"

shell_browser_signs_in "$opened"
token_file="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Lousaviva/dispositivo.token"
rm -f "$token_file"

count() { if [ -f "$1" ]; then grep -c "$2" "$1" || true; else echo 0; fi; }
config_fetched() { [ "$(conta_requests bot/ia 200)" -ge 1 ]; }
chat_asked() { [ "$(count "$chat_record" '"path": "/v1/chat/completions"')" -ge 1 ]; }

e2e_start_display
shell_start_compositor
pids+=("$SHELL_COMPOSITOR_PID")
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$LV_E2E_OUT/browser.sh" /f >/dev/null 2>&1 ||
  { e2e_fail "could not set the browser stand-in"; exit 1; }
stand_in_set=1
e2e_launch
read -r _ _ _ bar_y < <(shell_wait_toolbar)

# Sign in: the About button, its account row (as in the account check).
e2e_click 38 $(( bar_y + 623 ))
sleep 1
e2e_click $(( 68 + 150 )) $(( bar_y + 638 - 348 + 152 + 17 ))
shell_wait_for 30 config_fetched || { e2e_fail "no AI configuration was fetched after the sign-in"; exit 1; }
e2e_log "signed in; the AI configuration was fetched"

# The Replay of 10/11/2026 (as in the Replay check); the Replay button also closes the panel.
shell_open_replay "$bar_y"

# The Bot button (tenth) opens its flyout beside it; its first item switches the bot on.
e2e_click 38 $(( bar_y + 301 ))
sleep 1
e2e_screenshot "$LV_E2E_OUT/bot_flyout.png"
e2e_click 98 $(( bar_y + 278 + 46 ))
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/bot_on.png"

# Step until the bot asks the AI about a signal.
steps=0
while ! chat_asked && [ "$steps" -lt 80 ]; do
  SHELL_PARK_X=38 SHELL_PARK_Y=$(( bar_y + 360 )) shell_hotkey ctrl+alt+Right
  steps=$(( steps + 1 ))
  sleep 0.3
done
chat_asked || { e2e_fail "after $steps steps the bot had asked the AI nothing"; exit 1; }
e2e_log "the bot asked the AI after $steps steps"
asked=$(grep '"path": "/v1/chat/completions"' "$chat_record" | head -n 1)
echo "$asked" | grep -q "\"Bearer $key\"" || e2e_fail "the AI was not asked with the account's key"
grep -q " POST /api/ia/v1/chat/completions 200" "$CONTA_LOG" ||
  e2e_fail "the program's AI call did not go through the service's relay"
app_folder="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Lousaviva"
if [ -d "$app_folder" ] && grep -rq -- "$key" "$app_folder"; then e2e_fail "the program stored the provider's key"; fi
if grep -q -- "$key" "$CONTA_LOG"; then e2e_fail "the service logged the provider's key"; fi
sleep 2
# Two more bars: the entered trade stays on the chart with its labelled box.
SHELL_PARK_X=38 SHELL_PARK_Y=$(( bar_y + 360 )) shell_hotkey ctrl+alt+Right
sleep 1
e2e_screenshot "$LV_E2E_OUT/approved.png"
e2e_running || e2e_fail "the program ended during the bot's AI path"
e2e_log "bot AI path done: $(count "$chat_record" chat/completions) question(s) to the AI"
