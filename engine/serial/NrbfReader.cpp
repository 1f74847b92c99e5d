// The reader takes any bytes. Every count the stream claims is checked against the bytes that are
// left and against ReadLimits before anything is allocated, nesting is bounded, and references
// are resolved only after the whole stream has been read, so a cyclic graph is just a graph here
// (the typed binding refuses cycles when it walks one).
//
// It is also quick on the small streams the game reads again and again: names are views into the
// input until a layout needs them, layouts and array shapes of records it has seen before come
// from a small cache per thread, ids live in small tables, and error texts are only put together
// when a read fails.
#include "engine/serial/Nrbf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstring>
#include <map>
#include <string_view>
#include <type_traits>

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

template <size_t N> uint64_t LoadLittleEndian(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::conditional_t<N == 1, uint8_t, std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>> v;
        std::memcpy(&v, p, N);
        return v;
    } else {
        uint64_t v = 0;
        for (size_t i = 0; i < N; ++i) v |= uint64_t(p[i]) << (8 * i);
        return v;
    }
}

// Ids of one stream (libraries, class records) to what they stand for. The few ids a stream
// usually holds stay in place without allocating; past that a tree keeps every lookup
// logarithmic, whatever ids the stream claims.
template <class V> class IdTable {
public:
    const V* Find(int32_t id) const {
        if (!spill_.empty()) {
            auto it = spill_.find(id);
            return it == spill_.end() ? nullptr : &it->second;
        }
        for (size_t i = 0; i < count_; ++i)
            if (small_[i].first == id) return &small_[i].second;
        return nullptr;
    }
    /// Adds `id`; false (and nothing changes) when it is there already.
    bool Insert(int32_t id, V value) {
        if (Find(id)) return false;
        Put(id, value);
        return true;
    }
    void Assign(int32_t id, V value) {
        if (const V* v = Find(id)) *const_cast<V*>(v) = value;
        else Put(id, value);
    }
    size_t size() const { return spill_.empty() ? count_ : spill_.size(); }

private:
    static constexpr size_t kInPlace = 8;
    std::array<std::pair<int32_t, V>, kInPlace> small_{};
    size_t count_ = 0;
    std::map<int32_t, V> spill_;

    void Put(int32_t id, V value) {
        if (spill_.empty() && count_ < kInPlace) {
            small_[count_++] = {id, value};
            return;
        }
        if (spill_.empty())
            for (size_t i = 0; i < count_; ++i) spill_.insert(small_[i]);
        spill_.emplace(id, value);
    }
};

// Every load of a preference file describes the same few classes and arrays again. Layouts and
// array shapes are immutable and shared, so a small cache per thread keeps the ones built from
// recent records, each with the record's bytes and the names of the libraries it refers to. A
// record whose bytes are the same as a kept one's, and whose library ids name the same libraries
// in its own stream, passes every check that one passed: it gets the kept shape without being
// read again. Only small records are kept, in a fixed number of entries.
struct LibraryRef {
    size_t at;  // where the library id stands in the stream
    std::string_view name;
};

template <class Shape> class ShapeCache {
public:
    static constexpr size_t kEntries = 16;
    static constexpr size_t kMaxBytes = 1024;
    static constexpr size_t kMaxLibraries = 8;  // a record that names more is not kept

    struct Hit {
        std::shared_ptr<const Shape> shape;
        size_t length = 0;  // of the record's bytes
    };

    /// The kept shape whose record `rest` starts with, if any. `nameOf(id)` gives the name of the
    /// current stream's library `id`, or null when it has none.
    template <class NameOf>
    Hit Find(uint8_t recordType, size_t maxValues, std::span<const uint8_t> rest, NameOf&& nameOf) const {
        if (rest.empty()) return {};
        for (const Entry& e : entries_) {
            if (!e.shape || e.recordType != recordType || e.maxValues != maxValues || e.bytes.size() > rest.size() ||
                uint8_t(e.bytes[0]) != rest[0] || std::memcmp(e.bytes.data(), rest.data(), e.bytes.size()) != 0)
                continue;
            bool sameLibraries = true;
            for (const auto& [offset, name] : e.libraries) {
                auto id = int32_t(uint32_t(LoadLittleEndian<4>(rest.data() + offset)));
                const std::string_view* current = nameOf(id);
                if (!current || *current != name) {
                    sameLibraries = false;
                    break;
                }
            }
            if (sameLibraries) return {e.shape, e.bytes.size()};
        }
        return {};
    }

    /// Keeps `shape`, read from stream[start, start + bytes.size()) with the library ids at `refs`.
    void Add(uint8_t recordType, size_t maxValues, std::span<const uint8_t> bytes, size_t start,
             std::span<const LibraryRef> refs, std::shared_ptr<const Shape> shape) {
        if (bytes.empty() || bytes.size() > kMaxBytes || refs.size() > kMaxLibraries) return;
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % kEntries;
        e.recordType = recordType;
        e.maxValues = maxValues;
        e.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        e.libraries.resize(refs.size());
        for (size_t i = 0; i < refs.size(); ++i) {
            e.libraries[i].first = uint32_t(refs[i].at - start);
            e.libraries[i].second.assign(refs[i].name);
        }
        e.shape = std::move(shape);
    }

private:
    struct Entry {
        uint8_t recordType = 0;
        size_t maxValues = 0;  // the limit the record was checked against
        std::string bytes;
        std::vector<std::pair<uint32_t, std::string>> libraries;  // offset of a library id in `bytes`, and its name
        std::shared_ptr<const Shape> shape;
    };
    std::array<Entry, kEntries> entries_;
    size_t next_ = 0;
};

