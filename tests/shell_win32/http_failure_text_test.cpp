// The texts of failed WinHTTP calls: the program's own words for the common failures, the
// code kept for the debugger line.

#include <gtest/gtest.h>

#include "platform/win32/http_failure_text.h"

namespace {

// "Não abriu o navegador: sem conexão com o servidor (0x80072EFD)" and "(0x80072EE2)" after
// a silent server: Windows' text is missing under Wine and in another language elsewhere.
TEST(HttpFailureText, AccountAndAiErrorsShowWindowsErrorNumbers) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {12029, "o servidor não atende"},
        {12002, "o servidor não respondeu a tempo"},
        {12007, "nome do servidor não encontrado"},
        {12175, "a conexão segura falhou — certificado"},
        {12045, "a conexão segura falhou — certificado"},
        {12037, "a conexão segura falhou — certificado"},
        {12030, "a conexão caiu"},
        {10054, "a conexão caiu"},
    };
    for (const auto& c : cases) {
        const auto text = win32::http_failure_text(c.code);
        ASSERT_TRUE(text) << c.code;
        EXPECT_EQ(*text, c.text) << c.code;
        EXPECT_EQ(text->find("0x"), std::string::npos);
    }
    // Any other code keeps the system's text.
    EXPECT_FALSE(win32::http_failure_text(12152));
    EXPECT_FALSE(win32::http_failure_text(0));
    EXPECT_EQ(win32::http_failure_debug_line(12029), "WinHTTP: erro 12029 (0x80072EFD)");
    EXPECT_EQ(win32::http_failure_debug_line(12002), "WinHTTP: erro 12002 (0x80072EE2)");
}

}  // namespace
