#pragma once
// Internal: the JSON layer under the library files. Parsing keeps 32-bit floats bit-exact
// (each number is read straight into a float from its text), rejects duplicate fields and
// reports where it stopped; writing prints every float in its shortest round-trip form
// and lays small records out on one line.
#include "content/ContentFileError.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Quarrow::Content::detail {

using Json = nlohmann::ordered_json;

// Limits on any content file, far above what a level designer writes (the shipped levels are
// 175 kB, six deep, at most a hundred blocks a level), so that a damaged or hostile file is
// refused quickly instead of filling the memory.
inline constexpr std::size_t kMaxFileBytes = 16u << 20;
inline constexpr std::size_t kMaxNesting = 32;
inline constexpr std::size_t kMaxListLength = 10000;

/// Where a value sits in a document: "Levels[3].blocks[12].distanceInPercent".
class FieldPath {
public:
    FieldPath() = default;
    explicit FieldPath(std::string text) : text_(std::move(text)) {}
    FieldPath operator/(std::string_view key) const;
    FieldPath operator[](std::size_t index) const;
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

/// Parses `text`; floats are held as the exact double of the float their text names. Refuses
/// a field that appears twice in an object, nesting deeper than kMaxNesting and lists longer
/// than kMaxListLength, naming the limit.
Json ParseDocument(std::string_view text, const std::string& file);
/// Prints a document built by the writers (floats held as doubles of floats).
std::string DumpDocument(const Json& document);

/// The shortest text that reads back to exactly `value`, always with a '.' or an exponent.
std::string FloatText(float value);
/// A short description of a value for error messages: "found 1.5", "found a list".
std::string Found(const Json& value);

/// Reads the fields of one JSON object, naming the file and the field in every error.
class ObjectReader {
public:
    /// Fails unless `value` is an object whose fields are all among `fields`.
    ObjectReader(const Json& value, FieldPath path, const std::string& file, std::string_view what,
                 std::initializer_list<std::string_view> fields);

    /// Null when the field is missing or null.
    const Json* Optional(std::string_view key) const;
    const Json& Required(std::string_view key, std::string_view expected) const;

    int Int(std::string_view key) const;
    float Float(std::string_view key) const;
    bool Bool(std::string_view key) const;
    std::string String(std::string_view key) const;

    FieldPath At(std::string_view key) const { return path_ / key; }
    [[noreturn]] void Fail(std::string_view key, std::string problem) const;
    const std::string& file() const { return file_; }

private:
    const Json& value_;
    FieldPath path_;
    const std::string& file_;
};

int ReadInt(const Json& value, const FieldPath& path, const std::string& file);
float ReadFloat(const Json& value, const FieldPath& path, const std::string& file);
std::string ReadString(const Json& value, const FieldPath& path, const std::string& file);
/// A list; `item` reads each element with its own path.
void ReadList(const Json& value, const FieldPath& path, const std::string& file,
              const std::function<void(const Json&, const FieldPath&)>& item);

/// The float as the document holds it.
inline Json FloatValue(float value) { return Json(static_cast<double>(value)); }

/// Range checks shared by loading and saving, so that a saved file always loads again.
class RangeCheck {
public:
    explicit RangeCheck(const std::string& file) : file_(file) {}
    void Finite(float value, const FieldPath& path) const;
    void Percent(float value, const FieldPath& path) const;        // 0..1
    void NotNegative(float value, const FieldPath& path) const;    // finite and >= 0
    void NotNegative(int value, const FieldPath& path) const;
    void AtMost(int value, int limit, const FieldPath& path, std::string_view what) const;
    [[noreturn]] void Fail(const FieldPath& path, std::string problem) const;

private:
    const std::string& file_;
};

/// Reads a whole file of at most kMaxFileBytes; ContentFileError when it cannot.
std::string ReadTextFile(const std::string& path);
/// Replaces the file with `text` through a temporary file beside it, so a failed write
/// leaves the old file as it was.
void WriteTextFile(const std::string& path, const std::string& text);

}
