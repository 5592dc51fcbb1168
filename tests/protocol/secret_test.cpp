// A key or token has no road to text but the one the wire uses: no conversion, no stream
// output. Adding one would let it slip into a debug line or a message.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/secret.h"
#include "model/ai_protocol.h"

namespace {

template <class T>
concept Streamable = requires(std::ostream& os, const T& value) { os << value; };

static_assert(!std::is_convertible_v<base::Secret, std::string>);
static_assert(!std::is_convertible_v<base::Secret, std::string_view>);
static_assert(!std::is_convertible_v<base::Secret, const char*>);
static_assert(!std::is_convertible_v<std::string, base::Secret>, "a text becomes a secret only on purpose");
static_assert(!Streamable<base::Secret>);
static_assert(!Streamable<model::AiConfig>);

TEST(Secret, OnlyTheWireSeesIt) {
    const base::Secret key("sk-123");
    EXPECT_EQ(key.reveal_for_wire(), "sk-123");
    EXPECT_EQ(key.size(), 6u);
    EXPECT_FALSE(key.empty());
    EXPECT_TRUE(base::Secret().empty());
}

}  // namespace
