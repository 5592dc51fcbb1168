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
# Wine's own diagnostics stay quiet, except its word that it could not use the display (a
# start that fails then says why in wine.log).
export WINEDEBUG=${WINEDEBUG:--all,err+winediag}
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
# -noreset: an X server resets itself whenever its last client disconnects, and a client
# whose connection is accepted just then is dropped. Until Wine's desktop process holds a
# connection of its own, each short-lived client (the readiness probe here, the window polls
# of e2e_launch) is the last one, so Wine's first connection could fall into such a reset:
# the Wine session then has no display driver and the program cannot make its windows.
# A number taken at the same moment by someone else's Xvfb makes ours exit at once (the
# probe would then answer from theirs): the next number is tried.
e2e_start_display() {
  local n=91 attempt
  for attempt in 1 2 3 4 5; do
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "${LV_SCREEN_W}x${LV_SCREEN_H}x24" -nolisten tcp -noreset >"$LV_E2E_OUT/xvfb.log" 2>&1 &
    LV_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do
      kill -0 "$LV_XVFB_PID" 2>/dev/null || break
      if xdpyinfo >/dev/null 2>&1; then
        # Ours, not another server's that answered while ours was failing.
        kill -0 "$LV_XVFB_PID" 2>/dev/null && return 0
        break
      fi
      sleep 0.1
    done
    if kill -0 "$LV_XVFB_PID" 2>/dev/null; then
      e2e_fail "Xvfb did not answer on $DISPLAY within 10 s"
      return 1
    fi
    wait "$LV_XVFB_PID" 2>/dev/null || true
    e2e_log "Xvfb could not take $DISPLAY (attempt $attempt): $(tail -n 3 "$LV_E2E_OUT/xvfb.log" | tr '\n' ' ')"
    LV_XVFB_PID=""
    n=$((n + 1))
  done
  e2e_fail "Xvfb did not start on a free display"
}

# Ids of the program's windows (title "Lousaviva").
e2e_windows() { xdotool search --name '^Lousaviva$' 2>/dev/null || true; }
# Those of them made by the Wine process $1 (Wine sets _NET_WM_PID to its own Unix pid).
e2e_windows_of() { xdotool search --all --pid "$1" --name '^Lousaviva$' 2>/dev/null || true; }

# Wine processes (the program, its wineserver, explorer, services …) of this prefix, on any
# display. Other developers run their own prefixes beside ours; processes are told apart by
# the prefix in their environment, never by name alone.
e2e_prefix_pids() {
  local file pid
  # One grep reads every environment; its few matches are then told apart without a fork
  # each (the machine is shared and forks are slow).
  for file in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    if [ "/proc/$pid/exe" -ef /usr/lib/wine/wine64 ] || [ "/proc/$pid/exe" -ef /usr/lib/wine/wineserver64 ]; then
      echo "$pid"
    fi
  done
  return 0
}

# Copies of the program running in this prefix ("pid DISPLAY" a line), leaving out $1.
e2e_prefix_programs() {
  local pid program shown
  for pid in $(e2e_prefix_pids); do
    [ "$pid" = "${1:-}" ] && continue
    program=""
    read -r -d '' program <"/proc/$pid/cmdline" 2>/dev/null || true
    case "$program" in *Lousaviva.exe) ;; *) continue ;; esac
    shown=$(sed -z -n 's/^DISPLAY=//p' "/proc/$pid/environ" 2>/dev/null | tr -d '\0')
    echo "$pid ${shown:-(no display)}"
  done
  return 0
}

# Wine's own error lines written to $LV_E2E_OUT/wine.log after byte $1 (at most five), and a
# plain word on the causes met so far.
e2e_wine_errors() {
  local log="$LV_E2E_OUT/wine.log" lines
  [ -f "$log" ] || return 0
  lines=$(tail -c +"$(( $1 + 1 ))" "$log" | grep -a -E ':err:|^wine: |^Unhandled exception' | head -n 5 || true)
  if grep -q -E 'no driver could be loaded|Can.t open display' <<<"$lines"; then
    e2e_log "  Wine could not open the display $DISPLAY, so the program could not make its windows"
  fi
  [ -z "$lines" ] || sed 's/^/e2e:   wine.log: /' <<<"$lines" >&2
}

