/*
 * Describes each toolbar flyout as titled sections of cells, lays those cells out as a grid of hit
 * rects, and places the finished panel on the monitor. build_flyout takes the sections from
 * sections_of, positions each cell, puts the × boxes of templates and sources ahead of the cells,
 * and records the full content height. limit_flyout_height and scroll_flyout then clip and scroll
 * that content, and flyout_hit maps a point back to an item index. The item_* functions decode a
 * FlyoutItem's kind, value and e0–e2 bytes into a shape, pen, colour, label, selected state or
 * availability, checking them against FlyoutState.
 */
#include "ui/flyout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

namespace {

using K = FlyoutItemKind;
using model::Fill;
using model::PenKind;
using model::ShapeForm;
using model::ShapeKind;
using model::StampKind;
using model::TradeTool;

// Design pixels times the scale, rounded half away from zero (in double, so that 1.5 × 15
// lands exactly on its half).
float px(float design, float scale) { return float(std::round(double(design) * double(scale))); }

// Picks a label by index, and any index past the end takes the last entry: index 7 in a four-entry
// table gives entry 3.
template <size_t N>
std::string_view clamped(const std::array<std::string_view, N>& table, uint64_t index) {
    return table[std::min<uint64_t>(index, N - 1)];
}

constexpr std::array<std::string_view, 4> PEN_LABELS = {"Caneta", "Marca-texto", "Caneta tracejada",
                                                        "Caneta que some"};
constexpr std::array<std::string_view, 4> WIDTH_LABELS = {"Fina", "Média", "Grossa", "Extra grossa"};
// Read by the tool's byte in e0, not by position in the Trade section, which lists Candle first
// while it sits last here.
constexpr std::array<std::string_view, 7> TRADE_LABELS = {"Fibonacci", "Fibo 50%", "Linha horizontal",
                                                          "Linha vertical", "Raio", "Risco/Retorno", "Candle"};
constexpr std::array<std::string_view, 4> SPEED_LABELS = {"5× o tempo real", "10× o tempo real",
                                                          "15× o tempo real", "20× o tempo real"};
constexpr std::array<std::string_view, 4> TIME_FRAME_LABELS = {"Gráfico de 1 minuto", "Gráfico de 5 minutos",
                                                               "Gráfico de 15 minutos", "Gráfico de 60 minutos"};
constexpr std::array<std::string_view, 4> TARGET_LABELS = {"Alvo de 50 pontos", "Alvo de 100 pontos",
                                                           "Alvo de 150 pontos", "Alvo de 200 pontos"};
constexpr std::array<std::string_view, 4> STOP_LABELS = {"Stop atrás do pavio", "Stop fixo de 50 pontos",
                                                         "Stop fixo de 100 pontos", "Stop fixo de 150 pontos"};
constexpr std::array<std::string_view, 8> CANDLE_WIDTH_LABELS = {
    "Largura 1 (fina)", "Largura 2", "Largura 3", "Largura 4 (padrão)",
    "Largura 5",        "Largura 6", "Largura 7", "Largura 8 (larga)"};
constexpr std::array<std::string_view, 12> STAMP_LABELS = {"Compra",  "Venda",    "Certo",  "Errado",
                                                           "Estrela", "Dúvida",   "Atenção", "Mira",
                                                           "Entrada", "Stop",     "Alvo",   "Numerador"};
constexpr std::array<std::string_view, 4> SIZE_LABELS = {"Pequeno", "Médio", "Grande", "Extra grande"};

// Line forms have one label whatever their fill; each closed form picks its outline, translucent
// or solid label through by_fill.
std::string_view shape_label(ShapeKind s) {
    auto by_fill = [&](std::string_view outline, std::string_view translucent, std::string_view solid) {
        switch (s.fill) {
            case Fill::Outline: return outline;
            case Fill::Translucent: return translucent;
            case Fill::Solid: return solid;
        }
        std::unreachable();
    };
    switch (s.form) {
        case ShapeForm::Line: return "Linha";
        case ShapeForm::Arrow: return "Seta";
        case ShapeForm::DoubleArrow: return "Seta dupla";
        case ShapeForm::Rect: return by_fill("Retângulo", "Retângulo translúcido", "Retângulo cheio");
        case ShapeForm::Ellipse: return by_fill("Elipse", "Elipse translúcida", "Elipse cheia");
        case ShapeForm::Diamond: return by_fill("Losango", "Losango translúcido", "Losango cheio");
    }
    std::unreachable();
}

// One section of a flyout: its title and its cells in order; a cell may take the width
// of `span` grid columns.
struct Section {
    std::string_view title;
    std::vector<FlyoutItem> items;
    // Number of columns one cell spans. build_flyout puts columns / span cells in a row, so span 2
    // gives two double-width cells per row of four.
    size_t span = 1;
};

std::vector<FlyoutItem> indexed(K kind, uint64_t count) {
    std::vector<FlyoutItem> out;
    for (uint64_t i = 0; i < count; ++i) out.push_back(FlyoutItem::index(kind, i));
    return out;
}

// "Abrir arquivo de candles…", then one cell per source.
std::vector<FlyoutItem> source_cells(const FlyoutState& state) {
    // Source i gets index i. Index 0 is labelled as the program's own candles and gets no × in
    // build_flyout.
    std::vector<FlyoutItem> cells{FlyoutItem::plain(K::OpenCandleFile)};
    for (size_t i = 0; i < state.sources.size(); ++i) cells.push_back(FlyoutItem::index(K::CandleSource, i));
    return cells;
}

// Sections in display order. Cells are laid out row by row in the order pushed here, so that order
// fixes where each cell lands in the grid.
std::vector<Section> sections_of(FlyoutKind kind, const FlyoutState& state) {
    switch (kind) {
        case FlyoutKind::Text: return {{"Tamanho do texto", indexed(K::TextSize, 4)}};
        case FlyoutKind::Draw: {
            std::vector<FlyoutItem> pens;
            for (PenKind p : {PenKind::Pen, PenKind::Highlighter, PenKind::Dashed, PenKind::Vanishing})
                pens.push_back(FlyoutItem::pen(p));
            std::vector<FlyoutItem> shapes;
            // Three rows: the line kinds down the first column, then each closed form in
            // outline, translucent and solid.
            const ShapeForm lines[] = {ShapeForm::Line, ShapeForm::Arrow, ShapeForm::DoubleArrow};
            const Fill fills[] = {Fill::Outline, Fill::Translucent, Fill::Solid};
            // Four cells per row, matching the four columns build_flyout gives the Draw flyout, so
            // each pass of this loop fills one grid row.
            for (int row = 0; row < 3; ++row) {
                shapes.push_back(FlyoutItem::shape(ShapeKind(lines[row])));
                for (ShapeForm f : {ShapeForm::Rect, ShapeForm::Ellipse, ShapeForm::Diamond})
                    shapes.push_back(FlyoutItem::shape(ShapeKind(f, fills[row])));
            }
            return {{"Desenhar", pens}, {"Espessura", indexed(K::LineWidth, 4)}, {"Formas", shapes}};
        }
        case FlyoutKind::Trade: {
            std::vector<FlyoutItem> tools;
            for (TradeTool t : {TradeTool::Candle, TradeTool::Fibonacci, TradeTool::FibHalf, TradeTool::HorizontalLine,
                                TradeTool::VerticalLine, TradeTool::Ray, TradeTool::RiskReward})
                tools.push_back(FlyoutItem::trade_tool(t));
            return {{"Trade", tools},
                    {"Bloco de candles",
                     {FlyoutItem::block_mode(BLOCK_CONTINUE), FlyoutItem::block_mode(BLOCK_NEW),
                      FlyoutItem::plain(K::NumberCandles)}},
                    {"Largura do candle", indexed(K::CandleWidth, 8)},
                    {"Espessura das linhas", indexed(K::LineWidth, 4)}};
        }
        case FlyoutKind::Stamps: {
            std::vector<FlyoutItem> stamps;
            // Builds StampKind from the numbers 0 to 11, one for each of the twelve STAMP_LABELS.
            // With 50-pixel cells they make three rows of four.
            for (uint8_t k = 0; k < 12; ++k) stamps.push_back(FlyoutItem::stamp(StampKind(k)));
            return {{"Carimbos", stamps}, {"Tamanho", indexed(K::StampSize, 4)}};
        }
        case FlyoutKind::Color: {
            std::vector<FlyoutItem> swatches;
            for (base::Rgba c : INK_PALETTE) swatches.push_back(FlyoutItem::swatch(c));
            return {{"Cor", swatches}};
        }
        case FlyoutKind::Board: {
            // The first option carries no colour and stands for a transparent board. The
            // custom-colour cell comes last, so the eight cells make two rows of four.
            std::vector<FlyoutItem> options{FlyoutItem::board(std::nullopt)};
            for (base::Rgba c : BOARD_PALETTE) options.push_back(FlyoutItem::board(c));
            options.push_back(FlyoutItem::plain(K::BoardCustom));
            return {{"Fundo", options}};
        }
        case FlyoutKind::Templates: {
            std::vector<FlyoutItem> cells{FlyoutItem::plain(K::NewTemplate)};
            for (uint64_t id : state.templates) cells.push_back(FlyoutItem::template_item(K::TemplateThumb, id));
            return {{"Modelos", cells}};
        }
        case FlyoutKind::CandleBlock:
            return {{"Bloco de candles",
                     {FlyoutItem::plain(K::ContinueThisBlock), FlyoutItem::plain(K::NumberCandles),
                      FlyoutItem::plain(K::SaveBlockAsTemplate), FlyoutItem::plain(K::DeleteBlock)}},
                    {"Largura do candle", indexed(K::CandleWidth, 8)}};
        case FlyoutKind::Replay: {
            std::vector<Section> sections = {{"Replay",
                     {FlyoutItem::plain(K::GoToDate), FlyoutItem::plain(K::StepBack), FlyoutItem::plain(K::PlayPause),
                      FlyoutItem::plain(K::StepForward)}},
                    {"Navegar",
                     {FlyoutItem::direction(K::DayStep, 0), FlyoutItem::direction(K::Scroll, 0),
                      FlyoutItem::direction(K::Scroll, 1), FlyoutItem::direction(K::DayStep, 1),
                      FlyoutItem::direction(K::Zoom, 0), FlyoutItem::direction(K::Zoom, 1),
                      FlyoutItem::plain(K::BackToCurrent)}},
                    {"Tempo gráfico", indexed(K::TimeFrame, 4)},
                    {"Velocidade do play", indexed(K::Speed, 4)},
                    {"Gráfico",
                     {FlyoutItem::plain(K::ChartArea), FlyoutItem::plain(K::NumberDayCandles),
                      FlyoutItem::plain(K::PointValue), FlyoutItem::plain(K::EndReplay)}}};
            // The candle sources, when the program names them (the carried tape at least).
            if (!state.sources.empty()) sections.push_back({"Arquivos de candles", source_cells(state), 2});
            return sections;
        }
        case FlyoutKind::Bot:
            return {{"Bot", {FlyoutItem::plain(K::BotToggle), FlyoutItem::plain(K::ObserveToggle)}},
                    {"Alvo (pontos)", indexed(K::BotTarget, 4)},
                    {"Stop (pontos)", indexed(K::BotStop, 4)},
                    {"Resultados",
                     {FlyoutItem::plain(K::BotResults), FlyoutItem::plain(K::ClassResults),
                      FlyoutItem::plain(K::BotAverage)},
                     2}};
        // An empty list leaves build_flyout with margins only: 186 × 14 pixels at scale 1.
        case FlyoutKind::Calendar:
            // The month grid has a layout of its own.
            return {};
    }
    std::unreachable();
}

}  // namespace

