#pragma once
// Text form of a parameter map for the device log: every entry on a line of its own as
// "key: value", each line preceded by a line break (so an empty map is the empty text).
#include "engine/analytics/Analytics.h"
#include "engine/platform/FloatText.h"

#include <string>
#include <type_traits>
#include <variant>

class DictionaryExtensions {
public:
    /// Any map or list of (key, value) pairs, in its own order.
    template <class Map>
    static std::string GetString(const Map& map) {
        std::string text;
        for (const auto& [key, value] : map) {
            text += '\n';
            text += ToText(key);
            text += ": ";
            text += ToText(value);
        }
        return text;
    }
    static std::string GetString(const engine::analytics::Parameters& parameters) { return GetString(parameters.entries()); }

    /// A value's default text form: integers in decimal, floats in their shortest exact form
    /// (100 for 100.0, 0.5), texts as they are.
    static std::string ToText(const std::string& v) { return v; }
    static std::string ToText(const char* v) { return v; }
    static std::string ToText(float v) { return engine::ShortestText(v); }
    template <class T>
        requires std::is_integral_v<T>
    static std::string ToText(T v) {
        return std::to_string(v);
    }
    static std::string ToText(const engine::analytics::Value& v) {
        return std::visit([](const auto& x) { return ToText(x); }, v);
    }
};