// An object id the stream defines, and a reference waiting for the object it names.
struct Id {
    int32_t id;
    uint32_t index;
    size_t offset;
};
struct Fixup {
    uint32_t value;  // index in Document::values
    int32_t id;
    size_t offset;
};

struct ThreadCaches {
    ShapeCache<ClassLayout> layouts;
    ShapeCache<ArrayShape> arrays;
    std::vector<LibraryRef> libraryRefs;  // those of the record being read, for the cache
    // The reader's own lists, kept between reads unless they grew large.
    static constexpr size_t kKeptEntries = 4096;
    std::vector<Id> ids;
    std::vector<Fixup> fixups;
    bool listsInUse = false;

    static ThreadCaches& Get() {
        thread_local ThreadCaches caches;
        return caches;
    }
};


// Error texts are put together only when a read fails: the reader passes the parts (texts,
// numbers, a record type) to one out-of-line function, which keeps the paths that succeed small.
struct RecordTypeText {
    uint8_t type;
};

inline void AppendPart(std::string& s, const char* part) { s += part; }
inline void AppendPart(std::string& s, RecordTypeText part) { s += Describe(part.type); }
template <std::integral I> void AppendPart(std::string& s, I part) {
    if constexpr (sizeof(I) == 1) s += std::to_string(int(part));
    else s += std::to_string(part);
}

template <class... Parts> [[noreturn, gnu::cold, gnu::noinline]] void FailAt(size_t at, const Parts&... parts) {
    std::string message;
    (AppendPart(message, parts), ...);
    throw FormatError(at, message);
}

// Byte sizes of the fixed-size primitives, by primitive type; 0 for Char, Decimal and the types
// that no member or element may have.
constexpr std::array<uint8_t, 19> kFixedSize = {0, 1, 1, 0, 0, 0, 8, 2, 4, 8, 1, 4, 8, 8, 2, 4, 8, 0, 0};

// A layout of the document, and when every member is a fixed-size primitive the bytes its values
// take (0 otherwise): such an object's values are read in one go.
struct LayoutRef {
    uint32_t index = 0;
    uint32_t flatBytes = 0;
};

