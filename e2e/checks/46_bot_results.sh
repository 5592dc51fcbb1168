#!/usr/bin/env bash
# "Resultado do robô…" in the real program: a Replay of 10/11/2026, the Bot flyout's Robô…
# cell runs the bot over the whole carried tape on a worker; the result panel appears over
# the chart (700 × 566 at scale 1 with its ten lines, centred in the dragged 1000 × 600 area); its "Salvar
# imagem" writes Pictures\Lousaviva\Lousaviva_<date>_<time>.png of the panel's size and
# "Fechar" takes the panel away.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
shell_start_compositor
trap e2e_stop EXIT
e2e_launch
read -r _ _ _ bar_y < <(shell_wait_toolbar)

shell_open_replay "$bar_y"
# The panel box: the chart area 400,200 → 1400,800 with the panel centred in it.
box_x=550 box_y=217 box_w=700 box_h=566
# (Its lower left: the order ticket, in the panel's colour, stands at the chart's bottom right.)
panel_region="500x60+$(( box_x + 20 ))+$(( box_y + 470 ))"
panel_pixels() { e2e_count_colour "$1" 35,37,41 "$panel_region"; }

# The Bot button (tenth) opens its flyout; Robô… is the first cell of its Resultados row.
e2e_click 38 $(( bar_y + 301 ))
sleep 1
e2e_click $(( 68 + 51 )) $(( bar_y + 278 + 225 ))
e2e_screenshot "$LV_E2E_OUT/running.png"
shown() {
  e2e_screenshot "$LV_E2E_OUT/panel.png"
  [ "$(panel_pixels "$LV_E2E_OUT/panel.png")" -ge 10000 ]
}
shell_wait_for 60 shown || { e2e_fail "the result panel did not appear"; exit 1; }
e2e_log "result panel shown ($(panel_pixels "$LV_E2E_OUT/panel.png") panel pixels)"
# The flyout goes away with the Bot button; the panel stays.
e2e_click 38 $(( bar_y + 301 ))
sleep 0.5

folder=$(shell_pictures_folder)
marker="$LV_E2E_OUT/before-save"
touch "$marker"
sleep 1
# "Salvar imagem", left of "Fechar" at the panel's bottom left (the ticket's place is the right).
e2e_click $(( box_x + 18 + 60 )) $(( box_y + box_h - 18 - 15 ))
# The folder may be shared with other checks' screenshots: the panel's picture is the new
# file of the panel's size.
file="" newest=""
for _ in $(seq 1 50); do
  for f in $(find "$folder" -maxdepth 1 -name 'Lousaviva_*.png' -newer "$marker" 2>/dev/null); do
    newest=$f
    [ "$(identify -format '%w %h' "$f" 2>/dev/null)" = "$box_w $box_h" ] && { file=$f; break; }
  done
  [ -n "$file" ] && break
  sleep 0.2
done
if [ -z "$file" ]; then
  if [ -n "$newest" ]; then
    e2e_fail "the new picture $newest is $(identify -format '%w %h' "$newest"), not the panel's $box_w $box_h"
  else
    e2e_fail "no picture of the panel in $folder"
  fi
  exit 1
fi
cp "$file" "$LV_E2E_OUT/saved-panel.png"
e2e_log "saved $file, $box_w x $box_h"
rm -f "$file"

# "Fechar".
e2e_click $(( box_x + 18 + 120 + 10 + 60 )) $(( box_y + box_h - 18 - 15 ))
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/closed.png"
left=$(panel_pixels "$LV_E2E_OUT/closed.png")
[ "$left" -lt 1000 ] || e2e_fail "$left panel pixels remain after Fechar"
e2e_running || e2e_fail "the program ended"
