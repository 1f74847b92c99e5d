// The reader takes any bytes. Every count the stream claims is checked against the bytes that are
// left and against ReadLimits before anything is allocated, nesting is bounded, and references
// are resolved only after the whole stream has been read, so a cyclic graph is just a graph here
// (the typed binding refuses cycles when it walks one).
#include "engine/serial/Nrbf.h"

#include <algorithm>
#include <unordered_map>

namespace engine::serial {

FormatError::FormatError(size_t offset, const std::string& message)
    : Error("offset " + std::to_string(offset) + ": " + message), offset_(offset) {}

FormatError::FormatError(size_t offset, const std::string&, const std::string& whatText)
    : Error(whatText), offset_(offset) {}

FormatError FormatError::WithContext(const std::string& context) const {
    return FormatError(offset_, {}, context + what());
}

const char* PrimitiveName(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Boolean: return "Boolean";
        case PrimitiveType::Byte: return "Byte";
        case PrimitiveType::Char: return "Char";
        case PrimitiveType::Decimal: return "Decimal";
        case PrimitiveType::Double: return "Double";
        case PrimitiveType::Int16: return "Int16";
        case PrimitiveType::Int32: return "Int32";
        case PrimitiveType::Int64: return "Int64";
        case PrimitiveType::SByte: return "SByte";
        case PrimitiveType::Single: return "Single";
        case PrimitiveType::TimeSpan: return "TimeSpan";
        case PrimitiveType::DateTime: return "DateTime";
        case PrimitiveType::UInt16: return "UInt16";
        case PrimitiveType::UInt32: return "UInt32";
        case PrimitiveType::UInt64: return "UInt64";
        case PrimitiveType::Null: return "Null";
        case PrimitiveType::String: return "String";
    }
    return "";
}

size_t PrimitiveSize(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte: return 1;
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16: return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single: return 4;
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::Double:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime: return 8;
        default: return 0;
    }
}

bool IsStorablePrimitive(PrimitiveType type) {
    auto t = uint8_t(type);
    return t >= 1 && t <= 16 && t != 4;
}

int64_t Value::asSigned() const {
    switch (type) {
        case PrimitiveType::SByte: return int8_t(uint8_t(bits));
        case PrimitiveType::Int16: return int16_t(uint16_t(bits));
        case PrimitiveType::Int32: return int32_t(uint32_t(bits));
        default: return int64_t(bits);
    }
}

int ClassLayout::Find(std::string_view member) const {
    for (size_t i = 0; i < memberNames.size(); ++i)
        if (memberNames[i] == member) return int(i);
    return -1;
}

namespace {

const char* RecordName(uint8_t type) {
    switch (RecordType(type)) {
        case RecordType::SerializedStreamHeader: return "SerializedStreamHeader";
        case RecordType::ClassWithId: return "ClassWithId";
        case RecordType::SystemClassWithMembers: return "SystemClassWithMembers";
        case RecordType::ClassWithMembers: return "ClassWithMembers";
        case RecordType::SystemClassWithMembersAndTypes: return "SystemClassWithMembersAndTypes";
        case RecordType::ClassWithMembersAndTypes: return "ClassWithMembersAndTypes";
        case RecordType::BinaryObjectString: return "BinaryObjectString";
        case RecordType::BinaryArray: return "BinaryArray";
        case RecordType::MemberPrimitiveTyped: return "MemberPrimitiveTyped";
        case RecordType::MemberReference: return "MemberReference";
        case RecordType::ObjectNull: return "ObjectNull";
        case RecordType::MessageEnd: return "MessageEnd";
        case RecordType::BinaryLibrary: return "BinaryLibrary";
        case RecordType::ObjectNullMultiple256: return "ObjectNullMultiple256";
        case RecordType::ObjectNullMultiple: return "ObjectNullMultiple";
        case RecordType::ArraySinglePrimitive: return "ArraySinglePrimitive";
        case RecordType::ArraySingleObject: return "ArraySingleObject";
        case RecordType::ArraySingleString: return "ArraySingleString";
        case RecordType::MethodCall: return "MethodCall";
        case RecordType::MethodReturn: return "MethodReturn";
    }
    return nullptr;
}

std::string Describe(uint8_t recordType) {
    const char* name = RecordName(recordType);
    return name ? std::string(name) + " (record type " + std::to_string(recordType) + ")"
                : "byte " + std::to_string(recordType) + ", which is no record type";
}

bool IsObjectRecord(uint8_t t) {
    switch (RecordType(t)) {
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes:
        case RecordType::BinaryObjectString:
        case RecordType::BinaryArray:
        case RecordType::ArraySinglePrimitive:
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString: return true;
        default: return false;
    }
}

class Reader {
public:
    Reader(std::span<const uint8_t> in, const ReadLimits& limits) : in_(in), limits_(limits) {}

