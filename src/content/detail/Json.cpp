/*
 * Turns JSON text into a document tree and back, and reads typed, checked values out of that tree.
 * ParseDocument has a DocumentBuilder assemble the tree event by event and stop at the first
 * fault. ObjectReader and the Read functions then take values out, extending a FieldPath as they
 * go down, so that a ContentFileError can name the exact spot. DumpDocument goes the other way,
 * from tree to text. In the tree a float is held as a double equal to it, and ScalarText and
 * ReadFloat both test for that before they narrow the number again.
 */
#include "content/detail/Json.h"

#include "engine/core/Files.h"
#include "engine/platform/FloatText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace Quarrow::Content::detail {

// An empty path stands for the document's root, so the first key gets no leading dot: the root /
// "Levels" gives "Levels", and [3] / "blocks" after it gives "Levels[3].blocks".
FieldPath FieldPath::operator/(std::string_view key) const {
    return FieldPath(text_.empty() ? std::string(key) : text_ + "." + std::string(key));
}

FieldPath FieldPath::operator[](std::size_t index) const {
    return FieldPath(text_ + "[" + std::to_string(index) + "]");
}

// ---- parsing ------------------------------------------------------------------------------

namespace {

// Builds the document from the parser's events, so that every float is taken from its own
// text (a detour through double could round twice) and the path of a fault is known.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
public:
    Json root;
    bool failed = false;
    std::string errorField, errorProblem;

    bool null() override { return Put(Json(nullptr)); }
    bool boolean(bool value) override { return Put(Json(value)); }
    bool number_integer(number_integer_t value) override { return Put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Put(Json(value)); }
    bool number_float(number_float_t value, const string_t& text) override {
        float exact = 0;
        if (engine::ParseFloat(text, exact)) return Put(Json(static_cast<double>(exact)));
        return Put(Json(value));  // beyond a float's range: the reader names it
    }
    bool string(string_t& value) override { return Put(Json(value)); }
    bool binary(binary_t&) override { return Fail("expected JSON text, found binary data"); }

    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool key(string_t& name) override {
        // The parser reports a key only inside an open object, so the stack cannot be empty here.
        Frame& frame = stack_.back();
        // Set before the check for a repeat, so that the path of the error ends in the repeated
        // field.
        frame.key = name;
        // A set of the names seen, not a search of the object: a file of many fields stays fast.
        if (!frame.keys.insert(name).second) return Fail("this field appears twice");
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        std::string what = error.what();
        // "[json.exception.parse_error.101] parse error at line 2, column 5: ..."
        if (auto close = what.find("] "); what.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
            what = what.substr(close + 2);
        return Fail("not valid JSON (" + what + ")");
    }

private:
    struct Frame {
        // Points into the tree under root. It stays valid because a parent receives nothing while
        // a child is open, so the storage that holds the child cannot grow and move it.
        Json* node;
        std::string key;
        std::unordered_set<std::string> keys;
    };
    std::vector<Frame> stack_;

    // The value being read now: in a list, the element after the last one finished (or the
    // open one); in an object, the field whose key came last (none between fields).
    FieldPath CurrentPath() const {
        FieldPath path;
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            const Frame& frame = stack_[i];
            // An open child is already the last element of its list, at size - 1, while a value
            // still to come will land at size. With one finished level and a second one open at
            // field "b", the path is "Levels[1].b".
            const bool childOpen = i + 1 < stack_.size();
            if (frame.node->is_array()) path = path[frame.node->size() - (childOpen ? 1 : 0)];
            else if (!frame.key.empty()) path = path / frame.key;
        }
        return path;
    }

    // Runs after each finished value. Without it, a syntax error between two fields, such as a
    // missing comma, would be blamed on the field before it.
    void FieldDone() {
        if (!stack_.empty() && stack_.back().node->is_object()) stack_.back().key.clear();
    }

    // Keeps the first problem only, with the path as the stack stands at that moment. The false it
    // returns is passed on by each event and tells the parser to stop.
    bool Fail(std::string problem) {
        if (!failed) {
            failed = true;
            errorField = CurrentPath().str();
            errorProblem = std::move(problem);
        }
        return false;
    }