// Twelve ink colours, shown as three rows of four; item_colour reads a swatch's colour back from
// its packed value.
const std::array<base::Rgba, 12> INK_PALETTE = {
    base::rgb(0xFF, 0x3B, 0x30), base::rgb(0xFF, 0x95, 0x00), base::rgb(0xFF, 0xD6, 0x0A),
    base::rgb(0x34, 0xC7, 0x59), base::rgb(0x00, 0xC7, 0xBE), base::rgb(0x0A, 0x84, 0xFF),
    base::rgb(0x5E, 0x5C, 0xE6), base::rgb(0xBF, 0x5A, 0xF2), base::rgb(0xFF, 0x2D, 0xA6),
    base::rgb(0xFF, 0xFF, 0xFF), base::rgb(0x8E, 0x8E, 0x93), base::rgb(0x00, 0x00, 0x00),
};

const std::array<base::Rgba, 6> BOARD_PALETTE = {
    base::rgb(0xFF, 0xFF, 0xFF), base::rgb(0x00, 0x00, 0x00), base::rgb(0x1E, 0x1E, 0x1E),
    base::rgb(0x13, 0x17, 0x22), base::rgb(0x0B, 0x1E, 0x3F), base::rgb(0x1E, 0x3A, 0x2B),
};

// Only a drawing-tool item with e0 nonzero is a shape. e1 and e2 are clamped to the last form (5)
// and the last fill (2), so any byte still yields one of the listed shapes.
std::optional<model::ShapeKind> item_shape(const FlyoutItem& item) {
    if (item.kind != K::DrawTool || item.e0 == 0) return std::nullopt;
    return ShapeKind(ShapeForm(std::min<uint8_t>(item.e1, 5)), Fill(std::min<uint8_t>(item.e2, 2)));
}