    Document Read(size_t* consumed) {
        // Most records take a dozen bytes or more; growing past this guess is fine, only rarer.
        size_t guess = std::min(in_.size() / 12 + 4, limits_.maxObjects);
        doc_.objects.reserve(guess);
        doc_.values.reserve(std::min(in_.size() / 4 + 4, limits_.maxValues));
        ids_.reserve(guess);
        fixups_.reserve(guess / 2);
        ReadHeader();
        bool topLevelNull = false;
        for (;;) {
            size_t at = pos_;
            uint8_t rt = U8("a record");
            if (rt == uint8_t(RecordType::MessageEnd)) break;
            if (rt == uint8_t(RecordType::BinaryLibrary)) {
                ReadLibrary(at);
            } else if (rt == uint8_t(RecordType::ObjectNull)) {
                topLevelNull = true;
            } else if (IsObjectRecord(rt)) {
                ReadObjectRecord(rt, at);
            } else {
                Fail(at, "expected a record or MessageEnd, found " + Describe(rt) +
                             (rt == 21 || rt == 22 ? ", which object streams do not use" : ""));
            }
        }
        Resolve();
        if (const Id* root = FindId(rootId_)) {
            doc_.root = Value::Ref(root->index);
        } else if (topLevelNull) {
            doc_.root = Value::Null();
        } else {
            Fail(1, "the header names root object " + std::to_string(rootId_) + ", which the stream never defines");
        }
        if (consumed) *consumed = pos_;
        return std::move(doc_);
    }

private:
    struct Fixup {
        uint32_t value;  // index in Document::values
        int32_t id;
        size_t offset;
    };

    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    ReadLimits limits_;
    Document doc_;
    int32_t rootId_ = 0;
    struct Id {
        int32_t id;
        uint32_t index;
        size_t offset;
    };
    std::vector<Id> ids_;  // in stream order until Resolve sorts them
    std::unordered_map<int32_t, std::string> libraries_;
    std::unordered_map<int32_t, uint32_t> layouts_;  // object id of a full class record -> its layout's index
    std::vector<Fixup> fixups_;
    size_t values_ = 0;
    size_t depth_ = 0;

    [[noreturn]] void Fail(size_t at, const std::string& message) { throw FormatError(at, message); }

    size_t Left() const { return in_.size() - pos_; }

    void Need(size_t n, const char* what) {
        if (Left() < n) Short(n, what);
    }
    [[noreturn]] void Short(size_t n, std::string_view what) {
        Fail(pos_, "expected " + std::string(what) + " (" + std::to_string(n) + " bytes), but the stream ends after " +
                       std::to_string(Left()) + " bytes");
    }

    uint8_t U8(const char* what) {
        Need(1, what);
        return in_[pos_++];
    }

    uint64_t Raw(size_t n, const char* what) {
        Need(n, what);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint64_t(in_[pos_ + i]) << (8 * i);
        pos_ += n;
        return v;
    }

    int32_t I32(const char* what) { return int32_t(uint32_t(Raw(4, what))); }