    // Returns where the value now lies in the tree, which Open needs for its new frame. The
    // address holds only until the same container receives another value.
    Json* Insert(Json value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame& frame = stack_.back();
        if (frame.node->is_array()) {
            frame.node->push_back(std::move(value));
            return &frame.node->back();
        }
        // The key is new (key() refused a repeat), so the field goes at the end without a search.
        auto& fields = static_cast<Json::object_t::Container&>(frame.node->get_ref<Json::object_t&>());
        fields.emplace_back(frame.key, std::move(value));
        return &fields.back().second;
    }

    // Asked before a value is added: a list may reach 10000 entries, and the next one is refused
    // with index 10000 in its path.
    bool ListFull() const {
        return !stack_.empty() && stack_.back().node->is_array() && stack_.back().node->size() >= kMaxListLength;
    }
    bool Put(Json value) {
        if (ListFull()) return Fail("a list of more than " + std::to_string(kMaxListLength) + " entries (the limit for a list)");
        Insert(std::move(value));
        FieldDone();
        return true;
    }
    bool Open(Json container) {
        if (ListFull()) return Fail("a list of more than " + std::to_string(kMaxListLength) + " entries (the limit for a list)");
        // Counts the containers already open, so 32 levels are accepted and the 33rd is refused.
        if (stack_.size() >= kMaxNesting)
            return Fail("nested more than " + std::to_string(kMaxNesting) + " levels deep (the limit for nesting)");
        // Insert runs while the frame is still being built, so the container goes into its parent
        // and not into itself. The parent's key is left set until Close, which keeps it in the
        // path of a fault further down.
        stack_.push_back({Insert(std::move(container)), {}, {}});
        return true;
    }
    bool Close() {
        // Pop first: FieldDone has to clear the key of the parent, whose field this container was.
        stack_.pop_back();
        FieldDone();
        return true;
    }
};

}

Json ParseDocument(std::string_view text, const std::string& file) {
    DocumentBuilder builder;
    // The final true makes the parser refuse anything but white space after the document's one
    // value.
    bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    if (!ok || builder.failed)
        throw ContentFileError(file, builder.errorField,
                               builder.failed ? builder.errorProblem : std::string("not valid JSON"));
    // A member of a local is not moved out on its own; without std::move the whole tree would be
    // copied.
    return std::move(builder.root);
}

// ---- writing ------------------------------------------------------------------------------

std::string FloatText(float value) {
    // 5.0f comes out as "5.0", while text with an exponent stays as it is. Infinity and NaN get no
    // ".0" either, as they are no numbers in JSON.
    std::string text = engine::ShortestText(value);
    // "5" would read back as a whole number and "-0" as plain 0: keep it a float.
    if (text.find_first_of(".e") == std::string::npos && std::isfinite(value)) text += ".0";
    return text;
}

namespace {

bool IsScalar(const Json& value) { return !value.is_structured(); }

// On one line: a list of scalars, and a small record (an object whose fields are scalars or
// lists of scalars). A list of records puts each record on a line of its own.
bool IsFlat(const Json& value) {
    for (const Json& element : value) {
        if (IsScalar(element)) continue;
        if (value.is_array() || !std::all_of(element.begin(), element.end(), IsScalar)) return false;
    }
    return true;
}

std::string ScalarText(const Json& value) {
    if (value.is_number_float()) {
        double number = value.get<double>();
        // The range is tested before the cast, since narrowing a double beyond a float's range is
        // undefined. A float 0.1, held as 0.10000000149011612, then prints as 0.1; a double that
        // equals no float is left to dump with all its digits.
        if (std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max() &&
            static_cast<double>(static_cast<float>(number)) == number)
            return FloatText(static_cast<float>(number));
    }
    return value.dump();
}

void Dump(const Json& value, int indent, std::string& out) {
    if (IsScalar(value)) {
        out += ScalarText(value);
        return;
    }
    const bool object = value.is_object();
    const char* open = object ? "{" : "[";
    const char* close = object ? "}" : "]";
    if (value.empty()) {
        out += open;
        out += close;
        return;
    }
    // Whatever sits inside a flat value holds only scalars and so is flat too, which means the
    // recursion cannot break a line in the middle of one.
    const bool flat = IsFlat(value);
    const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
    out += open;
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ",";
        first = false;
        if (flat) {
            if (it != value.begin()) out += " ";
        } else {
            out += "\n" + inner;
        }
        // The key goes through dump to get its quotes and escapes, as a name may itself hold a
        // quote or a backslash.
        if (object) out += Json(it.key()).dump() + ": ";
        Dump(*it, indent + 2, out);
    }
    if (!flat) out += "\n" + std::string(static_cast<std::size_t>(indent), ' ');
    out += close;
}

}