class Reader {
public:
    Reader(std::span<const uint8_t> in, const ReadLimits& limits)
        : in_(in),
          limits_(limits),
          caches_(ThreadCaches::Get()),
          borrowed_(!caches_.listsInUse),
          ids_(borrowed_ ? caches_.ids : ownIds_),
          fixups_(borrowed_ ? caches_.fixups : ownFixups_) {
        caches_.listsInUse = true;
        ids_.clear();
        fixups_.clear();
    }
    ~Reader() {
        if (!borrowed_) return;
        if (ids_.capacity() > ThreadCaches::kKeptEntries) std::vector<Id>().swap(ids_);
        if (fixups_.capacity() > ThreadCaches::kKeptEntries) std::vector<Fixup>().swap(fixups_);
        caches_.listsInUse = false;
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Document Read(size_t* consumed) {
        // A guess from the stream's size (a preference file's objects take some 50 bytes each, its
        // values some 18); growing past it is fine, only rarer. Small guesses keep a small stream's
        // blocks small, which the allocator serves fastest.
        size_t objects = std::min(in_.size() / 32 + 4, limits_.maxObjects);
        doc_.objects.reserve(objects);
        doc_.values.reserve(std::min(in_.size() / 16 + 4, limits_.maxValues));
        ids_.reserve(objects);
        fixups_.reserve(std::min(in_.size() / 64 + 4, limits_.maxValues));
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
                FailAt(at, "expected a record or MessageEnd, found ", RecordTypeText{rt},
                       rt == 21 || rt == 22 ? ", which object streams do not use" : "");
            }
        }
        Resolve();
        if (const Id* root = FindId(rootId_)) {
            doc_.root = Value::Ref(root->index);
        } else if (topLevelNull) {
            doc_.root = Value::Null();
        } else {
            FailAt(1, "the header names root object ", rootId_, ", which the stream never defines");
        }
        if (consumed) *consumed = pos_;
        return std::move(doc_);
    }