    int32_t Count(const char* what, size_t bytesEach) {
        size_t at = pos_;
        int32_t n = I32(what);
        if (n < 0) Fail(at, std::string(what) + " is " + std::to_string(n) + ", expected 0 or more");
        if (bytesEach && size_t(n) > Left() / bytesEach)
            Fail(at, std::string(what) + " is " + std::to_string(n) + ", more than the " + std::to_string(Left()) +
                         " bytes left in the stream can hold");
        return n;
    }

    std::string Text(const char* what) {
        size_t at = pos_;
        uint32_t length = 0;
        for (int i = 0;; ++i) {
            if (Left() < 1) Short(1, "the length of " + std::string(what));
            uint8_t b = in_[pos_++];
            if (i == 4 && b > 0x07) Fail(at, "the length of " + std::string(what) + " does not fit in 31 bits");
            length |= uint32_t(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) break;
        }
        Need(length, what);
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), length);
        pos_ += length;
        return s;
    }

    PrimitiveType Primitive(const char* what) {
        size_t at = pos_;
        auto p = PrimitiveType(U8(what));
        if (!IsStorablePrimitive(p))
            Fail(at, "expected " + std::string(what) + " (a primitive type from 1 to 16), found " + std::to_string(int(p)));
        return p;
    }

    void CountValues(size_t n, size_t at) {
        if (n > limits_.maxValues - values_)
            Fail(at, "the stream holds more than " + std::to_string(limits_.maxValues) + " values");
        values_ += n;
    }

    void ReadHeader() {
        uint8_t rt = U8("the stream header");
        if (rt != 0) Fail(0, "expected the stream header (record type 0), found " + Describe(rt));
        rootId_ = I32("the root id");
        I32("the header id");
        size_t at = pos_;
        int32_t major = I32("the major version");
        int32_t minor = I32("the minor version");
        if (major != 1 || minor != 0)
            Fail(at, "expected format version 1.0, found " + std::to_string(major) + "." + std::to_string(minor));
    }

    void ReadLibrary(size_t at) {
        int32_t id = I32("a library id");
        std::string name = Text("a library name");
        if (!libraries_.emplace(id, std::move(name)).second)
            Fail(at, "library id " + std::to_string(id) + " is defined twice");
    }

    const std::string& Library(int32_t id, size_t at) {
        auto it = libraries_.find(id);
        if (it == libraries_.end())
            Fail(at, "library id " + std::to_string(id) + " is used before any BinaryLibrary record defines it");
        return it->second;
    }

    // Adds an empty object for `id` and returns its index.
    uint32_t Define(int32_t id, size_t at) {
        if (doc_.objects.size() >= limits_.maxObjects)
            Fail(at, "the stream holds more than " + std::to_string(limits_.maxObjects) + " objects");
        uint32_t index = uint32_t(doc_.objects.size());
        ids_.push_back({id, index, at});
        doc_.objects.emplace_back();
        return index;
    }
    uint32_t DefineArray(int32_t id, ArrayShape shape, size_t at) {
        uint32_t index = Define(id, at);
        doc_.objects[index].kind = ObjectKind::Array;
        doc_.objects[index].detail = doc_.AddArray(std::move(shape));
        return index;
    }
    uint32_t Define(int32_t id, Object object, size_t at) {
        uint32_t index = Define(id, at);
        doc_.objects[index] = object;
        return index;
    }

    TypeInfo AdditionalInfo(BinaryType binary) {
        TypeInfo t = TypeInfo::Of(binary);
        switch (binary) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray: t.primitive = Primitive("the member's primitive type"); break;
            case BinaryType::SystemClass: t.className = Text("a system class name"); break;
            case BinaryType::Class: {
                t.className = Text("a class name");
                size_t at = pos_;
                t.library = Library(I32("the class's library id"), at);
                break;
            }
            default: break;
        }
        return t;
    }

    BinaryType Binary(const char* what) {
        size_t at = pos_;
        uint8_t b = U8(what);
        if (b > 7) Fail(at, "expected " + std::string(what) + " (0 to 7), found " + std::to_string(b));
        return BinaryType(b);
    }

    // Reads one object record whose type byte (at `at`) has been read; returns its index.
    uint32_t ReadObjectRecord(uint8_t rt, size_t at) {
        if (++depth_ > limits_.maxDepth)
            Fail(at, "objects are nested more than " + std::to_string(limits_.maxDepth) + " deep");
        uint32_t index = 0;
        switch (RecordType(rt)) {
            case RecordType::ClassWithId: {
                int32_t id = I32("an object id");
                size_t metaAt = pos_;
                int32_t meta = I32("a metadata id");
                auto it = layouts_.find(meta);
                if (it == layouts_.end())
                    Fail(metaAt, "ClassWithId takes its members from object " + std::to_string(meta) +
                                     ", but no class record with that id came before");
                index = ReadClass(id, it->second, at);
                break;
            }
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes: {
                auto type = RecordType(rt);
                bool typed = type == RecordType::SystemClassWithMembersAndTypes || type == RecordType::ClassWithMembersAndTypes;
                bool system = type == RecordType::SystemClassWithMembers || type == RecordType::SystemClassWithMembersAndTypes;
                auto layout = std::make_shared<ClassLayout>();
                int32_t id = I32("an object id");
                layout->name = Text("a class name");
                int32_t count = Count("the member count", 1);
                layout->memberNames.reserve(size_t(count));
                for (int32_t i = 0; i < count; ++i) layout->memberNames.push_back(Text("a member name"));
                layout->typed = typed;
                if (typed) {
                    // The binary types come first, one byte each, then the extra info of each in turn.
                    Need(size_t(count), "the members' binary types");
                    size_t typesAt = pos_;
                    for (int32_t i = 0; i < count; ++i) Binary("a member's binary type");
                    layout->memberTypes.reserve(size_t(count));
                    for (int32_t i = 0; i < count; ++i) {
                        BinaryType binary = BinaryType(in_[typesAt + size_t(i)]);
                        layout->memberTypes.push_back(AdditionalInfo(binary));
                    }
                }
                if (!system) {
                    size_t libAt = pos_;
                    layout->library = Library(I32("the class's library id"), libAt);
                }
                uint32_t layoutIndex = doc_.AddLayout(std::move(layout));
                layouts_[id] = layoutIndex;
                index = ReadClass(id, layoutIndex, at);
                break;
            }
            case RecordType::BinaryObjectString: {
                Object s;
                s.kind = ObjectKind::String;
                int32_t id = I32("an object id");
                s.detail = doc_.AddText(Text("a string"));
                index = Define(id, s, at);
                break;
            }
            case RecordType::ArraySinglePrimitive: {
                int32_t id = I32("an object id");
                size_t lengthAt = pos_;
                int32_t length = Count("the array length", 0);
                PrimitiveType p = Primitive("the array's primitive type");
                size_t each = PrimitiveSize(p);
                if (size_t(length) > Left() / (each ? each : 1))
                    Fail(lengthAt, "the array length is " + std::to_string(length) + ", more than the " +
                                       std::to_string(Left()) + " bytes left in the stream can hold");
                index = DefineArray(id, {ArrayType::Single, TypeInfo::Primitive(p), {length}, {}}, at);
                ReadElements(index, size_t(length), lengthAt);
                break;
            }
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString: {
                int32_t id = I32("an object id");
                size_t lengthAt = pos_;
                int32_t length = Count("the array length", 0);
                BinaryType element = RecordType(rt) == RecordType::ArraySingleObject ? BinaryType::Object : BinaryType::String;
                index = DefineArray(id, {ArrayType::Single, TypeInfo::Of(element), {length}, {}}, at);
                ReadElements(index, size_t(length), lengthAt);
                break;
            }
            case RecordType::BinaryArray: {
                int32_t id = I32("an object id");
                size_t typeAt = pos_;
                uint8_t arrayType = U8("the array type");
                if (arrayType > 5) Fail(typeAt, "expected an array type from 0 to 5, found " + std::to_string(arrayType));
                size_t rankAt = pos_;
                int32_t rank = I32("the array rank");
                if (rank < 1 || rank > 32) Fail(rankAt, "the array rank is " + std::to_string(rank) + ", expected 1 to 32");
                ArrayShape a;
                a.type = ArrayType(arrayType);
                size_t total = 1;
                for (int32_t r = 0; r < rank; ++r) {
                    size_t lengthAt = pos_;
                    int32_t length = Count("an array length", 0);
                    a.lengths.push_back(length);
                    if (length != 0 && total > limits_.maxValues / size_t(length))
                        Fail(lengthAt, "the array holds more than " + std::to_string(limits_.maxValues) + " elements");
                    total *= size_t(length);
                }
                if (arrayType >= 3)
                    for (int32_t r = 0; r < rank; ++r) a.lowerBounds.push_back(I32("an array lower bound"));
                a.element = AdditionalInfo(Binary("the element's binary type"));
                if (a.element.binary == BinaryType::Primitive) {
                    size_t each = PrimitiveSize(a.element.primitive);
                    if (total > Left() / (each ? each : 1))
                        Fail(rankAt, "the array holds " + std::to_string(total) + " elements, more than the " +
                                         std::to_string(Left()) + " bytes left in the stream can hold");
                }
                index = DefineArray(id, std::move(a), at);
                ReadElements(index, total, rankAt);
                break;
            }
            default: Fail(at, "expected an object record, found " + Describe(rt));
        }
        --depth_;
        return index;
    }

    uint32_t ReadClass(int32_t id, uint32_t layoutIndex, size_t at) {
        // The layout itself stays put while nested records add more: the document holds each by pointer.
        const ClassLayout* layout = doc_.layouts[layoutIndex].get();
        size_t count = layout->memberNames.size();
        CountValues(count, at);
        uint32_t index = Define(id, at);
        Object& c = doc_.objects[index];
        c.kind = ObjectKind::Class;
        c.detail = layoutIndex;
        uint32_t first = doc_.AddValues(c, count);  // c is not touched after this: nested reads may move it
        for (size_t i = 0; i < count; ++i) {
            Value v = layout->typed && layout->memberTypes[i].binary == BinaryType::Primitive
                          ? ReadPrimitive(layout->memberTypes[i].primitive)
                          : ReadRecordValue(uint32_t(first + i), nullptr);
            doc_.values[first + i] = v;
        }
        return index;
    }

    void ReadElements(uint32_t index, size_t total, size_t at) {
        CountValues(total, at);
        uint32_t first = doc_.AddValues(doc_.objects[index], total);
        const TypeInfo& element = doc_.ArrayOf(doc_.objects[index]).element;  // read before nested arrays move it
        if (element.binary == BinaryType::Primitive) {
            PrimitiveType p = element.primitive;
            for (size_t i = 0; i < total; ++i) {
                Value v = ReadPrimitive(p);
                doc_.values[first + i] = v;
            }
        } else {
            for (size_t i = 0; i < total;) {
                size_t nulls = 0;
                size_t valueAt = pos_;
                Value v = ReadRecordValue(uint32_t(first + i), &nulls);
                doc_.values[first + i] = v;
                if (nulls) {
                    if (nulls > total - i)
                        Fail(valueAt, std::to_string(nulls) + " nulls run past the array's end (" +
                                          std::to_string(total - i) + " elements left)");
                    i += nulls;
                } else {
                    ++i;
                }
            }
        }
    }

    Value ReadPrimitive(PrimitiveType p) {
        switch (p) {
            case PrimitiveType::Char: {
                size_t at = pos_;
                uint8_t first = U8("a Char value");
                size_t extra = first < 0x80 ? 0 : (first >> 5) == 0x6 ? 1 : (first >> 4) == 0xe ? 2 : (first >> 3) == 0x1e ? 3 : 9;
                if (extra == 9) Fail(at, "expected a UTF-8 character, found byte " + std::to_string(first));
                Need(extra, "a Char value");
                std::string text(reinterpret_cast<const char*>(in_.data() + at), extra + 1);
                pos_ += extra;
                return Text(p, std::move(text));
            }
            case PrimitiveType::Decimal: return Text(p, Text("a Decimal value"));
            default: {
                size_t n = PrimitiveSize(p);
                if (Left() < n) Short(n, std::string("a ") + PrimitiveName(p) + " value");
                uint64_t v = 0;
                for (size_t i = 0; i < n; ++i) v |= uint64_t(in_[pos_ + i]) << (8 * i);
                pos_ += n;
                if (p == PrimitiveType::Boolean) v = v != 0;
                return Value::Prim(p, v);
            }
        }
    }

    Value Text(PrimitiveType p, std::string text) {
        Value v = Value::Prim(p, 0);
        v.object = uint32_t(doc_.texts.size());
        doc_.texts.push_back(std::move(text));
        return v;
    }

    // A value given as a record: null, reference, boxed primitive or an object written in place.
    // In arrays (`nulls` given) a run of nulls may stand for several elements.
    Value ReadRecordValue(uint32_t slot, size_t* nulls) {
        size_t at = pos_;
        uint8_t rt = U8("a value record");
        while (rt == uint8_t(RecordType::BinaryLibrary)) {
            ReadLibrary(at);
            at = pos_;
            rt = U8("a value record");
        }
        switch (RecordType(rt)) {
            case RecordType::ObjectNull: return Value::Null();
            case RecordType::ObjectNullMultiple256:
            case RecordType::ObjectNullMultiple: {
                if (!nulls) Fail(at, Describe(rt) + " may only stand in an array");
                size_t countAt = pos_;
                int32_t n = rt == uint8_t(RecordType::ObjectNullMultiple256) ? U8("a null count") : I32("a null count");
                if (n < 1) Fail(countAt, "the null count is " + std::to_string(n) + ", expected 1 or more");
                *nulls = size_t(n);
                return Value::Null();
            }
            case RecordType::MemberReference: {
                int32_t id = I32("a referenced object id");
                fixups_.push_back({slot, id, at});
                return Value::Ref(0);
            }
            case RecordType::MemberPrimitiveTyped: return ReadPrimitive(Primitive("the value's primitive type"));
            default:
                if (IsObjectRecord(rt)) return Value::Ref(ReadObjectRecord(rt, at), true);
                Fail(at, "expected a value record (null, reference, primitive or object), found " + Describe(rt));
        }
    }

    const Id* FindId(int32_t id) const {
        auto it = std::lower_bound(ids_.begin(), ids_.end(), id, [](const Id& e, int32_t v) { return e.id < v; });
        return it != ids_.end() && it->id == id ? &*it : nullptr;
    }

    void Resolve() {
        std::sort(ids_.begin(), ids_.end(), [](const Id& a, const Id& b) { return a.id != b.id ? a.id < b.id : a.offset < b.offset; });
        for (size_t i = 1; i < ids_.size(); ++i)
            if (ids_[i].id == ids_[i - 1].id) Fail(ids_[i].offset, "object id " + std::to_string(ids_[i].id) + " is defined twice");
        for (auto& f : fixups_) {
            const Id* target = FindId(f.id);
            if (!target) Fail(f.offset, "reference to object " + std::to_string(f.id) + ", which the stream never defines");
            doc_.values[f.value].object = target->index;
        }
    }
};

}

Document ReadDocument(std::span<const uint8_t> bytes, const ReadLimits& limits, size_t* consumed) {
    return Reader(bytes, limits).Read(consumed);
}

}