// Reads e1 whatever the item's kind, clamped to 3 so it always indexes the four pen kinds and
// PEN_LABELS. Both callers here use it only after item_shape has returned nothing.
model::PenKind item_pen(const FlyoutItem& item) { return PenKind(std::min<uint8_t>(item.e1, 3)); }

// The colour is the low 32 bits of value. A board option with e0 zero is the transparent choice
// and has no colour.
std::optional<base::Rgba> item_colour(const FlyoutItem& item) {
    if (item.kind == K::ColorSwatch) return base::Rgba::from_packed(uint32_t(item.value));
    if (item.kind == K::BoardOption && item.e0 != 0) return base::Rgba::from_packed(uint32_t(item.value));
    return std::nullopt;
}

// Swatches have no text. Every indexed kind goes through clamped, so a value past the end of its
// table shows that table's last label.
std::optional<std::string_view> item_label(const FlyoutItem& item) {
    const uint64_t v = item.value;
    switch (item.kind) {
        case K::DrawTool:
            if (auto shape = item_shape(item)) return shape_label(*shape);
            return PEN_LABELS[size_t(item_pen(item))];
        case K::LineWidth: return clamped(WIDTH_LABELS, v);
        case K::TradeToolChoice: return clamped(TRADE_LABELS, item.e0);
        case K::BlockMode: return item.e0 == BLOCK_NEW ? "Novo bloco de candles" : "Continuar o bloco";
        case K::NumberCandles: return "Numerar candles";
        case K::ContinueThisBlock: return "Continuar este bloco";
        case K::SaveBlockAsTemplate: return "Salvar como Modelo";
        case K::DeleteBlock: return "Apagar o bloco";
        case K::GoToDate: return "Ir para a data…";
        case K::StepBack: return "Voltar  Ctrl+Alt+←";
        case K::PlayPause: return "Play/pausa  Ctrl+Alt+Espaço";
        case K::StepForward: return "Avançar  Ctrl+Alt+→";
        case K::Speed: return clamped(SPEED_LABELS, v);
        case K::ChartArea: return "Mudar a área do gráfico";
        case K::EndReplay: return "Encerrar o Replay";
        case K::TimeFrame: return clamped(TIME_FRAME_LABELS, v);
        case K::DayStep: return item.e0 ? "Ir para o próximo dia" : "Ir para o dia anterior";
        case K::Scroll: return item.e0 ? "Rolar para frente" : "Rolar para trás";
        case K::Zoom: return item.e0 ? "Mais zoom" : "Menos zoom";
        case K::BackToCurrent: return "Voltar ao candle atual";
        case K::PointValue: return "Trocar valor do ponto";
        case K::NumberDayCandles: return "Numerar candles do dia";
        case K::MonthStep: return item.e0 ? "Próximo mês" : "Mês anterior";
        case K::CalendarDay: return "Começar neste dia";
        case K::BotToggle: return "Ligar/desligar o bot";
        case K::ObserveToggle: return "Observar minhas operações";
        case K::BotTarget: return clamped(TARGET_LABELS, v);
        case K::BotStop: return clamped(STOP_LABELS, v);
        case K::CandleWidth: return clamped(CANDLE_WIDTH_LABELS, v);
        case K::StampChoice: return clamped(STAMP_LABELS, item.e0);
        case K::StampSize:
        case K::TextSize: return clamped(SIZE_LABELS, v);
        case K::ColorSwatch: return std::nullopt;
        case K::BoardOption: return item.e0 ? "Quadro nesta cor" : "Transparente";
        case K::BoardCustom: return "Escolher outra cor";
        case K::NewTemplate: return "Recortar novo Modelo";
        case K::TemplateThumb: return "Colar este Modelo";
        case K::TemplateDelete: return "Apagar este Modelo";
        case K::OpenCandleFile: return "Abrir arquivo de candles…";
        // Source 0 is the program's own candles, so it has its own wording.
        case K::CandleSource: return v == 0 ? "Abrir os candles do programa" : "Abrir estes candles";
        case K::CandleSourceDelete: return "Apagar este arquivo";
        case K::BotResults: return "Resultado do robô… (de novo: cancelar)";
        case K::ClassResults: return "Resultado da aula";
        case K::BotAverage: return "Média 20 do bot no gráfico";
    }
    std::unreachable();
}