std::string DumpDocument(const Json& document) {
    std::string out;
    Dump(document, 0, out);
    out += "\n";
    return out;
}

// Objects and lists are named by kind alone, so an error message never prints a whole subtree.
std::string Found(const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: return "found an object";
    case Json::value_t::array: return "found a list";
    case Json::value_t::null: return "found null";
    default: break;
    }
    std::string text = ScalarText(value);
    if (text.size() > 48) {
        // 45 bytes and the three dots make 48 at most. If a two-byte character fills bytes 44 and
        // 45, the cut falls back to 44 and drops it whole.
        std::size_t cut = 45;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
        text = text.substr(0, cut) + "...";
    }
    return "found " + text;
}

// ---- reading ------------------------------------------------------------------------------

namespace {
std::string JoinFields(std::initializer_list<std::string_view> fields) {
    std::string text;
    for (std::string_view field : fields) {
        if (!text.empty()) text += ", ";
        text += field;
    }
    return text;
}
}

// The reader keeps references to `value` and `file`, so both must outlive it; `fields` is used
// only in here.
ObjectReader::ObjectReader(const Json& value, FieldPath path, const std::string& file, std::string_view what,
                           std::initializer_list<std::string_view> fields)
    : value_(value), path_(std::move(path)), file_(file) {
    // `path` has been moved from by now, so the errors must use path_.
    if (!value.is_object())
        throw ContentFileError(file_, path_.str(), "expected " + std::string(what) + " (an object), " + Found(value));
    // Unknown names are refused up front: a misspelt optional field would otherwise look merely
    // absent and be passed over in silence.
    for (auto it = value.begin(); it != value.end(); ++it)
        if (std::find(fields.begin(), fields.end(), it.key()) == fields.end())
            Fail(it.key(), "unknown field; " + std::string(what) + " has the fields " + JoinFields(fields));
}

const Json* ObjectReader::Optional(std::string_view key) const {
    auto it = value_.find(key);
    if (it == value_.end() || it->is_null()) return nullptr;
    return &*it;
}

// A null counts as present here, unlike in Optional, so it goes on to the type check of the
// caller, which reports "found null".
const Json& ObjectReader::Required(std::string_view key, std::string_view expected) const {
    auto it = value_.find(key);
    if (it == value_.end()) Fail(key, "missing; expected " + std::string(expected));
    return *it;
}

void ObjectReader::Fail(std::string_view key, std::string problem) const {
    throw ContentFileError(file_, (path_ / key).str(), std::move(problem));
}

int ObjectReader::Int(std::string_view key) const { return ReadInt(Required(key, "a whole number"), At(key), file_); }
float ObjectReader::Float(std::string_view key) const { return ReadFloat(Required(key, "a number"), At(key), file_); }
std::string ObjectReader::String(std::string_view key) const {
    return ReadString(Required(key, "a text"), At(key), file_);
}
bool ObjectReader::Bool(std::string_view key) const {
    const Json& value = Required(key, "true or false");
    if (!value.is_boolean()) Fail(key, "expected true or false, " + Found(value));
    return value.get<bool>();
}

int ReadInt(const Json& value, const FieldPath& path, const std::string& file) {
    constexpr std::int64_t low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    // Unsigned must be tested first, because is_number_integer is true for unsigned values as
    // well. The parser gives 5 as unsigned and -5 as signed. A whole number out of range, such as
    // 2147483648, falls through to the last throw, while 5.0 is a float and is refused as the
    // wrong type.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)) return static_cast<int>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        std::int64_t number = value.get<std::int64_t>();
        if (number >= low && number <= high) return static_cast<int>(number);
    } else {
        throw ContentFileError(file, path.str(), "expected a whole number, " + Found(value));
    }
    throw ContentFileError(file, path.str(), "expected a whole number from -2147483648 to 2147483647, " + Found(value));
}

