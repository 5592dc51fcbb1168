// "Salvar imagem" headless: file name, size check, the sequence of shell steps and the text
// each failure shows.

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "app/screenshot/screenshot.h"
#include "fixture.h"

namespace apptest {
namespace {

using platform::CapturedImage;

// Names are the prefix, then the date and time zero-padded with dashes. A three-digit year still
// prints as four digits.
TEST(ScreenshotFileName, ZeroPaddedLocalDateAndTime) {
    struct Case {
        platform::LocalTime t;
        const char* name;
    };
    const Case cases[] = {
        {{2026, 3, 5, 9, 7, 3}, "Lousaviva_2026-03-05_09-07-03.png"},
        {{2026, 12, 31, 23, 59, 59}, "Lousaviva_2026-12-31_23-59-59.png"},
        {{999, 1, 1, 0, 0, 0}, "Lousaviva_0999-01-01_00-00-00.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::screenshot_file_name(c.t), c.name);
    // Later pictures of the same second carry their number before ".png".
    const platform::LocalTime t{2026, 3, 5, 9, 7, 3};
    // Index 0 gives the plain name, and index n appends "_n" before the extension.
    EXPECT_EQ(app::screenshot_file_name(t, 0), "Lousaviva_2026-03-05_09-07-03.png");
    EXPECT_EQ(app::screenshot_file_name(t, 2), "Lousaviva_2026-03-05_09-07-03_2.png");
    EXPECT_EQ(app::screenshot_file_name(t, 17), "Lousaviva_2026-03-05_09-07-03_17.png");
}

TEST(CaptureValidity, RefusesSizesTheFileCannotHold) {
    // A valid capture holds exactly width × 4 × height bytes: 2 × 4 × 3 = 24. With 23 bytes it is
    // refused.
    EXPECT_TRUE(app::capture_is_valid(CapturedImage{2, 3, std::vector<uint8_t>(2 * 4 * 3)}));
    EXPECT_FALSE(app::capture_is_valid(CapturedImage{2, 3, std::vector<uint8_t>(2 * 4 * 3 - 1)}));
    // A row this wide is refused even with no pixels, and so is a zero width.
    EXPECT_FALSE(app::capture_is_valid(CapturedImage{0x20000000, 1, {}}));
    EXPECT_FALSE(app::capture_is_valid(CapturedImage{0, 5, {}}));
}

std::string slurp(const std::string& path) {
    // A missing file reads as an empty string, so the size checks after it fail instead of
    // crashing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Core, ScreenshotIsAPngInPicturesLousavivaNamedByTheLocalTimeAndCopied) {
    std::string pictures = testing_support::temp_dir("shot_ok");
    shell().set_pictures_folder(pictures);
    shell().set_local_time({2026, 3, 5, 9, 7, 3});
    // save_screenshot holds a value on success.
    ASSERT_TRUE(app::save_screenshot(shell(), app().monitor).has_value());
    std::string png = slurp(pictures + "/Lousaviva/Lousaviva_2026-03-05_09-07-03.png");
    ASSERT_GE(png.size(), 8u);
    // Bytes 1 to 3 of the PNG signature spell "PNG".
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(shell().clipboard_count(), 1);
    EXPECT_EQ(shell().screenshot_count(), 1);
}

// Regression: a second picture saved in the same second replaced the first while both
// toasts said it was saved. Each picture keeps its own file, and a file already there
// (from anything) is never replaced.
TEST_F(Core, PicturesOfTheSameSecondNeverReplaceEachOther) {
    std::string pictures = testing_support::temp_dir("shot_same_second");
    shell().set_pictures_folder(pictures);
    shell().set_local_time({2026, 3, 5, 9, 7, 3});
    const std::string folder = pictures + "/Lousaviva/";
    // The test makes the folder itself so that a foreign file can take index 3 before any save.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "Lousaviva_2026-03-05_09-07-03_3.png") << "someone else's";

    // Hotkey 1 picks the draw tool and hotkey 6 saves. Three saves in the same second write the
    // plain name, then _2, then _4, because _3 is already taken.
    sim.hotkey(1);
    stroke({{10, 10}, {60, 60}});
    sim.hotkey(6);
    EXPECT_EQ(bubble_text(), "Salvo em Imagens\\Lousaviva e copiado");
    const std::string first = slurp(folder + "Lousaviva_2026-03-05_09-07-03.png");
    stroke({{200, 200}, {400, 300}});
    sim.hotkey(6);
    EXPECT_EQ(bubble_text(), "Salvo em Imagens\\Lousaviva e copiado");
    sim.hotkey(6);

    EXPECT_EQ(slurp(folder + "Lousaviva_2026-03-05_09-07-03.png"), first) << "the first picture is kept";
    const std::string second = slurp(folder + "Lousaviva_2026-03-05_09-07-03_2.png");
    EXPECT_EQ(second.substr(1, 3), "PNG");
    EXPECT_NE(second, first) << "the second picture holds the second drawing";
    EXPECT_EQ(slurp(folder + "Lousaviva_2026-03-05_09-07-03_3.png"), "someone else's");
    EXPECT_EQ(slurp(folder + "Lousaviva_2026-03-05_09-07-03_4.png").substr(1, 3), "PNG");
    // Nothing else is left in the folder (no temporary files).
    auto names = shell().list_dir(folder);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 4u);
}

TEST_F(Core, EachFailingStepStopsTheSequenceWithItsText) {
    std::string root = testing_support::temp_dir("shot_fail");
    // A file where the Lousaviva folder should be makes the folder step fail.
    std::string blocked = root + "/blocked";
    ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
    std::ofstream(blocked + "/Lousaviva") << "not a folder";

    struct Case {
        const char* what;
        std::optional<std::string> capture_failure;
        std::string pictures;
        std::expected<void, std::string> clipboard;
        std::string toast_prefix;
        int clipboard_calls;
    };
    // Capture and folder failures stop before the clipboard, so only the clipboard case calls it,
    // once. The folder case's text is checked only by its prefix and by having something after it.
    const Case cases[] = {
        {"capture", "acesso negado", root, {}, "Falha ao salvar: captura: acesso negado", 0},
        {"folder", std::nullopt, blocked, {}, "Falha ao salvar: ", 0},
        {"clipboard", std::nullopt, root, std::unexpected(std::string("ocupada")),
         "Falha ao salvar: área de transferência: ocupada", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets all three shell answers, so no setting carries over from the case before.
        shell().set_capture_failure(c.capture_failure);
        shell().set_pictures_folder(c.pictures);
        shell().set_clipboard_answer(c.clipboard);
        int clipboard_before = shell().clipboard_count();
        sim.hotkey(6);
        EXPECT_EQ(bubble_text().rfind(c.toast_prefix, 0), 0u) << bubble_text();
        EXPECT_GT(bubble_text().size(), std::string("Falha ao salvar: ").size());
        EXPECT_EQ(shell().clipboard_count() - clipboard_before, c.clipboard_calls);
    }
}

}  // namespace
}  // namespace apptest