// Decides which cell shows as the current choice for the state. The action cells grouped at the
// end never show as selected.
bool item_selected(const FlyoutItem& item, const FlyoutState& s) {
    const uint64_t v = item.value;
    switch (item.kind) {
        case K::DrawTool:
            if (auto shape = item_shape(item)) return s.shape == *shape;
            // A pen shows as current only while no shape is chosen, so picking a shape deselects
            // every pen.
            return !s.shape && s.pen == item_pen(item);
        case K::LineWidth: return s.width_index == v;
        case K::TradeToolChoice: return uint8_t(s.trade_tool) == item.e0;
        case K::BlockMode: return item.e0 == BLOCK_NEW ? s.new_block : !s.new_block;
        case K::NumberCandles: return s.candle_numbering;
        case K::PlayPause: return s.playing;
        case K::Speed: return s.speed_index == std::min<uint64_t>(v, 3);
        case K::TimeFrame: return s.replay_loaded && s.time_frame == v;
        case K::NumberDayCandles: return s.number_day_candles;
        case K::BotToggle: return s.bot_on;
        case K::ObserveToggle: return s.observe_on;
        case K::BotTarget: return s.bot_target == v;
        case K::BotStop: return s.bot_stop == v;
        // While a block's own width is set, that width is shown instead of the default candle
        // width.
        case K::CandleWidth: return s.block_width_index.value_or(s.candle_width_index) == v;
        case K::StampChoice: return uint8_t(s.stamp) == item.e0;
        case K::StampSize: return s.stamp_size_index == v;
        case K::TextSize: return s.text_size_index == v;
        case K::ColorSwatch: return s.ink.packed() == uint32_t(v);
        case K::BoardOption:
            if (auto c = item_colour(item)) return s.board && base::same_rgb(*s.board, *c);
            // The transparent option, which has no colour, is current exactly when no board is
            // set.
            return !s.board;
        case K::BoardCustom:
            // Custom is current only for a board colour that matches none of BOARD_PALETTE, so a
            // preset colour never lights both cells.
            return s.board && std::none_of(BOARD_PALETTE.begin(), BOARD_PALETTE.end(),
                                           [&](base::Rgba c) { return base::same_rgb(c, *s.board); });
        case K::NewTemplate: return s.template_cutting;
        case K::TemplateThumb: return s.tool == model::ToolMode::TemplatePaste && s.placing_template == v;
        case K::CandleSource: return s.source_open == v;
        case K::BotResults: return s.backtest_percent.has_value();
        case K::BotAverage: return s.bot_average;
        case K::ClassResults:
        case K::OpenCandleFile:
        case K::CandleSourceDelete:
        case K::ContinueThisBlock:
        case K::SaveBlockAsTemplate:
        case K::DeleteBlock:
        case K::GoToDate:
        case K::StepBack:
        case K::StepForward:
        case K::ChartArea:
        case K::EndReplay:
        case K::DayStep:
        case K::Scroll:
        case K::Zoom:
        case K::BackToCurrent:
        case K::PointValue:
        case K::MonthStep:
        case K::CalendarDay:
        case K::TemplateDelete: return false;
    }
    std::unreachable();
}

