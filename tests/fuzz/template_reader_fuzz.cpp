// libFuzzer target for the template reader: any bytes must give a template or a reason,
// never a crash, a sanitizer report or a hang. A template that loads must also be one the
// writer and reader agree on: written, it reads back to the same text when written again,
// and it holds only what the reader promises (finite numbers, sizes within their bounds).
// Then it is rendered as the Templates flyout and the paste preview render it, with the
// interface font when LV_FONT_DIR names a folder holding arial.ttf: whatever a file holds,
// drawing it must neither crash nor run out of memory.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/paint.h"
#include "model/template_json.h"
#include "render/text/text_renderer.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_point(model::Point p) { check(std::isfinite(p.x) && std::isfinite(p.y)); }

void check_size(float v, float max) { check(v >= 0 && v <= max); }

void check_kind(const model::AnnotationKind& kind) {
    std::visit(
        [](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::Stroke>) {
                for (model::Point p : k.points) check_point(p);
            } else if constexpr (std::is_same_v<K, model::Text>) {
                check_point(k.origin);
                check_size(k.px, model::MAX_TEMPLATE_TEXT_PX);
                check(std::isfinite(k.width));
            } else if constexpr (std::is_same_v<K, model::Stamp>) {
                check_point(k.center);
                check_point(k.half);
                check_size(k.size, model::MAX_TEMPLATE_STAMP_SIZE);
            } else if constexpr (std::is_same_v<K, model::Candle>) {
                for (float v : {k.x, k.open, k.high, k.low, k.close, k.body}) check(std::isfinite(v));
            } else if constexpr (std::is_same_v<K, model::Trade>) {
                check(k.tool != model::TradeTool::Candle);
                check_point(k.start);
                check_point(k.end);
            } else {
                check_point(k.start);
                check_point(k.end);
            }
        },
        kind);
}

const render::TextRenderer* font() {
    static const render::TextRenderer renderer = [] {
        const char* dir = std::getenv("LV_FONT_DIR");
        return render::TextRenderer::load_from_folder(dir ? dir : "");
    }();
    return &renderer;
}

void read_and_check(std::string_view text) {
    auto t = model::template_from_json(text);
    if (!t) {
        check(!t.error().empty());
        return;
    }
    check_size(t->width, model::MAX_TEMPLATE_EXTENT);
    check_size(t->height, model::MAX_TEMPLATE_EXTENT);
    for (const model::TemplateItem& item : t->items) {
        check_size(item.width, model::MAX_TEMPLATE_EXTENT);
        check_kind(item.kind);
    }
    const std::string written = model::template_to_json(*t);
    auto again = model::template_from_json(written);
    check(again.has_value());
    check(model::template_to_json(*again) == written);
    const render::Pixmap drawn = app::render_template(*t, 1, font());
    check(drawn.width() >= 1 && drawn.width() <= 4096 && drawn.height() >= 1 && drawn.height() <= 4096);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    read_and_check(text);
    // The same bytes as the item list of a valid template, so that mutations which keep the
    // JSON valid but break one item reach the item decoding instead of stopping at the top.
    std::string wrapped = R"({"id":1,"name":"M","width":10,"height":10,"items":[)";
    wrapped += text;
    wrapped += "]}";
    read_and_check(wrapped);
    return 0;
}