float ReadFloat(const Json& value, const FieldPath& path, const std::string& file) {
    // Whole numbers are accepted for a float field and converted directly, so those past 2^24 may
    // round: 16777217 gives 16777216.
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? static_cast<float>(value.get<std::uint64_t>())
                                          : static_cast<float>(value.get<std::int64_t>());
    }
    if (!value.is_number_float()) throw ContentFileError(file, path.str(), "expected a number, " + Found(value));
    double number = value.get<double>();
    // NaN and infinity fail this comparison, and so does 1e39, which the builder left as a double.
    // The equality below refuses a double that lies between floats, such as 1e-60, which would
    // turn into 0.
    if (std::fabs(number) <= std::numeric_limits<float>::max()) {
        float single = static_cast<float>(number);
        if (static_cast<double>(single) == number) return single;
    }
    throw ContentFileError(file, path.str(), "expected a number within the range of a 32-bit float, " + Found(value));
}

std::string ReadString(const Json& value, const FieldPath& path, const std::string& file) {
    if (!value.is_string()) throw ContentFileError(file, path.str(), "expected a text in quotes, " + Found(value));
    return value.get<std::string>();
}

void ReadList(const Json& value, const FieldPath& path, const std::string& file,
              const std::function<void(const Json&, const FieldPath&)>& item) {
    if (!value.is_array()) throw ContentFileError(file, path.str(), "expected a list, " + Found(value));
    // Elements are read in order, and an exception from `item` ends the list at the first bad one.
    for (std::size_t i = 0; i < value.size(); ++i) item(value[i], path[i]);
}

// ---- ranges -------------------------------------------------------------------------------

void RangeCheck::Fail(const FieldPath& path, std::string problem) const {
    throw ContentFileError(file_, path.str(), std::move(problem));
}

void RangeCheck::Finite(float value, const FieldPath& path) const {
    if (!std::isfinite(value)) Fail(path, "expected a finite number, found " + FloatText(value));
}

void RangeCheck::Percent(float value, const FieldPath& path) const {
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. 0
    // and 1 themselves pass.
    if (!(value >= 0.0f && value <= 1.0f))
        Fail(path, "expected a number from 0 to 1 (a percent of the road), found " + FloatText(value));
}

void RangeCheck::NotNegative(float value, const FieldPath& path) const {
    // The first test catches negatives and NaN, the second positive infinity.
    if (!(value >= 0.0f) || !std::isfinite(value)) Fail(path, "expected a number of 0 or more, found " + FloatText(value));
}

void RangeCheck::NotNegative(int value, const FieldPath& path) const {
    if (value < 0) Fail(path, "expected a whole number of 0 or more, found " + std::to_string(value));
}

void RangeCheck::AtMost(int value, int limit, const FieldPath& path, std::string_view what) const {
    // The limit itself is allowed; only values above it fail.
    if (value > limit)
        Fail(path, "expected at most " + std::to_string(limit) + " (the limit for " + std::string(what) + "), found " +
                       std::to_string(value));
}

// ---- files --------------------------------------------------------------------------------

std::string ReadTextFile(const std::string& path) {
    // A regular file only, opened without waiting: a pipe named as a library cannot hold up the
    // start, and a file past the limit is refused before it is read.
    std::optional<std::string> text;
    try {
        text = engine::files::ReadWhole(path, kMaxFileBytes);
    } catch (const engine::files::Unreadable& e) {
        if (e.error() == EFBIG)
            throw ContentFileError(path, "", "is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB (the limit for a content file)");
        const std::string what = e.what();
        // Cuts the opening words and the path off the message by length, as ContentFileError is
        // given the path separately. The min keeps substr from throwing when the message is
        // shorter than that.
        const std::string cause = what.substr(std::min(what.size(), ("cannot read " + path + ": ").size()));
        throw ContentFileError(path, "", "cannot be read: " + cause);
    }
    // No text at all is reported as a missing file; an empty file still gives a string, of length
    // 0.
    if (!text) throw ContentFileError(path, "", std::string("cannot be read: ") + std::strerror(ENOENT));
    return *std::move(text);
}

void WriteTextFile(const std::string& path, const std::string& text) {
    // A library is the designer's file, not the player's: it keeps its mode (a shared 0644
    // stays 0644), and no link at its temporary name is written through.
    try {
        engine::files::WriteKeepingMode(path, text);
    } catch (const std::system_error& e) {
        throw ContentFileError(path, "", "cannot be written: " + e.code().message());
    }
}

}