bool item_unavailable(const FlyoutItem& item, const FlyoutState& s) {
    // Values above 3 are refused before the shift, so only bits 0 to 3 of the mask are read. A
    // mask of 0b0101 allows values 0 and 2.
    if (item.kind == K::TimeFrame) return item.value > 3 || !(s.time_frames_allowed & (1u << item.value));
    // The ink and the board may never look the same: an ink swatch in the shown board's
    // colour, a board colour in the ink's.
    if (item.kind == K::ColorSwatch) return s.board && base::same_rgb(*item_colour(item), *s.board);
    if (item.kind == K::BoardOption) {
        auto c = item_colour(item);
        return c && base::same_rgb(*c, s.ink);
    }
    return false;
}

// Design sizes are scaled by s: margin 12, title band 22, gap 6, and 36 × 32 cells in four
// columns. At scale 1 the Text flyout has its title baseline at y 23 and its cells at y 30. It
// ends with y = 8 + 22 + 38 = 68 and measures 186 × 74.
Flyout build_flyout(FlyoutKind kind, float s, const FlyoutState& state, int64_t param) {
    Flyout f;
    f.kind = kind;
    f.param = param;
    f.scale = s;
    int columns = 4;
    float cell_w = 36, cell_h = 32;
    if (kind == FlyoutKind::Stamps) cell_w = 50;
    if (kind == FlyoutKind::Templates) {
        columns = 3;
        cell_w = 84;
        cell_h = 60;
    }
    const float m = px(12, s), band = px(22, s), gap = px(6, s), w = px(cell_w, s), h = px(cell_h, s);
    const float baseline = px(15, s);
    float y = m - px(4, s);
    std::vector<PlacedItem> cells;
    for (const Section& section : sections_of(kind, state)) {
        f.titles.push_back({std::string(section.title), m, y + baseline});
        const size_t per_row = std::max<size_t>(1, size_t(columns) / section.span);
        // A spanning cell also covers the gaps it crosses. At scale 1, span 2 gives 36 + 6 + 36 =
        // 78 pixels, and the second cell ends at 12 + 84 + 78 = 174, the right margin.
        const float cell_w = float(section.span) * w + float(section.span - 1) * gap;
        for (size_t i = 0; i < section.items.size(); ++i) {
            const float col = float(i % per_row), row = float(i / per_row);
            cells.push_back({section.items[i], {m + col * (cell_w + gap), y + band + row * (h + gap), cell_w, h}});
        }
        const size_t rows = (section.items.size() + per_row - 1) / per_row;
        // Each row adds its height plus a trailing gap; the final height subtracts that gap once.
        y += band + float(rows) * (h + gap);
    }
    if (kind == FlyoutKind::Templates) {
        // Each thumbnail's × comes first in hit-test order, so a click on it never pastes.
        const float side = px(16, s);
        // Each × is 16 design pixels square, 2 in from the thumbnail's right edge (18 − 16) and 2
        // below its top, so it lies wholly inside the thumbnail.
        for (const PlacedItem& c : cells) {
            if (c.item.kind != K::TemplateThumb) continue;
            f.items.push_back({FlyoutItem::template_item(K::TemplateDelete, c.item.value),
                               {c.rect.right() - px(18, s), c.rect.y + px(2, s), side, side}});
        }
        // With no templates, a hint line goes under the lone new-template cell, and the panel
        // grows by one title band to hold it.
        if (state.templates.empty()) {
            f.titles.push_back({"Recorte uma área para criar o primeiro", m, y + px(9, s)});
            y += band;
        }
    }
    // A source's × (never the carried tape's) comes first too.
    const float side = px(16, s);
    // This runs for every kind, but only the Replay flyout has source cells. Source 0 is skipped,
    // so the carried tape gets no ×.
    for (const PlacedItem& c : cells) {
        if (c.item.kind != K::CandleSource || c.item.value == 0) continue;
        f.items.push_back({FlyoutItem::index(K::CandleSourceDelete, c.item.value),
                           {c.rect.right() - px(18, s), c.rect.y + px(2, s), side, side}});
    }
    f.items.insert(f.items.end(), cells.begin(), cells.end());
    // Width depends only on the column grid, not on the items: 186 at scale 1 for four 36-pixel
    // columns, and 288 for the three template columns.
    f.width = uint32_t(float(columns) * w + float(columns - 1) * gap + 2 * m);
    // Drops the trailing gap of the last row and adds the bottom margin, rounding up so the last
    // row is not clipped.
    f.height = uint32_t(std::ceil(y - gap + m));
    f.content_height = f.height;
    f.row_step = h + gap;
    return f;
}

