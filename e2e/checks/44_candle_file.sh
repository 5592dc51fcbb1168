#!/usr/bin/env bash
# A candle file of the teacher's through the real open-file dialog: the calendar's link
# "Abrir arquivo de candles…" opens the system dialog, the file's path is typed and Enter
# pressed; the file is kept whole in %APPDATA%\Lousaviva\candles, the dragged area fills
# with its chart, it plays, and a trade is made on it (restart the day, a bar forward, buy,
# two bars, flatten). The chart's header (symbol WDOFUT, and the summary's realized money
# at the mini-dollar's R$ 10 a point) must match, pixel for pixel within a small tolerance,
# the same steps taken by lousaviva-sim on the same file, whose state line says what the
# header reads.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/shell_helpers.bash"
e2e_start_display
shell_start_compositor
trap e2e_stop EXIT

# Two mornings of the mini-dollar as a Brazilian platform exports them, newest first.
file="$LV_E2E_OUT/wdo_teste.csv"
python3 - "$file" <<'PY'
import sys
rows = []
price = 5120.0
for day in (5, 6):
    for m in range(9 * 60, 11 * 60):
        step = ((m * 7 + day) % 5 - 1) * 0.5  # rising on average
        o, c = price, price + step
        price = c
        h, l = max(o, c) + 1, min(o, c) - 1
        br = lambda v: f"{v:,.2f}".replace(",", "X").replace(".", ",").replace("X", ".")
        rows.append(f"WDOFUT;{day:02d}/03/2026;{m // 60:02d}:{m % 60:02d};{br(o)};{br(h)};{br(l)};{br(c)};100;10")
rows.reverse()
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write("Ativo;Data;Hora;Abertura;Máxima;Mínima;Fechamento;Volume;Quantidade\n" + "\n".join(rows) + "\n")
PY
kept="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Lousaviva/candles/wdo_teste.csv"
rm -f "$kept"

e2e_launch
read -r w h x y < <(shell_wait_toolbar)
e2e_log "toolbar ${w}x${h} at ($x, $y)"
park_y=$((y + 300))
panel_y=$((y - 185 + 403))

# The Replay button opens the calendar; its link sits under the grid, 283 px down the panel.
e2e_click 38 $((y + 241))
sleep 1
e2e_screenshot "$LV_E2E_OUT/calendar.png"
e2e_click $((68 + 116)) $((panel_y + 283))

# The system dialog: the path typed into its name field, then Enter.
dialog=""
for _ in $(seq 1 40); do
  dialog=$(xdotool search --onlyvisible --name '^(Open|Abrir)$' 2>/dev/null | head -1 || true)
  [ -n "$dialog" ] && break
  sleep 0.25
