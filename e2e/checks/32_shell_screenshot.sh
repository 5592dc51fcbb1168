#!/usr/bin/env bash
# Ctrl+Alt+S writes Pictures\Lousaviva\Lousaviva_<date>_<time>.png, a PNG of the whole
# monitor with the drawings in their true colours (layered windows captured), leaves no temporary file beside it, and puts the picture on the clipboard as a
# bottom-up 32-bit DIB with opaque pixels.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap e2e_stop EXIT
e2e_launch
shell_wait_toolbar >/dev/null

shell_hotkey ctrl+alt+d
e2e_drag 600 300 1300 700 15
folder=$(shell_pictures_folder)
marker="$LV_E2E_OUT/before-save"
touch "$marker"
sleep 1
shell_hotkey ctrl+alt+s
file=""
for _ in $(seq 1 50); do
  file=$(find "$folder" -maxdepth 1 -name 'Lousaviva_*.png' -newer "$marker" 2>/dev/null | head -n 1)
  [ -n "$file" ] && break
  sleep 0.2
done
[ -n "$file" ] || e2e_fail "no screenshot in $folder"
e2e_log "screenshot $file"
base=$(basename "$file")
[[ "$base" =~ ^Lousaviva_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.png$ ]] || e2e_fail "file name $base"
size=$(identify -format '%w %h' "$file")
[ "$size" = "$LV_SCREEN_W $LV_SCREEN_H" ] || e2e_fail "the screenshot is $size, not the monitor's size"
cp "$file" "$LV_E2E_OUT/"
"$IM_CONVERT" "$file" -alpha off "$LV_E2E_OUT/saved-rgb.png"
ink=$(e2e_count_colour "$LV_E2E_OUT/saved-rgb.png" 255,45,166 900x600+500+200)
e2e_log "ink pixels in the saved picture: $ink"
[ "$ink" -ge 300 ] || e2e_fail "the saved picture shows only $ink ink pixels (red and blue swapped, or the overlay missing)"
[ -z "$(find "$folder" -maxdepth 1 -name '*.tmp')" ] || e2e_fail "a temporary file was left in $folder"
rm -f "$file"

probe="$LV_E2E_OUT/clipboard_probe.exe"
x86_64-w64-mingw32-gcc -O1 -o "$probe" "$(dirname "$0")/clipboard_probe.c"
clip=$(wine "$probe" 2>/dev/null | tr -d '\r')
e2e_log "clipboard: $clip"
[ "$clip" = "dib $LV_SCREEN_W $LV_SCREEN_H 32 255" ] || e2e_fail "clipboard holds '$clip'"
e2e_running || e2e_fail "the program ended"