// Clamps the visible height to the limit (at least 1) and keeps scroll within content − height.
// For example, content 400 with a limit of 300 allows scroll from 0 to 100. Height never exceeds
// content_height here, so the unsigned subtraction cannot wrap.
void limit_flyout_height(Flyout& f, int32_t max_height) {
    const uint32_t limit = uint32_t(std::max(1, max_height));
    f.height = std::min(f.content_height, limit);
    f.scroll = std::clamp(f.scroll, 0.0f, float(f.content_height - f.height));
}

// Moves by whole rows, or by one pixel when row_step is zero. The range 0 to content_height −
// height relies on height not exceeding content_height, as build_flyout and limit_flyout_height
// leave it. Returns whether the offset changed.
bool scroll_flyout(Flyout& f, int32_t steps) {
    const float before = f.scroll;
    const float step = f.row_step > 0 ? f.row_step : 1;
    f.scroll = std::clamp(f.scroll + float(steps) * step, 0.0f, float(f.content_height - f.height));
    return f.scroll != before;
}

// p is in the visible panel's pixels, so points outside the panel hit nothing even when scrolled
// content lies there. Adding scroll turns p into content coordinates. The first containing rect
// wins, so the × boxes placed first take the click over the cells beneath.
std::optional<size_t> flyout_hit(const Flyout& f, base::Point p) {
    if (p.x < 0 || p.y < 0 || p.x >= float(f.width) || p.y >= float(f.height)) return std::nullopt;
    const base::Point content{p.x, p.y + f.scroll};
    for (size_t i = 0; i < f.items.size(); ++i)
        if (f.items[i].rect.contains(content)) return i;
    return std::nullopt;
}