done
[ -n "$dialog" ] || e2e_fail "no open-file dialog after the calendar's link"
sleep 1
e2e_screenshot "$LV_E2E_OUT/dialog.png"
# A click in the name field gives the dialog the keyboard (its place from the dialog's own
# corner: 200 px in, 325 px down at 96 dpi).
read -r dx dy < <(xdotool getwindowgeometry "$dialog" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
e2e_click $((dx + 320)) $((dy + 280))
xdotool type --delay 20 "Z:${file//\//\\}"
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/typed.png"
xdotool key Return
for _ in $(seq 1 20); do
  cmp -s "$file" "$kept" && break
  sleep 0.25
done
cmp -s "$file" "$kept" || e2e_fail "the file was not kept whole in %APPDATA%\\Lousaviva\\candles"
e2e_log "kept: $kept"

# The area tool is armed: the chart's area as in the Replay check.
e2e_drag 400 200 1400 800 12
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/opened.png"
bg=$(e2e_count_colour "$LV_E2E_OUT/opened.png" 19,23,34 1000x600+400+200)
e2e_log "chart background pixels: $bg"
[ "$bg" -ge 300000 ] || e2e_fail "no chart of the file in the dragged area ($bg background pixels)"

# Plays for a moment, pauses.
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+space
sleep 2
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+space
e2e_screenshot "$LV_E2E_OUT/played.png"
if cmp -s <("$IM_CONVERT" "$LV_E2E_OUT/opened.png" -crop 1000x600+400+200 rgb:-) \
          <("$IM_CONVERT" "$LV_E2E_OUT/played.png" -crop 1000x600+400+200 rgb:-); then
  e2e_fail "the chart did not move while playing"
fi

# The ticket (212 × 304) sits at the plot's bottom right, (1102, 464); "Recomeçar o dia" is
# the sixth button of its navigation row (188, 40 inside it): a known place to trade from.
e2e_move $(( 1102 + 188 )) 504
e2e_click $(( 1102 + 188 )) 504
sleep 0.3
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Right
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Up
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Right
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Right
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+0
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/traded.png"

# The same steps headless, on the same file, as the reference of the header.
sim="$LV_ROOT/build/linux/tools/sim/lousaviva-sim"
[ -x "$sim" ] || e2e_fail "lousaviva-sim is not built (build/linux)"
XDG_DATA_HOME="$LV_E2E_OUT/sim-data" LV_FONT_DIR="$WINEPREFIX/drive_c/windows/Fonts" "$sim" >"$LV_E2E_OUT/sim.txt" <<SIM
monitor 1920 1080 96
open-candles $file
press canvas 400 200
move canvas 900 500
release canvas 1400 800
move ticket 188 40
press ticket 188 40
release ticket 188 40
hotkey 13
hotkey 16
hotkey 13
hotkey 13
hotkey 18
state
snapshot canvas $LV_E2E_OUT/reference.png
SIM
e2e_log "headless: $(grep -o 'symbol=[^ ]*' "$LV_E2E_OUT/sim.txt") $(grep -o 'realized=[^ ]*' "$LV_E2E_OUT/sim.txt")"
grep -q 'symbol=WDOFUT' "$LV_E2E_OUT/sim.txt" || e2e_fail "the headless run did not open WDOFUT"
grep -q 'trades=1' "$LV_E2E_OUT/sim.txt" || e2e_fail "the headless run made no trade"

# The header's symbol (its left end) and the summary with the money (its right end).
differ() {
  "$IM_CONVERT" "$LV_E2E_OUT/traded.png" -crop "$1" +repage "$LV_E2E_OUT/wine-$2.png"
  "$IM_CONVERT" "$LV_E2E_OUT/reference.png" -background black -flatten -crop "$1" +repage "$LV_E2E_OUT/sim-$2.png"
  compare -metric AE -fuzz 12% "$LV_E2E_OUT/wine-$2.png" "$LV_E2E_OUT/sim-$2.png" null: 2>&1 || true
}
symbol_diff=$(differ 120x24+405+200 symbol)
summary_diff=$(differ 540x24+810+200 summary)
e2e_log "header pixels that differ from the headless reference: symbol $symbol_diff, summary $summary_diff"
[ "${symbol_diff%% *}" -le 20 ] 2>/dev/null || e2e_fail "the header does not show WDOFUT as the headless run does ($symbol_diff)"
[ "${summary_diff%% *}" -le 40 ] 2>/dev/null || e2e_fail "the summary's money differs from the headless run ($summary_diff)"

# A second file: the mini-dollar as the charting site names and writes it, in half points
# and without a final line feed. Its symbol is WDO1! (not the exchange BMFBOVESPA) and every
# price keeps its decimal: after a buy the header and the ticket must read as the headless
# run's on the same file.
file2="$LV_E2E_OUT/BMFBOVESPA_WDO1!, 1.csv"
python3 - "$file2" <<'PY'
import sys
rows = ["time,open,high,low,close,Volume"]
price = 5842.5
for day in (5, 6):
    for m in range(9 * 60, 11 * 60):
        step = ((m * 7 + day) % 5 - 1) * 0.5  # rising on average
        o, c = price, price + step
        price = c
        rows.append(f"2026-03-{day:02d}T{m // 60:02d}:{m % 60:02d}:00-03:00,{o:.1f},{max(o, c) + 0.5:.1f},"
                    f"{min(o, c) - 0.5:.1f},{c:.1f},100")
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write("\n".join(rows))
PY

rm -f "$(dirname "$kept")/BMFBOVESPA_WDO1!, 1.csv"
# Close the chart (its corner cross), then the calendar's link and the dialog again.
e2e_click 1384 216
sleep 0.5
e2e_click 38 $((y + 241))
sleep 1
e2e_screenshot "$LV_E2E_OUT/calendar2.png"
e2e_click $((68 + 116)) $((panel_y + 283))
dialog=""
for _ in $(seq 1 40); do
  dialog=$(xdotool search --onlyvisible --name '^(Open|Abrir)$' 2>/dev/null | head -1 || true)
  [ -n "$dialog" ] && break
  sleep 0.25
done
[ -n "$dialog" ] || e2e_fail "no open-file dialog for the second file"
sleep 1
read -r dx dy < <(xdotool getwindowgeometry "$dialog" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
e2e_click $((dx + 320)) $((dy + 280))
xdotool type --delay 20 "Z:${file2//\//\\}"
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/typed2.png"
xdotool key Return
kept2="$(dirname "$kept")/BMFBOVESPA_WDO1!, 1.csv"
for _ in $(seq 1 20); do
  cmp -s "$file2" "$kept2" && break
  sleep 0.25
done
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/opened2.png"
cmp -s "$file2" "$kept2" || e2e_fail "the charting-site file was not opened and kept"
e2e_drag 400 200 1400 800 12
sleep 0.5
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Right
SHELL_PARK_X=38 SHELL_PARK_Y=$park_y shell_hotkey ctrl+alt+Up
sleep 0.5
e2e_screenshot "$LV_E2E_OUT/half_points.png"

XDG_DATA_HOME="$LV_E2E_OUT/sim-data2" LV_FONT_DIR="$WINEPREFIX/drive_c/windows/Fonts" "$sim" >"$LV_E2E_OUT/sim2.txt" <<SIM
monitor 1920 1080 96
open-candles $file2
press canvas 400 200
move canvas 900 500
release canvas 1400 800
hotkey 13
hotkey 16
state
snapshot canvas $LV_E2E_OUT/reference2.png
snapshot ticket $LV_E2E_OUT/reference2-ticket.png
SIM
e2e_log "headless: $(grep -o 'symbol=[^ ]*' "$LV_E2E_OUT/sim2.txt") $(grep -o 'decimals=[^ ]*' "$LV_E2E_OUT/sim2.txt") $(grep -o 'toast="[^"]*"' "$LV_E2E_OUT/sim2.txt")"
grep -q 'symbol=WDO1! ' "$LV_E2E_OUT/sim2.txt" || e2e_fail "the headless run did not read the symbol WDO1! from the charting-site name"
grep -q 'decimals=1 ' "$LV_E2E_OUT/sim2.txt" || e2e_fail "the headless run does not show the half points' decimal"
grep -Eq 'toast="Compra 1 @ [0-9]\.[0-9]{3},[05]"' "$LV_E2E_OUT/sim2.txt" || e2e_fail "the buy's message lost its decimal"
read -r tx ty tw th < <(grep -o 'ticket=[0-9,]*' "$LV_E2E_OUT/sim2.txt" | sed 's/ticket=//; s/,/ /g')
e2e_log "ticket at ($tx, $ty), ${tw}x${th}"

header_diff=$("$IM_CONVERT" "$LV_E2E_OUT/half_points.png" -crop 120x24+405+200 +repage "$LV_E2E_OUT/wine-symbol2.png" &&
  "$IM_CONVERT" "$LV_E2E_OUT/reference2.png" -background black -flatten -crop 120x24+405+200 +repage "$LV_E2E_OUT/sim-symbol2.png" &&
  compare -metric AE -fuzz 12% "$LV_E2E_OUT/wine-symbol2.png" "$LV_E2E_OUT/sim-symbol2.png" null: 2>&1 || true)
# The ticket's texts (its position line with the price): the window's inside, without its
# rounded corners, which show what lies beneath on screen.
"$IM_CONVERT" "$LV_E2E_OUT/half_points.png" -crop "$((tw - 16))x$((th - 16))+$((tx + 8))+$((ty + 8))" +repage "$LV_E2E_OUT/wine-ticket2.png"
"$IM_CONVERT" "$LV_E2E_OUT/reference2-ticket.png" -background black -flatten -crop "$((tw - 16))x$((th - 16))+8+8" +repage "$LV_E2E_OUT/sim-ticket2.png"
ticket_diff=$(compare -metric AE -fuzz 12% "$LV_E2E_OUT/wine-ticket2.png" "$LV_E2E_OUT/sim-ticket2.png" null: 2>&1 || true)
e2e_log "half points: header pixels that differ $header_diff, ticket pixels that differ $ticket_diff"
[ "${header_diff%% *}" -le 20 ] 2>/dev/null || e2e_fail "the header does not show WDO1! as the headless run does ($header_diff)"
[ "${ticket_diff%% *}" -le 60 ] 2>/dev/null || e2e_fail "the ticket's texts differ from the headless run ($ticket_diff)"
e2e_running || e2e_fail "the program ended"
