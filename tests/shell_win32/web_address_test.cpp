// Only web addresses reach the browser: a service that answers with a local path or
// another scheme must not get a program started.

#include <gtest/gtest.h>

#include "platform/win32/web_address.h"

namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithSomethingAfterTheScheme) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.test/entrar?codigo=ABC", true},
        {"HTTPS://EXAMPLE.TEST/", true},
        {"http://127.0.0.1:8080/login", true},
        {"https://", false},
        {"", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"ms-settings:", false},
        {"javascript:alert(1)", false},
        {" https://example.test/", false},
        {"https://example.test/\r\nx", false},
    };
    for (const Case& c : cases) EXPECT_EQ(win32::is_web_address(c.url), c.allowed) << c.url;
}

}  // namespace
