#pragma once
// Floats to and from their shortest exact text. The C++ library's to_chars / from_chars do it
// on the desktop; the web toolchain's library has no float forms of them, so there the digits
// are found with printf and read back with strtof (the same shortest digits; the exponent may
// be written differently).
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace engine {

/// The fewest digits that read back as `value` ("100", "0.5", "1e+20").
inline std::string ShortestText(float value) {
    char buffer[64];
#ifdef __EMSCRIPTEN__
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, double(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    return buffer;
#else
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
#endif
}

/// Reads the whole of `text` as a float; false when it is not a number or is beyond a float's range.
inline bool ParseFloat(std::string_view text, float& value) {
#ifdef __EMSCRIPTEN__
    std::string copy(text);
    if (copy.empty() || copy[0] == ' ' || copy[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtof(copy.c_str(), &end);
    return errno != ERANGE && end == copy.c_str() + copy.size();
#else
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
#endif
}

}
