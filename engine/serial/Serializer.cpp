/*
 * Builds the text of errors raised when a document doesn't fit the C++ type being read, and
 * shortens type names. Mismatch words the value it found through DescribeValue and throws by way
 * of Fail. The error gathers path segments as it unwinds through the reader's nested members, and
 * WithPath finally joins them into one message.
 */
#include "engine/serial/Serializer.h"

#include <cxxabi.h>

#include <cstdlib>

namespace engine::serial {
namespace detail {

std::string Demangle(const char* mangled) {
    int status = 0;
    char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // A failed demangle returns null, so there is no buffer to free on this path.
    if (status != 0 || !text) return mangled;
    std::string out(text);
    std::free(text);
    return out;
}

std::string LastSegment(std::string_view fullName) {
    // Namespaces end at "::" or "." and nested types at "+", but not inside template arguments.
    int depth = 0;
    size_t start = 0;
    // "Game.Data.Row" moves start to 5, then 10, leaving "Row"; a name with no separator comes
    // back whole.
    for (size_t i = 0; i < fullName.size(); ++i) {
        char c = fullName[i];
        if (c == '<' || c == '[') ++depth;
        else if (c == '>' || c == ']') --depth;
        else if (depth == 0 && (c == '.' || c == '+')) start = i + 1;
        else if (depth == 0 && c == ':' && i + 1 < fullName.size() && fullName[i + 1] == ':') start = i + 2;
    }
    return std::string(fullName.substr(start));
}

std::string DescribeValue(const Document& doc, const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Primitive: return std::string("a ") + PrimitiveName(v.type) + " value";
        case Value::Kind::Object: {
            // Reached while reporting an error, so indexes are checked before use and a bad one
            // yields vaguer text.
            if (v.object >= doc.objects.size()) return "a dangling reference";
            const Object& o = doc.objects[v.object];
            switch (o.kind) {
                case ObjectKind::Class:
                    return o.detail < doc.layouts.size() && doc.layouts[o.detail] ? "an object of class " + doc.LayoutOf(o).name : "an object";
                case ObjectKind::String: return "a string";
                case ObjectKind::Array: {
                    if (o.detail >= doc.arrays.size() || !doc.arrays[o.detail]) return "an array";
                    const TypeInfo& e = doc.ArrayOf(o).element;
                    std::string element = e.binary == BinaryType::Primitive ? PrimitiveName(e.primitive) : e.className.empty() ? "object" : e.className;
                    return "an array of " + element;
                }
            }
        }
    }
    return "a value";
}

}

CastError detail::BindError::WithPath() const {
    std::string out;
    // Segments were added innermost first: [3], _items, cells reads back as "cells._items[3]".
    for (auto s = segments_.rbegin(); s != segments_.rend(); ++s) {
        if (s->name) {
            if (!out.empty()) out += '.';
            out += s->name;
        } else {
            out += '[' + std::to_string(s->index) + ']';
        }
    }
    return CastError((out.empty() ? "root" : out) + ": " + message_);
}

// Must throw BindError: Within catches only that type to add its segment.
void DocumentReader::Fail(const std::string& message) const { throw detail::BindError(message); }

void DocumentReader::Mismatch(const std::string& expected, const Value& found) const {
    Fail("expected " + expected + ", found " + detail::DescribeValue(doc_, found));
}

}
