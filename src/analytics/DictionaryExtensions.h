#pragma once
// Text form of a parameter map for the device log: every entry on a line of its own as
// "key: value", each line preceded by a line break (so an empty map is the empty text).
#include "engine/analytics/Analytics.h"
#include "engine/platform/FloatText.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

class DictionaryExtensions {
public:
    /// Any map or list of (key, value) pairs, in its own order.
    template <class Map>
    static std::string GetString(const Map& map) {
        std::string text;
        AppendString(text, map);
        return text;
    }
    static std::string GetString(const engine::analytics::Parameters& parameters) { return GetString(parameters.entries()); }

    /// The same text appended to `text`: a buffer kept from call to call (the log line of every
    /// level's end) asks nothing more of the heap once it has grown to the line's size.
    template <class Map>
    static void AppendString(std::string& text, const Map& map) {
        for (const auto& [key, value] : map) {
            text += '\n';
            AppendText(text, key);
            text += ": ";
            AppendText(text, value);
        }
    }
    static void AppendString(std::string& text, const engine::analytics::Parameters& parameters) {
        AppendString(text, parameters.entries());
    }

    /// A value's default text form: integers in decimal, floats in their shortest exact form
    /// (100 for 100.0, 0.5), texts as they are.
    template <class T>
    static std::string ToText(const T& v) {
        std::string text;
        AppendText(text, v);
        return text;
    }

private:
    // Numbers fit a string's own room (a float's shortest text has at most 14 characters), so
    // none of these asks for memory beyond what `text` already has.
    static void AppendText(std::string& text, std::string_view v) { text += v; }
    static void AppendText(std::string& text, const std::string& v) { text += v; }
    static void AppendText(std::string& text, const char* v) { text += v; }
    static void AppendText(std::string& text, float v) { text += engine::ShortestText(v); }
    template <class T>
        requires std::is_integral_v<T>
    static void AppendText(std::string& text, T v) {
        text += std::to_string(v);
    }
    static void AppendText(std::string& text, const engine::analytics::Value& v) {
        std::visit([&](const auto& x) { AppendText(text, x); }, v);
    }
};
