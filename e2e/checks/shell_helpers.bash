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
