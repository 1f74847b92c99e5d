#pragma once
// MS-NRBF, the .NET binary object stream: a document model, a writer and a bounded reader.
//
// The model is a table of objects (classes, arrays, strings) plus a root value. Values refer to
// objects by their index in the table; the writer numbers objects in the order it meets them and
// the reader maps the stream's object ids back to table indexes. Nothing here knows any game type:
// typed binding lives in Serializer.h.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine::serial {

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

enum class ArrayType : uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

/// The .NET name of a primitive type ("Int32"), or "" for a value outside the enumeration.
const char* PrimitiveName(PrimitiveType type);
/// Bytes a primitive takes in the stream; 0 for the variable-length ones (Char, Decimal).
size_t PrimitiveSize(PrimitiveType type);
/// Whether `type` names a primitive that may stand in a member or an array (not Null or String).
bool IsStorablePrimitive(PrimitiveType type);

/// Display name of the runtime's core library, which system classes implicitly live in.
inline constexpr const char* kCoreLibrary = "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// ---- errors -----------------------------------------------------------------------------------

/// Any failure of the serialiser.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The bytes are not a valid stream. `offset` is where the reader stood when it gave up.
class FormatError : public Error {
public:
    FormatError(size_t offset, const std::string& message);
    FormatError(size_t offset, const std::string& message, const std::string& whatText);
    size_t offset() const { return offset_; }
    /// The same error with `context` in front of its text ("coins.int32: ").
    FormatError WithContext(const std::string& context) const;

private:
    size_t offset_;
};

/// The stream is valid but does not hold the type asked for (another root class, a missing
/// member, a member of another type).
class CastError : public Error {
public:
    using Error::Error;
    CastError WithContext(const std::string& context) const { return CastError(context + what()); }
};

// ---- document model -------------------------------------------------------------------------------

/// A member's or an array element's declared type: the binary type and its additional info.
struct TypeInfo {
    BinaryType binary = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::Int32;  // for Primitive and PrimitiveArray
    std::string className;                           // for SystemClass and Class
    std::string library;                             // for Class: the library's display name

    static TypeInfo Primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
    static TypeInfo PrimitiveArray(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, {}}; }
    static TypeInfo SystemClass(std::string name) { return {BinaryType::SystemClass, {}, std::move(name), {}}; }
    static TypeInfo Class(std::string name, std::string lib) {
        return {BinaryType::Class, {}, std::move(name), std::move(lib)};
    }
    static TypeInfo Of(BinaryType b) { return {b, {}, {}, {}}; }
    bool operator==(const TypeInfo&) const = default;
};

/// A member value or an array element.
struct Value {
    enum class Kind : uint8_t { Null, Primitive, Object };
    Kind kind = Kind::Null;
    PrimitiveType type = PrimitiveType::Null;  // Primitive: which one
    bool inlined = false;                      // Object: written in place (a value-type instance)
    uint32_t object = 0;                       // Object: index in Document::objects; Char/Decimal: index in Document::texts
    uint64_t bits = 0;                         // Primitive: the value (integers as two's complement, floats by bit pattern)

    static Value Null() { return {}; }
    static Value Int32(int32_t v) { return Prim(PrimitiveType::Int32, uint64_t(uint32_t(v))); }
    static Value Bool(bool v) { return Prim(PrimitiveType::Boolean, v ? 1 : 0); }
    static Value Prim(PrimitiveType t, uint64_t bits) {
        Value v;
        v.kind = Kind::Primitive;
        v.type = t;
        v.bits = bits;
        return v;
    }
    static Value Ref(uint32_t index, bool inlineObject = false) {
        Value v;
        v.kind = Kind::Object;
        v.object = index;
        v.inlined = inlineObject;
        return v;
    }
    bool isNull() const { return kind == Kind::Null; }
    int64_t asSigned() const;  // Int16/Int32/Int64/SByte sign-extended
};

/// Class name, library and member list, shared by every object of that class in a document.
struct ClassLayout {
    std::string name;
    std::string library;  // display name; empty for classes of the runtime's core library
    std::vector<std::string> memberNames;
    std::vector<TypeInfo> memberTypes;  // empty when the stream gave no member types
    bool typed = true;