// The candle-block, Replay and calendar flyouts all hang from the Replay button.
ToolbarButton flyout_anchor(FlyoutKind kind) {
    switch (kind) {
        case FlyoutKind::Text: return ToolbarButton::Text;
        case FlyoutKind::Draw: return ToolbarButton::Draw;
        case FlyoutKind::Trade: return ToolbarButton::Trade;
        case FlyoutKind::Stamps: return ToolbarButton::Stamps;
        case FlyoutKind::Templates: return ToolbarButton::Templates;
        case FlyoutKind::Color: return ToolbarButton::Color;
        case FlyoutKind::Board: return ToolbarButton::Board;
        case FlyoutKind::Bot: return ToolbarButton::Bot;
        case FlyoutKind::CandleBlock:
        case FlyoutKind::Replay:
        case FlyoutKind::Calendar: return ToolbarButton::Replay;
    }
    std::unreachable();
}

namespace {

int32_t round_i(double v) { return int32_t(std::lround(v)); }

// Inside the monitor; when the flyout is larger, its top-left corner stays on screen.
base::RectI clamp_to_monitor(base::RectI r, const base::RectI& m) {
    // min is taken before max, so when r is larger than the monitor the max wins and r starts at
    // the monitor's edge. For example, width 200 at x 1800 on a monitor spanning 0–1920 moves to x
    // 1720.
    r.x = std::max(m.x, std::min(r.x, m.right() - r.width));
    r.y = std::max(m.y, std::min(r.y, m.bottom() - r.height));
    return r;
}

}  // namespace