# Starts the program in the background (stderr to $LV_E2E_OUT/wine.log) and waits for a window.
# A start that fails says which of the three cases it met: an earlier copy still running in this
# prefix (the new one then exits at once, as a second start must), the program ending by
# itself (with its exit status and Wine's error lines), or no window in time.
e2e_launch() {
  local earlier mark status reason=""
  # An earlier copy that is still closing is given a moment to go.
  for _ in $(seq 1 50); do
    earlier=$(e2e_prefix_programs)
    [ -z "$earlier" ] && break
    sleep 0.1
  done
  if [ -n "$earlier" ]; then
    e2e_fail "a previous instance of the program still runs in this Wine prefix (pid, display: $(echo $earlier)); a new start would exit at once"
    return 1
  fi
  mark=$(stat -c %s "$LV_E2E_OUT/wine.log" 2>/dev/null || echo 0)
  wine "$LV_EXE" >>"$LV_E2E_OUT/wine.log" 2>&1 &
  LV_PID=$!
  for _ in $(seq 1 300); do
    # Only a window of this start counts: one left by an earlier copy would hide a start
    # that refused to run.
    if [ -n "$(e2e_windows_of "$LV_PID")" ]; then sleep 0.5; return 0; fi
    if ! kill -0 "$LV_PID" 2>/dev/null; then
      status=0
      wait "$LV_PID" 2>/dev/null || status=$?
      earlier=$(e2e_prefix_programs "$LV_PID")
      if [ -n "$earlier" ]; then
        reason="the program exited (status $status) before showing a window: another instance still runs in this Wine prefix (pid, display: $(echo $earlier))"
      elif [ "$status" -eq 0 ]; then
        reason="the program exited with status 0 before showing a window, as a second copy does, but no other instance runs in this Wine prefix now (one may have just ended)"
      elif [ "$status" -gt 128 ]; then
        reason="the program was ended by signal $(( status - 128 )) before showing a window"
      else
        reason="the program crashed or refused to start before showing a window: exit code $status"
      fi
      LV_PID=""
      break
    fi
    sleep 0.1
  done
  [ -n "$reason" ] || reason="no window titled Lousaviva on $DISPLAY within 30 s; the program still runs (pid $LV_PID)"
  # Under set -e a failing e2e_fail would end the check before the details are written.
  e2e_fail "$reason" || true
  e2e_wine_errors "$mark"
  return 1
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

# Ends the program and this prefix's whole Wine session (keeping the display), and returns
# only once every Wine process of the prefix is gone: the wineserver that held the program's
# single-instance mutex with them, so the next start begins a fresh session.
e2e_stop_program() {
  if [ -n "$LV_PID" ]; then
    kill "$LV_PID" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$LV_PID" 2>/dev/null || break; sleep 0.1; done
    wait "$LV_PID" 2>/dev/null || true
  fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  local left
  for _ in $(seq 1 100); do
    left=$(e2e_prefix_pids)
    [ -z "$left" ] && break
    sleep 0.1
  done
  if [ -n "$left" ]; then
    e2e_log "Wine processes of this prefix still alive 10 s after the stop, killed: $(echo $left)"
    kill -KILL $left 2>/dev/null || true
  fi
  LV_PID=""
}

# Stops the program, Wine and the virtual display.
e2e_stop() {
  e2e_stop_program
  if [ -n "$LV_XVFB_PID" ]; then kill "$LV_XVFB_PID" 2>/dev/null || true; wait "$LV_XVFB_PID" 2>/dev/null || true; fi
  LV_XVFB_PID=""
}

# Whether two pictures of one size differ in any pixel (a byte comparison of PNG files
# cannot tell: each file carries the time it was written).
e2e_pictures_differ() {
  local count
  count=$(compare -metric AE "$1" "$2" null: 2>&1 >/dev/null || true)
  awk -v n="${count%% *}" 'BEGIN { exit !(n + 0 > 0) }'
}
