# Helpers shared by the Windows-shell checks (sourced after ../lib.sh; not a check itself).

# Waits until the toolbar is on screen (the window exists before its first frame is
# pushed) and prints its bounding box "w h x y" within the left 300 pixels.
shell_wait_toolbar() {
  local shot="$LV_E2E_OUT/toolbar-wait.png" box=""
  for _ in $(seq 1 100); do
    e2e_screenshot "$shot"
    box=$("$IM_CONVERT" "$shot" -crop 300x"$LV_SCREEN_H"+0+0 +repage -trim -format '%w %h %X %Y' info: 2>/dev/null || true)
    # A blank crop trims to a 1 × 1 image at -1-1.
    case "$box" in "" | "1 1 "*) sleep 0.2 ;; *) echo "$box" | tr -d '+'; return 0 ;; esac
  done
  e2e_fail "the toolbar never appeared"
}

# Hotkeys reach Wine only while the X pointer is over one of its windows (no window manager
# here, so the keyboard focus follows the pointer): park the pointer on the toolbar first.
shell_hotkey() {
  xdotool mousemove "${SHELL_PARK_X:-38}" "${SHELL_PARK_Y:-540}"
  sleep 0.2
  e2e_key "$@"
}

# The program started on this display (other copies may run on other displays).
shell_program_pid() {
  local pid
  for pid in $(pgrep -f 'Lousaviva\.exe'); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY"; then
      echo "$pid"
      return 0
    fi
  done
}

# Processor time (user + system, in clock ticks) the program has used so far.
shell_cpu_ticks() {
  local pid
  pid=$(shell_program_pid)
  [ -n "$pid" ] || { echo -1; return; }
  awk '{print $14 + $15}' "/proc/$pid/stat"
}

# The Linux folder behind the Wine user's Pictures\Lousaviva.
shell_pictures_folder() {
  local user_dir="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}"
  echo "$(readlink -f "$user_dir/Pictures")/Lousaviva"
}

# Runs a command every quarter second until it succeeds, for up to $1 seconds.
shell_wait_for() {
  local limit=$1
  shift
  for _ in $(seq 1 $(( limit * 4 ))); do "$@" && return 0; sleep 0.25; done
  return 1
}

# Writes $LV_E2E_OUT/browser.sh, a stand-in for the browser that only appends the address
# it is given to the file $1 (Wine hands http and https addresses to winebrowser, which
# runs the first program of its Browsers list).
shell_browser_stand_in() {
  cat >"$LV_E2E_OUT/browser.sh" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$1"
EOF
  chmod +x "$LV_E2E_OUT/browser.sh"
}

# Starts a compositor on the display (its pid in SHELL_COMPOSITOR_PID). The chart-input
# window over the Replay chart is almost transparent (alpha 1): only a compositor shows the
# chart through it, as the Windows desktop does.
shell_start_compositor() {
  xcompmgr >"$LV_E2E_OUT/xcompmgr.log" 2>&1 &
  SHELL_COMPOSITOR_PID=$!
}

# Opens the Replay of 10/11/2026 through the toolbar at 1920 × 1080, 96 dpi, with the bar's
# top at $1: the Replay button (the eighth, 241 px down the bar) opens the calendar on
# November 2026 (its panel at 68, bar top − 185 + 403), whose second row (143 px down, under
# the source line), third column is the 10th; then the chart's area is dragged from (400, 200) to (1400, 800). With $2, a
# screenshot of the open calendar goes to that file.
shell_open_replay() {
  local bar_y=$1 panel_y=$(( $1 - 185 + 403 ))
  e2e_click 38 $(( bar_y + 241 ))
  sleep 1
  [ -z "${2:-}" ] || e2e_screenshot "$2"
  e2e_move $(( 68 + 86 )) $(( panel_y + 143 ))
  e2e_click $(( 68 + 86 )) $(( panel_y + 143 ))
  # The canvas takes the pointer once the area tool is armed.
  sleep 1
  e2e_drag 400 200 1400 800 12
  sleep 0.5
}

