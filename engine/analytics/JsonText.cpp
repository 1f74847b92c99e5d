#include "engine/analytics/JsonText.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace engine::analytics {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";   // U+FFFD

// Bytes of the well-formed UTF-8 sequence that starts at `text[i]` (a byte of 0x80 or more),
// or 0 when it is not one; then `bad` is how many bytes the bad sequence takes (at least one:
// a byte that breaks a sequence off is read again as the start of the next).
size_t SequenceLength(std::string_view text, size_t i, size_t& bad) {
    const auto byte = [&](size_t k) { return uint8_t(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;   // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;         // no overlong forms
        else if (lead == 0xED) high = 0x9F;   // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        else if (lead == 0xF4) high = 0x8F;   // nothing beyond U+10FFFF
    }
    bad = 1;
    if (length == 0) return 0;
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) {
            bad = text.size() - i;   // cut off at the end: the rest is one bad sequence
            return 0;
        }
        const uint8_t b = byte(i + k);
        const uint8_t lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) {
            bad = k;
            return 0;
        }
    }
    return length;
}

}

bool AppendJsonEscaped(std::string& out, std::string_view text) {
    bool clean = true;
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
        if (c >= 0x80) {
            size_t bad = 1;
            const size_t length = SequenceLength(text, i, bad);
            if (length > 0) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                out.append(kReplacement);
                clean = false;
                i += bad;
            }
            continue;
        }
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (c < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    out.append(escaped, sizeof escaped);
                } else {
                    out.push_back(char(c));
                }
        }
        ++i;
    }
    return clean;
}

bool AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    const bool clean = AppendJsonEscaped(out, text);
    out.push_back('"');
    return clean;
}

void AppendJsonNumber(std::string& out, int64_t value) {
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, size_t(end - text));
}

void AppendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // The JSON library's own digits (what dump() writes): for about one float in 130 its Grisu2
    // picks another last digit than the standard library's to_chars would.
    char text[64];
    const char* end = nlohmann::detail::to_chars(text, text + sizeof text, value);
    out.append(text, size_t(end - text));
}

}
