/*
 * Lays out and paints the About panel and the shortcuts sheet, with every length a design size
 * times the scale. The layout fixes the panel size and its two rows, about_row_at turns a point
 * into one of them, and paint_about_panel draws the background and the rows; the labels, the
 * wrapped account message and the header and footer lines are drawn only when a text renderer is
 * given. The sheet reads its two groups from one table that is built once.
 */
#include "ui/about_panel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/utf8.h"

#include "render/text/text_renderer.h"
#include "ui/draw.h"
#include "ui/panel.h"

namespace ui {

namespace {

using base::Rgba;

constexpr Rgba BRIGHT = Rgba::from_packed(0xFFECE9E8);
constexpr Rgba DIM = Rgba::from_packed(0xFFC2BBB8);
constexpr Rgba SEPARATOR = Rgba::from_packed(0xFF4E4744);
constexpr Rgba ROW = Rgba::from_packed(0xFF443D3A);
constexpr Rgba ROW_HOVER = base::rgb(82, 85, 92);
constexpr Rgba FOOT = Rgba::from_packed(0xFF6C6562);
constexpr Rgba KEY_CAP = Rgba::from_packed(0xFF443D3A);

// Turns a design length into whole pixels, rounding to the nearest with halves away from zero; at
// scale 1.25, 34 becomes 42.5 and then 43.
float px(float design, float scale) { return float(std::round(double(design) * double(scale))); }

}  // namespace

AboutLayout layout_about_panel(float s) {
    AboutLayout l;
    l.scale = s;
    l.width = uint32_t(px(300, s));
    l.height = uint32_t(px(348, s));
    const float left = px(16, s);
    const float w = float(l.width) - 2 * left, h = px(34, s);
    // Both rows keep 16 units of margin on each side, so at scale 1 they are 268 wide and 34 high,
    // with tops at 152 and 278; Account comes first.
    l.rows = {{AboutRowId::Account, {left, px(152, s), w, h}}, {AboutRowId::Shortcuts, {left, px(278, s), w, h}}};
    return l;
}

std::optional<AboutRowId> about_row_at(const AboutLayout& layout, base::Point p) {
    for (const AboutRow& row : layout.rows)
        if (row.rect.contains(p)) return row.id;
    return std::nullopt;
}

// Greedy wrapping: spaces and line feeds both separate words and runs of them collapse, so a line
// feed does not force a new line. A word joins the current line while the joined text still
// measures within max_width; otherwise the current line is closed first.
std::vector<std::string> about_account_lines(std::string_view message, float max_width, float px,
                                             const render::TextRenderer& text) {
    auto fits = [&](std::string_view line) { return text.measure_line(line, px) <= max_width; };
    std::vector<std::string> lines;
    std::string current;
    size_t pos = 0;
    while (pos < message.size()) {
        if (message[pos] == ' ' || message[pos] == '\n') {
            ++pos;
            continue;
        }
        size_t end = message.find_first_of(" \n", pos);
        if (end == std::string_view::npos) end = message.size();
        std::string_view word = message.substr(pos, end - pos);
        pos = end;
        std::string joined = current.empty() ? std::string(word) : current + " " + std::string(word);
        if (fits(joined)) {
            current = std::move(joined);
            continue;
        }
        if (!current.empty()) lines.push_back(std::exchange(current, {}));
        // A word wider than the row (an address, a system text) is cut between characters,
        // at least one character a line.
        while (!fits(word)) {
            // Takes code points while the prefix fits. The first one is always taken, because cut
            // is still 0 when it is checked, so each pass removes at least one character and the
            // loop ends even when one character is wider than the row.
            size_t cut = 0, next = 0;
            do {
                base::utf8_next(word, next);
                if (cut != 0 && !fits(word.substr(0, next))) break;
                cut = next;
            } while (next < word.size());
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
        // The leftover piece of a cut word opens the next line and may still take the following
        // words.
        current = std::string(word);
    }
    if (!current.empty()) lines.push_back(std::move(current));
    // Lines past the limit are dropped. The third line then loses code points from its end until
    // it fits with the ellipsis, or until it is empty, and the ellipsis is added in either case.
    if (lines.size() > ABOUT_ACCOUNT_LINES) {
        lines.resize(ABOUT_ACCOUNT_LINES);
        std::string& last = lines.back();
        while (!last.empty() && !fits(last + "…")) base::utf8_pop_back(last);
        last += "…";
    }
    return lines;
}

void paint_about_panel(render::PixmapView pm, const AboutLayout& l, std::optional<AboutRowId> hovered,
                       const AboutAccount& account, const render::TextRenderer* text) {
    const float s = l.scale;
    paint_panel_background(pm, s);
    if (pm.empty()) return;
    // The separator sits at 70 units and is at least one pixel thick at scales below 1.
    draw::fill_rect(pm, {16 * s, 70 * s, float(l.width) - 32 * s, std::max(s, 1.0f)}, SEPARATOR);
    for (const AboutRow& row : l.rows) {
        // Rows are filled even without a text renderer; only their labels and the message need
        // one.
        draw::fill_round_rect(pm, row.rect, 7 * s, hovered == row.id ? ROW_HOVER : ROW);
        if (!text) continue;
        std::string_view label = row.id == AboutRowId::Shortcuts ? "Atalhos do teclado  (Ctrl+Alt+A)" : account.label;
        text->draw_line_centred(pm, label, row.rect.centre(), 13 * s, BRIGHT);
        // The latest account message stands under the row, between it and the shortcuts.
        if (row.id != AboutRowId::Account || account.line.empty()) continue;
        const float line_px = 12 * s;
        // The message wraps to the row's width at 12 units. Its lines sit 16 units apart, starting
        // 20 units below the row's bottom edge.
        const auto lines = about_account_lines(account.line, row.rect.width, line_px, *text);
        for (size_t i = 0; i < lines.size(); ++i)
            text->draw_line(pm, lines[i], row.rect.x, row.rect.bottom() + (20 + 16 * float(i)) * s, line_px, DIM);
    }
    if (!text) return;
    // The header and footer are left-aligned at 16 units: the name's baseline is at 36, the
    // version line's at 56, and the footer's 16 units above the bottom.
    text->draw_line(pm, PRODUCT_NAME, 16 * s, 36 * s, 20 * s, BRIGHT);
    text->draw_line(pm, ABOUT_VERSION_LINE, 16 * s, 56 * s, 12 * s, DIM);
    text->draw_line(pm, MAKER_WEB_ADDRESS, 16 * s, float(l.height) - 16 * s, 11 * s, FOOT);
}

const std::array<ShortcutGroup, 2>& shortcut_groups() {
    static const std::array<ShortcutGroup, 2> groups = {
        ShortcutGroup{"Globais — funcionam com qualquer app em foco",
                      {
                          {"Ctrl+Alt+D", "Desenhar / voltar ao Mouse"},
                          {"Ctrl+Alt+C", "Candle / voltar ao Mouse"},
                          {"Ctrl+Alt+G", "Candle com gap de abertura"},
                          {"Ctrl+Alt+L", "Laser / voltar ao Mouse"},
                          {"Ctrl+Alt+M", "Ímã liga / desliga"},
                          {"Ctrl+Alt+B", "Fundo (quadro) liga / desliga"},
                          {"Ctrl+Alt+Z", "Desfazer"},
                          {"Ctrl+Alt+Y", "Refazer"},
                          {"Ctrl+Alt+X", "Limpar tudo"},
                          {"Ctrl+Alt+S", "Salvar imagem (e copiar)"},
                          {"Ctrl+Alt+H", "Recolher / expandir a barra"},
                          {"Ctrl+Alt+→", "Replay: próximo candle"},
                          {"Ctrl+Alt+←", "Replay: voltar um candle"},
                          {"Ctrl+Alt+Espaço", "Replay: play / pausa"},
                          {"Ctrl+Alt+↑", "Replay: comprar a mercado"},
                          {"Ctrl+Alt+↓", "Replay: vender a mercado"},
                          {"Ctrl+Alt+0", "Replay: zerar a posição"},
                          {"Ctrl+Alt+A", "Mostrar estes atalhos"},
                      }},
        ShortcutGroup{"Na tela — mouse e teclado",
                      {
                          {"Clique direito", "Volta ao Mouse"},
                          {"2º clique no botão", "Desliga a ferramenta ativa"},
                          {"Shift + linha / seta", "Trava em 45° (horizontal exata)"},
                          {"Shift + caixa", "Vira quadrado / círculo"},
                          {"Shift + Raio", "Trava o ângulo em 45°"},
                          {"Shift + clique", "Candle: começa um bloco novo"},
                          {"Ctrl + clique", "Candle: continua o bloco clicado"},
                          {"Arrastar a alça", "Ajusta a ponta (Fibo, Raio, R/R)"},
                          {"Enter", "Texto: confirma"},
                          {"Shift + Enter", "Texto: quebra a linha"},
                          {"Esc", "Conclui e volta ao Mouse"},
                          {"Delete", "Apaga o último desenho"},
                          {"Arrastar a barra", "Perto de cima/baixo ela deita"},
                      }},
    };
    return groups;
}

// 790 × 544 design units fit the longer group, whose 18 rows end at 78 + 25 × 17 + 20 = 523 units.
PanelSize shortcuts_sheet_size(float s) { return {uint32_t(px(790, s)), uint32_t(px(544, s))}; }

void paint_shortcuts_sheet(render::PixmapView pm, float s, const render::TextRenderer* text) {
    paint_panel_background(pm, s);
    if (pm.empty() || !text) return;
    text->draw_line(pm, "Atalhos", 16 * s, 38 * s, 20 * s, BRIGHT);
    const float key_px = 12.5f * s;
    for (size_t g = 0; g < 2; ++g) {
        const ShortcutGroup& group = shortcut_groups()[g];
        // The group in column g starts at x = 16 + 388g units. Rows step 25 units from 78, and
        // each key cap is 20 units high.
        const float x = (16 + 388 * float(g)) * s;
        text->draw_line(pm, group.title, x, 66 * s, 12 * s, DIM);
        for (size_t r = 0; r < group.rows.size(); ++r) {
            const float y = (78 + 25 * float(r)) * s;
            // The cap is the key's text width plus 7 units on each side, which matches the text
            // drawn at x + 7.
            const float cap_w = text->measure_line(group.rows[r].key, key_px) + 14 * s;
            // The radius is 5 units, or half the width of a cap narrower than 10 units, so its
            // ends stay round.
            const float radius = std::min({5 * s, cap_w / 2, 10 * s});
            draw::fill_round_rect(pm, {x, y, cap_w, 20 * s}, radius, KEY_CAP);
            // This equals centred_baseline on the cap's middle (y + 10 units), so the key and the
            // description share one baseline; descriptions start 150 units in.
            const float baseline = y + 10 * s + 0.36f * key_px;
            text->draw_line(pm, group.rows[r].key, x + 7 * s, baseline, key_px, BRIGHT);
            text->draw_line(pm, group.rows[r].description, x + 150 * s, baseline, key_px, DIM);
        }
    }
}

}  // namespace ui