# The account service lousaviva-conta of the native build, for the account checks: started
# on a free port of 127.0.0.1 (plain http, which the program allows there only) with
# SQLite in $LV_E2E_OUT/conta and one account, CONTA_EMAIL with CONTA_PASSWORD. Exports
# LOUSAVIVA_CONTA_URL; CONTA_PID, CONTA_BIN and CONTA_LOG are set (stop it with
# kill "$CONTA_PID").
CONTA_EMAIL="professora@escola.example"
CONTA_PASSWORD="lousa-Viva 2026!"
shell_start_conta() {
  CONTA_BIN=${LV_CONTA_BIN:-$LV_ROOT/build/linux/server/lousaviva-conta}
  [ -x "$CONTA_BIN" ] || { e2e_fail "no $CONTA_BIN: build the linux preset first"; return 1; }
  local data="$LV_E2E_OUT/conta" port
  rm -rf "$data"
  mkdir -p "$data"
  CONTA_LOG="$LV_E2E_OUT/conta.log"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf '%s\n' "$CONTA_PASSWORD" | conta_admin usuario criar "$CONTA_EMAIL" >/dev/null || return 1
  "$CONTA_BIN" --porta "$port" --dados "$data" >"$CONTA_LOG" 2>&1 &
  CONTA_PID=$!
  shell_wait_for 10 eval '(echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null' ||
    { e2e_fail "lousaviva-conta did not start: $(tail -n 3 "$CONTA_LOG")"; return 1; }
  export LOUSAVIVA_CONTA_URL="http://127.0.0.1:$port"
}
# An administration subcommand of lousaviva-conta on the check's data folder.
conta_admin() { "$CONTA_BIN" "$@" --dados "$LV_E2E_OUT/conta"; }
# Requests the service answered on /api/app/$1 (one log line each), with status $2 if given.
conta_requests() {
  [ -f "$CONTA_LOG" ] || { echo 0; return; }
  grep -c " POST /api/app/$1 ${2:-}" "$CONTA_LOG" || true
}
# The check code the program and the sign-in page show for the sign-in page address $1.
conta_check_code() {
  python3 - "$1" <<'PY'
import hashlib, sys, urllib.parse
code = urllib.parse.parse_qs(urllib.parse.urlparse(sys.argv[1]).query)["codigo"][0]
bits = int.from_bytes(hashlib.sha256(code.encode()).digest()[:5], "big")
alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
text = "".join(alphabet[(bits >> (5 * i)) & 31] for i in range(7, -1, -1))
print(text[:4] + "-" + text[4:])
PY
}

# Writes $LV_E2E_OUT/browser.sh, a stand-in for the browser (Wine hands http and https
# addresses to winebrowser, which runs the first program of its Browsers list): it appends
# the address to $1 and, as a person would, signs in on that page as CONTA_EMAIL and
# authorises the computer (tools/test_servers/conta_harness.py posts the page's forms).
# With a second argument, a headless Chromium does it instead and leaves a screenshot of
# each page in that folder (2-confirmar.png is the page with the check code).
shell_browser_signs_in() {
  local how="" python
  python=$(command -v python3)
  # Debian's Selenium lives in the system's Python.
  if [ -n "${2:-}" ]; then how="--chromium --shots $2"; python=/usr/bin/python3; fi
  cat >"$LV_E2E_OUT/browser.sh" <<EOS
#!/bin/sh
printf '%s\n' "\$1" >>"$1"
"$python" "$LV_ROOT/tools/test_servers/conta_harness.py" browser "\$1" $how \
  --email "$CONTA_EMAIL" --senha "$CONTA_PASSWORD" >>"$LV_E2E_OUT/browser.log" 2>&1 &
EOS
  chmod +x "$LV_E2E_OUT/browser.sh"
}