private:
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    ReadLimits limits_;
    ThreadCaches& caches_;
    bool borrowed_;  // ids_ and fixups_ are the thread's lists
    std::vector<Id> ownIds_;
    std::vector<Fixup> ownFixups_;
    std::vector<Id>& ids_;  // in stream order until Resolve sorts them
    std::vector<Fixup>& fixups_;
    Document doc_;
    int32_t rootId_ = 0;
    IdTable<std::string_view> libraries_;  // names point into the input
    IdTable<LayoutRef> layouts_;           // object id of a full class record -> its layout
    size_t values_ = 0;
    size_t depth_ = 0;

    size_t Left() const { return in_.size() - pos_; }

    void Need(size_t n, const char* what) {
        if (Left() < n) Short(n, what);
    }
    [[noreturn, gnu::cold, gnu::noinline]] void Short(size_t n, const char* what, const char* prefix = "") {
        FailAt(pos_, "expected ", prefix, what, " (", n, " bytes), but the stream ends after ", Left(), " bytes");
    }

    uint8_t U8(const char* what) {
        Need(1, what);
        return in_[pos_++];
    }

    int32_t I32(const char* what) {
        Need(4, what);
        auto v = uint32_t(LoadLittleEndian<4>(in_.data() + pos_));
        pos_ += 4;
        return int32_t(v);
    }

    int32_t Count(const char* what, size_t bytesEach) {
        size_t at = pos_;
        int32_t n = I32(what);
        if (n < 0) FailAt(at, what, " is ", n, ", expected 0 or more");
        if (bytesEach && size_t(n) > Left() / bytesEach)
            FailAt(at, what, " is ", n, ", more than the ", Left(), " bytes left in the stream can hold");
        return n;
    }

    // A length-prefixed text, as a view into the input. Names are short: one length byte.
    std::string_view Text(const char* what) {
        uint32_t length = 0;
        if (Left() >= 1 && in_[pos_] < 0x80) length = in_[pos_++];
        else length = LongLength(what);
        Need(length, what);
        std::string_view s(reinterpret_cast<const char*>(in_.data() + pos_), length);
        pos_ += length;
        return s;
    }
    uint32_t LongLength(const char* what) {
        size_t at = pos_;
        uint32_t length = 0;
        for (int i = 0;; ++i) {
            if (Left() < 1) Short(1, what, "the length of ");
            uint8_t b = in_[pos_++];
            if (i == 4 && b > 0x07) FailAt(at, "the length of ", what, " does not fit in 31 bits");
            length |= uint32_t(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) return length;
        }
    }

    PrimitiveType Primitive(const char* what) {
        size_t at = pos_;
        auto p = PrimitiveType(U8(what));
        if (!IsStorablePrimitive(p)) FailAt(at, "expected ", what, " (a primitive type from 1 to 16), found ", uint8_t(p));
        return p;
    }

    void CountValues(size_t n, size_t at) {
        if (n > limits_.maxValues - values_) FailAt(at, "the stream holds more than ", limits_.maxValues, " values");
        values_ += n;
    }

    void ReadHeader() {
        uint8_t rt = U8("the stream header");
        if (rt != 0) FailAt(0, "expected the stream header (record type 0), found ", RecordTypeText{rt});
        rootId_ = I32("the root id");
        I32("the header id");
        size_t at = pos_;
        int32_t major = I32("the major version");
        int32_t minor = I32("the minor version");
        if (major != 1 || minor != 0) FailAt(at, "expected format version 1.0, found ", major, ".", minor);
    }

    void ReadLibrary(size_t at) {
        int32_t id = I32("a library id");
        std::string_view name = Text("a library name");
        if (!libraries_.Insert(id, name)) FailAt(at, "library id ", id, " is defined twice");
        if (libraries_.size() > limits_.maxLibraries)
            FailAt(at, "the stream defines more than ", limits_.maxLibraries, " libraries");
    }

    std::string_view Library(int32_t id, size_t at) {
        const std::string_view* name = libraries_.Find(id);
        if (!name) FailAt(at, "library id ", id, " is used before any BinaryLibrary record defines it");
        return *name;
    }

    // Adds `object` for `id` and returns its index.
    [[gnu::always_inline]] uint32_t Define(int32_t id, Object object, size_t at) {
        if (doc_.objects.size() >= limits_.maxObjects)
            FailAt(at, "the stream holds more than ", limits_.maxObjects, " objects");
        auto index = uint32_t(doc_.objects.size());
        ids_.push_back({id, index, at});
        doc_.objects.push_back(object);
        return index;
    }
    uint32_t DefineArray(int32_t id, std::shared_ptr<const ArrayShape> shape, size_t at) {
        if (doc_.arrays.capacity() == 0) doc_.arrays.reserve(4);
        Object a;
        a.kind = ObjectKind::Array;
        a.detail = doc_.AddArray(std::move(shape));
        return Define(id, a, at);
    }

    BinaryType Binary(const char* what) {
        size_t at = pos_;
        uint8_t b = U8(what);
        if (b > 7) FailAt(at, "expected ", what, " (0 to 7), found ", b);
        return BinaryType(b);
    }

    // Notes for the cache that the library id just read, at pos_ - 4, names `name`. A record
    // that refers to more libraries than the cache keeps is not kept, so the list stops there.
    void KeyLibrary(std::string_view name) {
        if (caches_.libraryRefs.size() <= ShapeCache<ClassLayout>::kMaxLibraries) caches_.libraryRefs.push_back({pos_ - 4, name});
    }

    const std::string_view* LibraryName(int32_t id) const { return libraries_.Find(id); }

    // The additional info of a member or element type. With `out` the type is filled in; without
    // it the bytes are only checked and skipped.
    void AdditionalInfo(BinaryType binary, TypeInfo* out) {
        switch (binary) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray: {
                PrimitiveType p = Primitive("the member's primitive type");
                if (out) out->primitive = p;
                break;
            }
            case BinaryType::SystemClass: {
                std::string_view name = Text("a system class name");
                if (out) out->className = name;
                break;
            }
            case BinaryType::Class: {
                std::string_view name = Text("a class name");
                size_t at = pos_;
                std::string_view library = Library(I32("the class's library id"), at);
                if (out) {
                    out->className = name;
                    out->library = library;
                } else {
                    KeyLibrary(library);
                }
                break;
            }
            default: break;
        }
    }

    // A class record's name, members and library, from the class name on. With `out` the layout
    // is filled in; without it the bytes are only checked and skipped, and the libraries they
    // refer to are noted for the cache.
    void LayoutFields(bool typed, bool system, ClassLayout* out) {
        std::string_view name = Text("a class name");
        int32_t count = Count("the member count", 1);
        if (out) {
            out->name = name;
            out->typed = typed;
            out->memberNames.reserve(size_t(count));
        }
        for (int32_t i = 0; i < count; ++i) {
            std::string_view member = Text("a member name");
            if (out) out->memberNames.emplace_back(member);
        }
        if (typed) {
            // The binary types come first, one byte each, then the extra info of each in turn.
            Need(size_t(count), "the members' binary types");
            size_t typesAt = pos_;
            for (int32_t i = 0; i < count; ++i) Binary("a member's binary type");
            if (out) out->memberTypes.reserve(size_t(count));
            for (int32_t i = 0; i < count; ++i) {
                auto binary = BinaryType(in_[typesAt + size_t(i)]);
                if (out) {
                    out->memberTypes.push_back(TypeInfo::Of(binary));
                    AdditionalInfo(binary, &out->memberTypes.back());
                } else {
                    AdditionalInfo(binary, nullptr);
                }
            }
        }
        if (!system) {
            size_t libAt = pos_;
            std::string_view library = Library(I32("the class's library id"), libAt);
            if (out) out->library = library;
            else KeyLibrary(library);
        }
    }

    // The layout of a full class record whose object id has been read: a kept one when the record
    // is one the cache knows, otherwise one built from the record once it has been checked.
    std::shared_ptr<const ClassLayout> ReadLayout(uint8_t rt, bool typed, bool system) {
        size_t start = pos_;
        auto nameOf = [this](int32_t id) { return LibraryName(id); };
        if (auto kept = caches_.layouts.Find(rt, limits_.maxValues, in_.subspan(start), nameOf); kept.shape) {
            pos_ += kept.length;
            return kept.shape;
        }
        caches_.libraryRefs.clear();
        LayoutFields(typed, system, nullptr);
        size_t end = pos_;
        pos_ = start;
        auto layout = std::make_shared<ClassLayout>();
        LayoutFields(typed, system, layout.get());
        pos_ = end;  // the same bytes again, already checked
        caches_.layouts.Add(rt, limits_.maxValues, in_.subspan(start, end - start), start, caches_.libraryRefs, layout);
        return layout;
    }

    // The shape of an array record whose fields start at `start`: a kept one when the cache knows
    // the record (pos_ then stands after it), otherwise null.
    std::shared_ptr<const ArrayShape> KeptShape(uint8_t rt, size_t start) {
        auto nameOf = [this](int32_t id) { return LibraryName(id); };
        auto kept = caches_.arrays.Find(rt, limits_.maxValues, in_.subspan(start), nameOf);
        if (kept.shape) pos_ = start + kept.length;
        return kept.shape;
    }
    void KeepShape(uint8_t rt, size_t start, const std::shared_ptr<const ArrayShape>& shape) {
        caches_.arrays.Add(rt, limits_.maxValues, in_.subspan(start, pos_ - start), start, caches_.libraryRefs, shape);
    }

    // Reads one object record whose type byte (at `at`) has been read; returns its index.
    uint32_t ReadObjectRecord(uint8_t rt, size_t at) {
        if (++depth_ > limits_.maxDepth) FailAt(at, "objects are nested more than ", limits_.maxDepth, " deep");
        uint32_t index = 0;
        switch (RecordType(rt)) {
            case RecordType::ClassWithId: index = ReadClassWithId(at); break;
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes: index = ReadFullClass(rt, at); break;
            case RecordType::BinaryObjectString: index = ReadString(at); break;
            case RecordType::ArraySinglePrimitive: index = ReadPrimitiveArray(at); break;
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString: index = ReadSingleArray(rt, at); break;
            case RecordType::BinaryArray: index = ReadBinaryArray(at); break;
            default: FailAt(at, "expected an object record, found ", RecordTypeText{rt});
        }
        --depth_;
        return index;
    }

    uint32_t ReadClassWithId(size_t at) {
        int32_t id = I32("an object id");
        size_t metaAt = pos_;
        int32_t meta = I32("a metadata id");
        const LayoutRef* layout = layouts_.Find(meta);
        if (!layout)
            FailAt(metaAt, "ClassWithId takes its members from object ", meta, ", but no class record with that id came before");
        return ReadClass(id, *layout, at);
    }

    [[gnu::noinline]] uint32_t ReadFullClass(uint8_t rt, size_t at) {
        auto type = RecordType(rt);
        bool typed = type == RecordType::SystemClassWithMembersAndTypes || type == RecordType::ClassWithMembersAndTypes;
        bool system = type == RecordType::SystemClassWithMembers || type == RecordType::SystemClassWithMembersAndTypes;
        int32_t id = I32("an object id");
        if (doc_.layouts.capacity() == 0) doc_.layouts.reserve(8);
        std::shared_ptr<const ClassLayout> layout = ReadLayout(rt, typed, system);
        LayoutRef ref{0, layout->typed ? FlatBytes(layout->memberTypes) : 0};
        ref.index = doc_.AddLayout(std::move(layout));
        layouts_.Assign(id, ref);
        return ReadClass(id, ref, at);
    }

    static uint32_t FlatBytes(const std::vector<TypeInfo>& types) {
        size_t bytes = 0;
        for (const TypeInfo& t : types) {
            if (t.binary != BinaryType::Primitive) return 0;
            size_t n = uint8_t(t.primitive) < kFixedSize.size() ? kFixedSize[uint8_t(t.primitive)] : 0;
            if (n == 0 || bytes + n > UINT32_MAX) return 0;
            bytes += n;
        }
        return uint32_t(bytes);
    }

    [[gnu::noinline]] uint32_t ReadString(size_t at) {
        Object s;
        s.kind = ObjectKind::String;
        int32_t id = I32("an object id");
        s.detail = doc_.AddText(std::string(Text("a string")));
        return Define(id, s, at);
    }

    [[gnu::noinline]] uint32_t ReadPrimitiveArray(size_t at) {
        constexpr auto rt = uint8_t(RecordType::ArraySinglePrimitive);
        int32_t id = I32("an object id");
        size_t lengthAt = pos_;
        std::shared_ptr<const ArrayShape> shape = KeptShape(rt, lengthAt);
        if (!shape) {
            int32_t length = Count("the array length", 0);
            PrimitiveType p = Primitive("the array's primitive type");
            shape = std::make_shared<const ArrayShape>(ArrayShape{ArrayType::Single, TypeInfo::Primitive(p), {length}, {}});
            caches_.libraryRefs.clear();
            KeepShape(rt, lengthAt, shape);
        }
        size_t length = size_t(shape->lengths[0]);
        size_t each = PrimitiveSize(shape->element.primitive);
        if (length > Left() / (each ? each : 1))
            FailAt(lengthAt, "the array length is ", length, ", more than the ", Left(), " bytes left in the stream can hold");
        uint32_t index = DefineArray(id, std::move(shape), at);
        ReadElements(index, length, lengthAt);
        return index;
    }

    [[gnu::noinline]] uint32_t ReadSingleArray(uint8_t rt, size_t at) {
        int32_t id = I32("an object id");
        size_t lengthAt = pos_;
        std::shared_ptr<const ArrayShape> shape = KeptShape(rt, lengthAt);
        if (!shape) {
            int32_t length = Count("the array length", 0);
            BinaryType element = RecordType(rt) == RecordType::ArraySingleObject ? BinaryType::Object : BinaryType::String;
            shape = std::make_shared<const ArrayShape>(ArrayShape{ArrayType::Single, TypeInfo::Of(element), {length}, {}});
            caches_.libraryRefs.clear();
            KeepShape(rt, lengthAt, shape);
        }
        uint32_t index = DefineArray(id, shape, at);
        ReadElements(index, size_t(shape->lengths[0]), lengthAt);
        return index;
    }

    [[gnu::noinline]] uint32_t ReadBinaryArray(size_t at) {
        constexpr auto rt = uint8_t(RecordType::BinaryArray);
        int32_t id = I32("an object id");
        size_t start = pos_;
        size_t rankAt = start + 1;
        std::shared_ptr<const ArrayShape> shape = KeptShape(rt, start);
        if (!shape) {
            caches_.libraryRefs.clear();
            ArrayFields(nullptr);
            size_t end = pos_;
            pos_ = start;
            auto built = std::make_shared<ArrayShape>();
            ArrayFields(built.get());
            pos_ = end;  // the same bytes again, already checked
            shape = std::move(built);
            KeepShape(rt, start, shape);
        }
        size_t total = 1;
        for (int32_t n : shape->lengths) total *= size_t(n);  // checked against maxValues when the record was read
        if (shape->element.binary == BinaryType::Primitive) {
            size_t each = PrimitiveSize(shape->element.primitive);
            if (total > Left() / (each ? each : 1))
                FailAt(rankAt, "the array holds ", total, " elements, more than the ", Left(), " bytes left in the stream can hold");
        }
        uint32_t index = DefineArray(id, std::move(shape), at);
        ReadElements(index, total, rankAt);
        return index;
    }

    // A BinaryArray record's fields after its object id. With `out` the shape is filled in;
    // without it the bytes are only checked and skipped, and the element's library is noted for
    // the cache.
    void ArrayFields(ArrayShape* out) {
        size_t typeAt = pos_;
        uint8_t arrayType = U8("the array type");
        if (arrayType > 5) FailAt(typeAt, "expected an array type from 0 to 5, found ", arrayType);
        size_t rankAt = pos_;
        int32_t rank = I32("the array rank");
        if (rank < 1 || rank > 32) FailAt(rankAt, "the array rank is ", rank, ", expected 1 to 32");
        if (out) {
            out->type = ArrayType(arrayType);
            out->lengths.reserve(size_t(rank));
        }
        size_t total = 1;
        for (int32_t r = 0; r < rank; ++r) {
            size_t lengthAt = pos_;
            int32_t length = Count("an array length", 0);
            if (out) out->lengths.push_back(length);
            if (length != 0 && total > limits_.maxValues / size_t(length))
                FailAt(lengthAt, "the array holds more than ", limits_.maxValues, " elements");
            total *= size_t(length);
        }
        if (arrayType >= 3)
            for (int32_t r = 0; r < rank; ++r) {
                int32_t bound = I32("an array lower bound");
                if (out) out->lowerBounds.push_back(bound);
            }
        BinaryType binary = Binary("the element's binary type");
        if (out) out->element = TypeInfo::Of(binary);
        AdditionalInfo(binary, out ? &out->element : nullptr);
    }

    uint32_t ReadClass(int32_t id, LayoutRef ref, size_t at) {
        // The layout itself stays put while nested records add more: the document holds each by pointer.
        const ClassLayout* layout = doc_.layouts[ref.index].get();
        size_t count = layout->memberNames.size();
        const TypeInfo* types = layout->typed ? layout->memberTypes.data() : nullptr;
        CountValues(count, at);
        Object c;
        c.kind = ObjectKind::Class;
        c.detail = ref.index;
        c.first = uint32_t(doc_.values.size());
        c.count = uint32_t(count);
        uint32_t index = Define(id, c, at);
        if (ref.flatBytes) {
            // Nothing nests in such an object, so its values go straight in; one bounds check
            // covers them all when the bytes are there (otherwise each value's own check fails).
            if (Left() >= ref.flatBytes) {
                for (size_t i = 0; i < count; ++i) doc_.values.push_back(FixedPrimitive(types[i].primitive));
            } else {
                for (size_t i = 0; i < count; ++i) doc_.values.push_back(ReadPrimitive(types[i].primitive));
            }
            return index;
        }
        doc_.values.resize(doc_.values.size() + count);  // the slots first: nested records add their values after them
        for (size_t i = 0; i < count; ++i) {
            uint32_t slot = c.first + uint32_t(i);
            Value v = types && types[i].binary == BinaryType::Primitive ? ReadPrimitive(types[i].primitive)
                                                                         : ReadRecordValue(slot, nullptr);
            doc_.values[slot] = v;
        }
        return index;
    }

    // A fixed-size primitive whose bytes are known to be there.
    Value FixedPrimitive(PrimitiveType p) {
        const uint8_t* at = in_.data() + pos_;
        uint64_t v;
        switch (kFixedSize[uint8_t(p)]) {
            case 1: v = at[0]; pos_ += 1; break;
            case 2: v = LoadLittleEndian<2>(at); pos_ += 2; break;
            case 4: v = LoadLittleEndian<4>(at); pos_ += 4; break;
            default: v = LoadLittleEndian<8>(at); pos_ += 8; break;
        }
        if (p == PrimitiveType::Boolean) v = v != 0;
        return Value::Prim(p, v);
    }

    void ReadElements(uint32_t index, size_t total, size_t at) {
        CountValues(total, at);
        const TypeInfo& element = doc_.ArrayOf(doc_.objects[index]).element;  // read before nested arrays move it
        if (element.binary == BinaryType::Primitive) {
            PrimitiveType p = element.primitive;
            Object& a = doc_.objects[index];
            a.first = uint32_t(doc_.values.size());
            a.count = uint32_t(total);
            for (size_t i = 0; i < total; ++i) doc_.values.push_back(ReadPrimitive(p));
            return;
        }
        uint32_t first = doc_.AddValues(doc_.objects[index], total);
        for (size_t i = 0; i < total;) {
            size_t valueAt = pos_;
            if (Left() > 0 && in_[pos_] == uint8_t(RecordType::ClassWithId)) {
                // The common element of an array of structs, read as ReadRecordValue would read it.
                ++pos_;
                if (++depth_ > limits_.maxDepth) FailAt(valueAt, "objects are nested more than ", limits_.maxDepth, " deep");
                uint32_t object = ReadClassWithId(valueAt);
                --depth_;
                doc_.values[first + i] = Value::Ref(object, true);
                ++i;
                continue;
            }
            size_t nulls = 0;
            Value v = ReadRecordValue(uint32_t(first + i), &nulls);
            doc_.values[first + i] = v;
            if (nulls) {
                if (nulls > total - i)
                    FailAt(valueAt, nulls, " nulls run past the array's end (", total - i, " elements left)");
                i += nulls;
            } else {
                ++i;
            }
        }
    }

    Value ReadPrimitive(PrimitiveType p) {
        size_t n = uint8_t(p) < kFixedSize.size() ? kFixedSize[uint8_t(p)] : 0;
        if (n == 0) return ReadOtherPrimitive(p);
        if (Left() < n) ShortValue(p, n);
        uint64_t v;
        if (Left() >= 8) {
            v = LoadLittleEndian<8>(in_.data() + pos_);
            if (n < 8) v &= (uint64_t(1) << (8 * n)) - 1;
        } else {
            v = 0;
            for (size_t i = 0; i < n; ++i) v |= uint64_t(in_[pos_ + i]) << (8 * i);
        }
        pos_ += n;
        if (p == PrimitiveType::Boolean) v = v != 0;
        return Value::Prim(p, v);
    }
    [[noreturn, gnu::cold, gnu::noinline]] void ShortValue(PrimitiveType p, size_t n) {
        Short(n, " value", (std::string("a ") + PrimitiveName(p)).c_str());
    }

    // Char and Decimal, which the stream gives as text; any other type here reads as nothing
    // (every caller has refused the types no member or element may have).
    [[gnu::noinline]] Value ReadOtherPrimitive(PrimitiveType p) {
        switch (p) {
            case PrimitiveType::Char: {
                size_t at = pos_;
                uint8_t first = U8("a Char value");
                size_t extra = first < 0x80 ? 0 : (first >> 5) == 0x6 ? 1 : (first >> 4) == 0xe ? 2 : (first >> 3) == 0x1e ? 3 : 9;
                if (extra == 9) FailAt(at, "expected a UTF-8 character, found byte ", first);
                Need(extra, "a Char value");
                std::string text(reinterpret_cast<const char*>(in_.data() + at), extra + 1);
                pos_ += extra;
                return TextValue(p, std::move(text));
            }
            case PrimitiveType::Decimal: return TextValue(p, std::string(Text("a Decimal value")));
            default: return Value::Prim(p, 0);
        }
    }

    Value TextValue(PrimitiveType p, std::string text) {
        Value v = Value::Prim(p, 0);
        v.object = doc_.AddText(std::move(text));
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
                if (!nulls) FailAt(at, RecordTypeText{rt}, " may only stand in an array");
                size_t countAt = pos_;
                int32_t n = rt == uint8_t(RecordType::ObjectNullMultiple256) ? U8("a null count") : I32("a null count");
                if (n < 1) FailAt(countAt, "the null count is ", n, ", expected 1 or more");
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
                FailAt(at, "expected a value record (null, reference, primitive or object), found ", RecordTypeText{rt});
        }
    }

    const Id* FindId(int32_t id) const {
        auto it = std::lower_bound(ids_.begin(), ids_.end(), id, [](const Id& e, int32_t v) { return e.id < v; });
        return it != ids_.end() && it->id == id ? &*it : nullptr;
    }

    void Resolve() {
        // Writers mostly number objects in the order they write them, so the ids are often sorted already.
        auto before = [](const Id& a, const Id& b) { return a.id != b.id ? a.id < b.id : a.offset < b.offset; };
        if (!std::is_sorted(ids_.begin(), ids_.end(), before)) std::sort(ids_.begin(), ids_.end(), before);
        for (size_t i = 1; i < ids_.size(); ++i)
            if (ids_[i].id == ids_[i - 1].id) FailAt(ids_[i].offset, "object id ", ids_[i].id, " is defined twice");
        for (auto& f : fixups_) {
            const Id* target = FindId(f.id);
            if (!target) FailAt(f.offset, "reference to object ", f.id, ", which the stream never defines");
            doc_.values[f.value].object = target->index;
        }
    }
};

}

Document ReadDocument(std::span<const uint8_t> bytes, const ReadLimits& limits, size_t* consumed) {
    return Reader(bytes, limits).Read(consumed);
}

void ForgetKeptShapes() {
    ThreadCaches& caches = ThreadCaches::Get();
    caches.layouts = {};
    caches.arrays = {};
}

}
