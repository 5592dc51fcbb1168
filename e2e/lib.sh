#!/usr/bin/env bash
# End-to-end harness for Lousaviva.exe under Wine on a virtual display.
# Source it, then: e2e_prepare_prefix, e2e_start_display, e2e_launch, input with
# e2e_key / e2e_drag / e2e_click, e2e_screenshot and e2e_pixel, and e2e_stop.

LV_ROOT=${LV_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
LV_EXE=${LV_EXE:-$LV_ROOT/build/windows/src/platform/win32/Lousaviva.exe}
LV_E2E_OUT=${LV_E2E_OUT:-$LV_ROOT/build/e2e}
LV_SCREEN_W=${LV_SCREEN_W:-1920}
LV_SCREEN_H=${LV_SCREEN_H:-1080}
export WINEPREFIX=${WINEPREFIX:-$LV_ROOT/build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export WINEARCH=win64
IM_CONVERT=/usr/bin/convert
mkdir -p "$LV_E2E_OUT"

LV_XVFB_PID=""
LV_PID=""

e2e_log() { echo "e2e: $*" >&2; }
e2e_fail() { echo "e2e: FAIL: $*" >&2; return 1; }

# A Wine prefix made once and kept under the build folder, with Liberation Sans
# (metric-compatible with Arial) as its Fonts\arial.ttf.
e2e_prepare_prefix() {
  if [ ! -f "$WINEPREFIX/.lousaviva-ready" ]; then
    e2e_log "preparing Wine prefix $WINEPREFIX (once)"
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    DISPLAY= wineboot -i >"$LV_E2E_OUT/wineboot.log" 2>&1 || true
    wineserver -w || true
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf "$fonts/arial.ttf"
    [ -d "$WINEPREFIX/drive_c/windows" ] || { e2e_fail "wineboot did not make a prefix"; return 1; }
    touch "$WINEPREFIX/.lousaviva-ready"
  fi
}

# Starts Xvfb on a free display number and exports DISPLAY.
e2e_start_display() {
  local n=91
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${LV_SCREEN_W}x${LV_SCREEN_H}x24" -nolisten tcp >"$LV_E2E_OUT/xvfb.log" 2>&1 &
  LV_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  e2e_fail "Xvfb did not start on $DISPLAY"
}

# Ids of the program's windows (title "Lousaviva").
e2e_windows() { xdotool search --name '^Lousaviva$' 2>/dev/null || true; }

# Starts the program in the background (stderr to $LV_E2E_OUT/wine.log) and waits for a window.
e2e_launch() {
  wine "$LV_EXE" >>"$LV_E2E_OUT/wine.log" 2>&1 &
  LV_PID=$!
  for _ in $(seq 1 300); do
    if [ -n "$(e2e_windows)" ]; then sleep 0.5; return 0; fi
    if ! kill -0 "$LV_PID" 2>/dev/null; then e2e_fail "the program exited before showing a window"; return 1; fi
    sleep 0.1
  done
  e2e_fail "no window titled Lousaviva within 30 s"
}

# Whether the launched program still runs.
e2e_running() { [ -n "$LV_PID" ] && kill -0 "$LV_PID" 2>/dev/null; }

e2e_key() { xdotool key --clearmodifiers "$@"; sleep 0.3; }
e2e_move() { xdotool mousemove "$1" "$2"; sleep 0.1; }
e2e_click() { xdotool mousemove "$1" "$2" click "${3:-1}"; sleep 0.3; }
# Drags with the left button from (x1, y1) to (x2, y2) in a few steps.
e2e_drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-10}
  xdotool mousemove "$x1" "$y1" mousedown 1
  sleep 0.1
  for i in $(seq 1 "$steps"); do
    xdotool mousemove $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))
    sleep 0.03
  done
  xdotool mouseup 1
  sleep 0.3
}

# Saves the whole screen as an 8-bit PNG.
e2e_screenshot() { import -window root -depth 8 "$1"; }

# "r g b" of one pixel of a screenshot.
e2e_pixel() {
  "$IM_CONVERT" "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

# Counts the pixels of a screenshot with exactly this colour ("r,g,b") inside a region WxH+X+Y.
e2e_count_colour() {
  local file=$1 rgb=$2 region=${3:-}
  local crop=()
  [ -n "$region" ] && crop=(-crop "$region")
  "$IM_CONVERT" "$file" "${crop[@]}" -depth 8 txt:- | grep -c "($rgb)" || true
}

# Stops the program, Wine and the virtual display.
e2e_stop() {
  if [ -n "$LV_PID" ]; then kill "$LV_PID" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "$LV_XVFB_PID" ]; then kill "$LV_XVFB_PID" 2>/dev/null || true; wait "$LV_XVFB_PID" 2>/dev/null || true; fi
  LV_PID=""
  LV_XVFB_PID=""
}
