#!/usr/bin/env bash
# Ctrl+Alt+S writes Pictures\Lousaviva\Lousaviva_<date>_<time>.png, a PNG of the whole
# monitor, and leaves no temporary file beside it.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
trap e2e_stop EXIT
e2e_launch
shell_wait_toolbar >/dev/null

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
[ -z "$(find "$folder" -maxdepth 1 -name '*.tmp')" ] || e2e_fail "a temporary file was left in $folder"
rm -f "$file"
e2e_running || e2e_fail "the program ended"
