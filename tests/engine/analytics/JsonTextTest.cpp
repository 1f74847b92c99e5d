// The event writer's JSON must be the bytes nlohmann's dump() wrote before it: the outbox and
// the collector compare, deduplicate and parse those lines. Each case is checked against dump().
#include "engine/analytics/JsonText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace engine::analytics;

namespace {

std::string Written(std::string_view text, bool* clean = nullptr) {
    std::string out;
    const bool ok = AppendJsonString(out, text);
    if (clean) *clean = ok;
    return out;
}

std::string Dumped(const std::string& text, nlohmann::json::error_handler_t handler = nlohmann::json::error_handler_t::strict) {
    return nlohmann::json(text).dump(-1, ' ', false, handler);
}

std::string Written(double value) {
    std::string out;
    AppendJsonNumber(out, value);
    return out;
}

std::string Printable(std::string_view bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
        char hex[5];
        std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
        shown += hex;
    }
    return shown;
}

}

TEST(JsonText, StringsAreEscapedAsDumpEscapesThem) {
    std::string controls;
    for (char c = 0; c < 0x20; ++c) controls += c;
    const std::string cases[] = {
        "",
        "1_level",
        "say \"hi\"",
        "back\\slash \\\" and \\\\",
        controls,
        std::string("nul\0inside", 10),
        "tab\tline\nfeed\rform\fbell\b",
        "\x7F delete and / slash",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",                                   // é € 😀
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",                             // Привет
        "\xEF\xBF\xBF \xF4\x8F\xBF\xBF \xED\x9F\xBF \xEE\x80\x80",                      // edges of the ranges
    };
    for (const auto& text : cases) {
        bool clean = false;
        EXPECT_EQ(Written(text, &clean), Dumped(text)) << Printable(text);
        EXPECT_TRUE(clean) << Printable(text);
    }
}

// dump() would throw on these in the middle of a level's end; the writer replaces each bad
// sequence with U+FFFD as dump()'s "replace" handler does, and says it did.
TEST(JsonText, BadUtf8IsReplacedAsDumpReplacesIt) {
    const std::string cases[] = {
        "\x80",              // a continuation byte alone
        "\xC0\xAF",          // an overlong slash
        "\xE0\x80\xAF",      // an overlong three-byte form
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xF5\x80 \xFF \xFE",
        "a\xE2\x82",         // cut off at the end
        "\xE2\x82" "A",      // cut off by an ASCII byte, which stays
        "\xF0\x9F\x98\xF0\x9F\x98\x80",   // a broken emoji and then a whole one
        "\xC3\"",            // cut off by a quote, which is still escaped
    };
    for (const auto& text : cases) {
        bool clean = true;
        EXPECT_EQ(Written(text, &clean), Dumped(text, nlohmann::json::error_handler_t::replace)) << Printable(text);
        EXPECT_FALSE(clean) << Printable(text);
    }
    // Random bytes, weighted toward the bytes that make and break sequences.
    std::mt19937 random(15);
    const unsigned char alphabet[] = {'a', '"', '\\', 0x01, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                      0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    for (int n = 0; n < 3000; ++n) {
        std::string text(random() % 12, ' ');
        for (char& c : text) c = char(alphabet[random() % sizeof alphabet]);
        const std::string expected = Dumped(text, nlohmann::json::error_handler_t::replace);
        bool clean = true;
        ASSERT_EQ(Written(text, &clean), expected) << Printable(text);
        EXPECT_EQ(clean, expected.find("\xEF\xBF\xBD") == std::string::npos) << Printable(text);   // no 0xBD among the bytes
    }
}

// Parameters are 32-bit floats; dump() wrote them as the doubles they widen to.
TEST(JsonText, FloatsAreWrittenAsDumpWritesTheirDoubles) {
    const float cases[] = {0.0f, -0.0f, 100.0f, 0.5f, 0.1f, -2.75f, 1e-4f, 1e-5f, 123456.7f, 1e15f, 1e16f, 3.4028235e38f,
                           1.17549435e-38f, 1e-45f, 2.3107e-42f};
    for (float f : cases) EXPECT_EQ(Written(double(f)), nlohmann::json(double(f)).dump()) << f;
    EXPECT_EQ(Written(double(std::numeric_limits<float>::quiet_NaN())), "null");
    EXPECT_EQ(Written(double(std::numeric_limits<float>::infinity())), "null");
    std::mt19937 random(7);
    for (int n = 0; n < 200000; ++n) {
        const uint32_t bits = uint32_t(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        ASSERT_EQ(Written(double(f)), nlohmann::json(double(f)).dump()) << std::hex << bits;
    }
}

TEST(JsonText, IntegersAreDecimal) {
    for (int64_t v : {int64_t(0), int64_t(-1), int64_t(2147483647), int64_t(-2147483647 - 1), std::numeric_limits<int64_t>::min()}) {
        std::string out;
        AppendJsonNumber(out, v);
        EXPECT_EQ(out, nlohmann::json(v).dump());
    }
}