// anchor is the button's rect relative to toolbar t; without one, the flyout lines up with the
// toolbar's own corner. The gap to the toolbar is 8 × s, which is 12 at scale 1.5.
base::RectI place_flyout(int32_t fw, int32_t fh, std::optional<base::RectF> anchor, const base::RectI& t,
                         ToolbarOrientation orientation, const base::RectI& m, float s) {
    const base::RectF b = anchor.value_or(base::RectF{});
    const int32_t d = round_i(8.0 * double(s));
    base::RectI r{0, 0, fw, fh};
    // The flyout starts 8 × s left of the button. It drops below the toolbar when the toolbar's
    // centre is in the upper half of the monitor, and otherwise sits above it.
    if (orientation == ToolbarOrientation::Horizontal) {
        r.x = round_i(double(t.x) + double(b.x) - 8.0 * double(s));
        const bool upper = double(t.y) + double(t.height) / 2 < double(m.y) + double(m.height) / 2;
        r.y = upper ? t.y + t.height + d : t.y - fh - d;
    } else {
        r.y = round_i(double(t.y) + double(b.y) - 8.0 * double(s));
        r.x = t.x + t.width + d;
        // The flyout goes right of a vertical toolbar, switching to the left when the right side
        // would pass the monitor's edge.
        if (m.right() < r.x + fw) r.x = t.x - fw - d;
    }
    return clamp_to_monitor(r, m);
}

// box is relative to the monitor's top-left, and the flyout's top is level with it. At scale 1 on
// a 1920-wide monitor at x 0, a box ending at 1850 with fw 186 gives 1860 + 186 > 1920, so the
// flyout moves to box.x − 196.
base::RectI place_block_flyout(int32_t fw, int32_t fh, const base::RectF& box, const base::RectI& m, float s) {
    double x = double(m.x) + double(box.right()) + 10.0 * double(s);
    if (x + fw > double(m.right())) x = double(m.x) + double(box.x) - 10.0 * double(s) - fw;
    return clamp_to_monitor({round_i(x), round_i(double(m.y) + double(box.y)), fw, fh}, m);
}

}  // namespace ui