    bool isSystem() const { return library.empty(); }
    /// Index of the member called `member`, or -1.
    int Find(std::string_view member) const;
};

enum class ObjectKind : uint8_t { Class, Array, String };

/// Rank, lengths and element type of an array object, shared like a layout by the arrays that have it.
struct ArrayShape {
    ArrayType type = ArrayType::Single;
    TypeInfo element;
    std::vector<int32_t> lengths;      // one per rank
    std::vector<int32_t> lowerBounds;  // offset arrays only
};

/// One object of the stream. Its parts live in the document: `detail` indexes
/// Document::layouts (Class), Document::arrays (Array) or Document::texts (String), and its member
/// values or elements are Document::values[first, first + count).
struct Object {
    ObjectKind kind = ObjectKind::Class;
    uint32_t detail = 0;
    uint32_t first = 0;
    uint32_t count = 0;
};

struct Document {
    std::vector<Object> objects;
    std::vector<Value> values;
    std::vector<std::shared_ptr<const ClassLayout>> layouts;
    std::vector<std::shared_ptr<const ArrayShape>> arrays;
    std::vector<std::string> texts;  // strings, and Char and Decimal values
    Value root;                      // Null or Object

    uint32_t Add(Object object) {
        objects.push_back(object);
        return uint32_t(objects.size() - 1);
    }
    /// Reserves `count` values for `object` (sets first and count) and returns the first's index.
    uint32_t AddValues(Object& object, size_t count) {
        object.first = uint32_t(values.size());
        object.count = uint32_t(count);
        values.resize(values.size() + count);
        return object.first;
    }
    uint32_t AddLayout(std::shared_ptr<const ClassLayout> layout) {
        layouts.push_back(std::move(layout));
        return uint32_t(layouts.size() - 1);
    }
    uint32_t AddArray(ArrayShape shape) { return AddArray(std::make_shared<const ArrayShape>(std::move(shape))); }
    uint32_t AddArray(std::shared_ptr<const ArrayShape> shape) {
        arrays.push_back(std::move(shape));
        return uint32_t(arrays.size() - 1);
    }
    uint32_t AddText(std::string text) {
        texts.push_back(std::move(text));
        return uint32_t(texts.size() - 1);
    }

    /// Empties the document, keeping its storage for the next one built in it.
    void Clear() {
        objects.clear();
        values.clear();
        layouts.clear();
        arrays.clear();
        texts.clear();
        root = Value::Null();
    }

    std::span<const Value> ValuesOf(const Object& o) const { return {values.data() + o.first, o.count}; }
    std::span<Value> ValuesOf(const Object& o) { return {values.data() + o.first, o.count}; }
    const ClassLayout& LayoutOf(const Object& o) const { return *layouts[o.detail]; }
    const ArrayShape& ArrayOf(const Object& o) const { return *arrays[o.detail]; }
    const std::string& TextOf(const Object& o) const { return texts[o.detail]; }
};

// ---- reading and writing --------------------------------------------------------------------------

/// Bounds the reader keeps whatever the input claims.
struct ReadLimits {
    size_t maxObjects = 1u << 16;   // objects (classes, arrays, strings) in one stream
    size_t maxValues = 1u << 20;    // member values plus array elements in one stream
    size_t maxDepth = 64;           // nesting of in-place objects
    size_t maxLibraries = 1u << 16; // BinaryLibrary records in one stream
};

/// Reads one stream from the start of `bytes`, up to and including its MessageEnd; what follows
/// is ignored. `consumed`, when given, receives the stream's length. Throws FormatError.
Document ReadDocument(std::span<const uint8_t> bytes, const ReadLimits& limits = {}, size_t* consumed = nullptr);

/// Drops the layouts and array shapes this thread keeps from earlier reads (a later read that
/// meets the same records builds them again). Reading gives the same documents either way.
void ForgetKeptShapes();

/// Writes the document as one stream. Throws Error for a document that cannot be written
/// (a dangling object index, a value that does not match its declared type).
std::vector<uint8_t> WriteDocument(const Document& document);
/// The same stream into `out` (emptied first, its storage reused).
void WriteDocument(const Document& document, std::vector<uint8_t>& out);

}
