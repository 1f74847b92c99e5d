#pragma once
// Typed MS-NRBF: values of C++ types to streams the .NET formatter reads, and back.
//
// Primitives (bool, the sized integers, float, double) are stored as the runtime stores a boxed
// value: a System.Int32 / System.Boolean / ... class with one member m_value. Any other type marks
// itself serialisable by describing itself:
//
//   struct Row {
//       std::vector<int32_t> values;
//       std::vector<Cell> cells;
//
//       static constexpr std::string_view serialName = "Game.Data.Row";   // full .NET class name
//       static constexpr std::string_view serialLibrary = "Game, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
//       static constexpr bool serialValueType = false;  // optional; true for a struct, written in place
//       template <class Self, class Visitor> static void SerialMembers(Self& self, Visitor& v) {
//           v.Field("values", self.values);  // int[]
//           v.List("cells", self.cells);     // List<Cell>
//       }
//   };
//
// Member types: the primitives, std::string, std::vector of a primitive (a primitive array),
// a described class (in place for value types, by reference otherwise), std::shared_ptr of a
// described class (by reference or null), std::vector of a described class (an array of it), and
// through Visitor::List a std::vector stored as the runtime's generic List<T>.
#include "engine/serial/Nrbf.h"

#include <array>
#include <bit>
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>


// The web toolchain's libc++ predates std::bit_cast; the compiler's builtin is the same thing.
#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept { return __builtin_bit_cast(To, from); }
}
#endif
namespace engine::serial {

// ---- what can be stored ------------------------------------------------------------------------

template <class T> struct PrimitiveOf : std::false_type {};
#define QUARROW_SERIAL_PRIMITIVE(CppType, Enum)                                   \
    template <> struct PrimitiveOf<CppType> : std::true_type {                    \
        static constexpr PrimitiveType type = PrimitiveType::Enum;                \
    };
QUARROW_SERIAL_PRIMITIVE(bool, Boolean)
QUARROW_SERIAL_PRIMITIVE(uint8_t, Byte)
QUARROW_SERIAL_PRIMITIVE(int8_t, SByte)
QUARROW_SERIAL_PRIMITIVE(int16_t, Int16)
QUARROW_SERIAL_PRIMITIVE(uint16_t, UInt16)
QUARROW_SERIAL_PRIMITIVE(int32_t, Int32)
QUARROW_SERIAL_PRIMITIVE(uint32_t, UInt32)
QUARROW_SERIAL_PRIMITIVE(int64_t, Int64)
QUARROW_SERIAL_PRIMITIVE(uint64_t, UInt64)
QUARROW_SERIAL_PRIMITIVE(float, Single)
QUARROW_SERIAL_PRIMITIVE(double, Double)
#undef QUARROW_SERIAL_PRIMITIVE

template <class T> concept Primitive = PrimitiveOf<T>::value;

template <class T>
concept DescribedClass = requires {
    { T::serialName } -> std::convertible_to<std::string_view>;
    { T::serialLibrary } -> std::convertible_to<std::string_view>;
};

template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type { using element = T; };
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type { using element = T; };

/// A type that carries the serialisable mark: it can be the root of a stream.
template <class T>
concept Serializable = Primitive<T> || DescribedClass<T> ||
                       (IsSharedPtr<T>::value && DescribedClass<typename IsSharedPtr<T>::element>);

template <DescribedClass C> constexpr bool IsValueType() {
    if constexpr (requires { C::serialValueType; }) return C::serialValueType;
    else return false;
}

namespace detail {
std::string Demangle(const char* mangled);
std::string LastSegment(std::string_view fullName);
std::string DescribeValue(const Document& doc, const Value& v);
}

/// The type's name without its namespace, as the runtime gives it ("Int32", "MetaMuzzleCell"),
/// for any type; types without the mark get their C++ name.
template <class T> std::string ShortName() {
    if constexpr (Primitive<T>) return PrimitiveName(PrimitiveOf<T>::type);
    else if constexpr (DescribedClass<T>) return detail::LastSegment(T::serialName);
    else if constexpr (IsSharedPtr<T>::value) return ShortName<typename IsSharedPtr<T>::element>();
    else return detail::LastSegment(detail::Demangle(typeid(T).name()));
}

/// Full .NET name of a stored class or primitive ("System.Int32", "Game.Data.Row").
template <class T> std::string FullName() {
    if constexpr (Primitive<T>) return std::string("System.") + PrimitiveName(PrimitiveOf<T>::type);
    else return std::string(T::serialName);
}

template <class T> std::string LibraryName() {
    if constexpr (Primitive<T>) return kCoreLibrary;
    else if constexpr (std::string_view(T::serialLibrary).empty()) return kCoreLibrary;
    else return std::string(T::serialLibrary);
}

/// The runtime's name for List<E>, with the element type qualified by its library.
template <class E> std::string ListTypeName() {
    return "System.Collections.Generic.List`1[[" + FullName<E>() + ", " + LibraryName<E>() + "]]";
}

template <class C> TypeInfo ClassTypeInfo(std::string suffix = {}) {
    if (std::string_view(C::serialLibrary).empty()) return TypeInfo::SystemClass(std::string(C::serialName) + suffix);
    return TypeInfo::Class(std::string(C::serialName) + suffix, std::string(C::serialLibrary));
}

/// The declared member type of a C++ field type.
template <class F> TypeInfo MemberType() {
    if constexpr (Primitive<F>) return TypeInfo::Primitive(PrimitiveOf<F>::type);
    else if constexpr (std::is_same_v<F, std::string>) return TypeInfo::Of(BinaryType::String);
    else if constexpr (DescribedClass<F>) return ClassTypeInfo<F>();
    else if constexpr (IsSharedPtr<F>::value) return ClassTypeInfo<typename IsSharedPtr<F>::element>();
    else if constexpr (IsVector<F>::value) {
        using E = typename IsVector<F>::element;
        if constexpr (Primitive<E>) return TypeInfo::PrimitiveArray(PrimitiveOf<E>::type);
        else if constexpr (DescribedClass<E>) return ClassTypeInfo<E>("[]");
        else if constexpr (IsSharedPtr<E>::value) return ClassTypeInfo<typename IsSharedPtr<E>::element>("[]");
        else static_assert(sizeof(E) == 0, "unsupported array element type");
    } else static_assert(sizeof(F) == 0, "unsupported member type");
}

/// The element type of an array of E.
template <class E> TypeInfo ElementType() {
    if constexpr (Primitive<E>) return TypeInfo::Primitive(PrimitiveOf<E>::type);
    else if constexpr (DescribedClass<E>) return ClassTypeInfo<E>();
    else if constexpr (IsSharedPtr<E>::value) return ClassTypeInfo<typename IsSharedPtr<E>::element>();
    else static_assert(sizeof(E) == 0, "unsupported array element type");
}

template <Primitive P> Value PrimitiveValue(P v) {
    if constexpr (std::is_same_v<P, bool>) return Value::Bool(v);
    else if constexpr (std::is_same_v<P, float>) return Value::Prim(PrimitiveType::Single, std::bit_cast<uint32_t>(v));
    else if constexpr (std::is_same_v<P, double>) return Value::Prim(PrimitiveType::Double, std::bit_cast<uint64_t>(v));
    else return Value::Prim(PrimitiveOf<P>::type, uint64_t(std::make_unsigned_t<P>(v)));
}

template <Primitive P> P FromBits(uint64_t bits) {
    if constexpr (std::is_same_v<P, bool>) return bits != 0;
    else if constexpr (std::is_same_v<P, float>) return std::bit_cast<float>(uint32_t(bits));
    else if constexpr (std::is_same_v<P, double>) return std::bit_cast<double>(bits);
    else return P(std::make_unsigned_t<P>(bits));
}

// ---- writing -------------------------------------------------------------------------------------

class DocumentBuilder {
public:
    Document& doc;   // built into; may hold storage of an earlier document

    explicit DocumentBuilder(Document& into) : doc(into) {}

    template <class C> uint32_t Class(const C& c) {
        static const std::shared_ptr<const ClassLayout> layout = MakeLayout<C>();
        Object o;
        o.kind = ObjectKind::Class;
        o.detail = Layout(layout);
        ValueWriter w{*this, doc.AddValues(o, layout->memberNames.size())};
        C::SerialMembers(c, w);
        return doc.Add(o);
    }

    template <class F> Value ValueOf(const F& f) {
        if constexpr (Primitive<F>) return PrimitiveValue(f);
        else if constexpr (std::is_same_v<F, std::string>) {
            Object s;
            s.kind = ObjectKind::String;
            s.detail = doc.AddText(f);
            return Value::Ref(doc.Add(s));
        } else if constexpr (DescribedClass<F>) return Value::Ref(Class(f), IsValueType<F>());
        else if constexpr (IsSharedPtr<F>::value) return f ? Value::Ref(Class(*f)) : Value::Null();
        else if constexpr (IsVector<F>::value) return Value::Ref(Array(f, f.size()));
        else static_assert(sizeof(F) == 0, "unsupported member type");
    }

    /// An array of the first `length` entries of `v`, padded with default entries up to `capacity`.
    template <class V> uint32_t Array(const V& v, size_t capacity) {
        using E = typename IsVector<V>::element;
        Object a;
        a.kind = ObjectKind::Array;
        a.detail = doc.AddArray({ArrayType::Single, ElementType<E>(), {int32_t(capacity)}, {}});
        uint32_t first = doc.AddValues(a, capacity);
        for (size_t i = 0; i < capacity; ++i) {
            Value e = i < v.size() ? ValueOf<E>(v[i]) : ValueOf<E>(E{});  // may add values: index again after
            doc.values[first + i] = e;
        }
        return doc.Add(a);
    }

    template <class V> Value List(const V& v) {
        using E = typename IsVector<V>::element;
        static const std::shared_ptr<const ClassLayout> layout = [] {
            auto l = std::make_shared<ClassLayout>();
            l->name = ListTypeName<E>();
            l->memberNames = {"_items", "_size", "_version"};
            l->memberTypes = {MemberType<std::vector<E>>(), TypeInfo::Primitive(PrimitiveType::Int32),
                              TypeInfo::Primitive(PrimitiveType::Int32)};
            return l;
        }();
        Object list;
        list.kind = ObjectKind::Class;
        list.detail = Layout(layout);
        // A list that was filled by adding its entries one by one has as many changes as entries.
        Value items = Value::Ref(Array(v, v.size()));
        uint32_t first = doc.AddValues(list, 3);
        doc.values[first] = items;
        doc.values[first + 1] = Value::Int32(int32_t(v.size()));
        doc.values[first + 2] = Value::Int32(int32_t(v.size()));
        return Value::Ref(doc.Add(list));
    }

private:
    // The document's index of a layout, added the first time; documents hold few classes.
    uint32_t Layout(const std::shared_ptr<const ClassLayout>& layout) {
        for (size_t i = doc.layouts.size(); i-- > 0;)
            if (doc.layouts[i] == layout) return uint32_t(i);
        return doc.AddLayout(layout);
    }

    struct ValueWriter {
        DocumentBuilder& b;
        uint32_t next;  // index of the next member's value in the document
        template <class F> void Field(const char*, const F& f) { Put(b.ValueOf(f)); }
        template <class V> void List(const char*, const V& v) { Put(b.List(v)); }
        void Put(Value v) { b.doc.values[next++] = v; }
    };
    struct LayoutWriter {
        ClassLayout& l;
        template <class F> void Field(const char* name, const F&) {
            l.memberNames.push_back(name);
            l.memberTypes.push_back(MemberType<F>());
        }
        template <class V> void List(const char* name, const V&) {
            l.memberNames.push_back(name);
            l.memberTypes.push_back(TypeInfo::SystemClass(ListTypeName<typename IsVector<V>::element>()));
        }
    };

    template <class C> static std::shared_ptr<const ClassLayout> MakeLayout() {
        auto l = std::make_shared<ClassLayout>();
        l->name = std::string(C::serialName);
        l->library = std::string(C::serialLibrary);
        LayoutWriter w{*l};
        const C probe{};
        C::SerialMembers(probe, w);
        return l;
    }
};

/// Builds the document of one stored value into `doc` (emptied first, its storage reused). Throws
/// Error for a null record (the runtime refuses a null graph).
template <Serializable T> void ToDocument(const T& value, Document& doc) {
    doc.Clear();
    DocumentBuilder b(doc);
    if constexpr (Primitive<T>) {
        static const std::shared_ptr<const ClassLayout> layout = [] {
            auto l = std::make_shared<ClassLayout>();
            l->name = FullName<T>();
            l->memberNames = {"m_value"};
            l->memberTypes = {TypeInfo::Primitive(PrimitiveOf<T>::type)};
            return l;
        }();
        Object o;
        o.kind = ObjectKind::Class;
        o.detail = b.doc.AddLayout(layout);
        b.doc.values.push_back(PrimitiveValue(value));
        o.first = 0;
        o.count = 1;
        b.doc.root = Value::Ref(b.doc.Add(o));
    } else if constexpr (DescribedClass<T>) {
        b.doc.root = Value::Ref(b.Class(value));
    } else {
        if (!value) throw Error("cannot store a null " + FullName<typename IsSharedPtr<T>::element>() + ": a stream needs a root object");
        b.doc.root = Value::Ref(b.Class(*value));
    }
}

/// The document of one stored value.
template <Serializable T> Document ToDocument(const T& value) {
    Document doc;
    ToDocument(value, doc);
    return doc;
}

template <Serializable T> std::vector<uint8_t> Serialize(const T& value) { return WriteDocument(ToDocument(value)); }

/// Writes values again and again from storage it keeps: once it has written a value of a
/// kind, writing another of that kind takes nothing from the heap (a primitive, a class of
/// primitives; strings and arrays in a record still take theirs).
class StreamWriter {
public:
    /// The stream of `value`; valid until the next Write.
    template <Serializable T> std::span<const uint8_t> Write(const T& value) {
        ToDocument(value, doc_);
        WriteDocument(doc_, bytes_);
        return bytes_;
    }

private:
    Document doc_;
    std::vector<uint8_t> bytes_;
};

// ---- reading -------------------------------------------------------------------------------------

namespace detail {
/// Where a typed read stands: a member name, or an element index when `name` is null.
struct PathSegment {
    const char* name;
    size_t index;
};

/// A cast error on its way out of the members it happened in: every member and element it leaves
/// adds itself, so that a read keeps no path while it succeeds. FromDocument turns it into a
/// CastError whose text starts with the whole path ("dataList._items[3].cellId: ...").
class BindError : public CastError {
public:
    explicit BindError(const std::string& message) : CastError(message), message_(message) {}
    void Add(PathSegment s) { segments_.push_back(s); }
    CastError WithPath() const;

private:
    std::string message_;
    std::vector<PathSegment> segments_;  // innermost first
};
}

class DocumentReader {
public:
    explicit DocumentReader(const Document& doc) : doc_(doc), active_(doc.objects.size(), 0) {}

    template <class F> void Read(const Value& v, F& out) {
        if constexpr (Primitive<F>) {
            constexpr PrimitiveType want = PrimitiveOf<F>::type;
            if (v.kind != Value::Kind::Primitive || v.type != want) Mismatch(PrimitiveName(want), v);
            out = FromBits<F>(v.bits);
        } else if constexpr (std::is_same_v<F, std::string>) {
            if (v.isNull()) { out.clear(); return; }
            const Object* o = ObjectAt(v);
            if (!o || o->kind != ObjectKind::String) Mismatch("String", v);
            out = doc_.TextOf(*o);
        } else if constexpr (DescribedClass<F>) {
            if (v.isNull()) Fail("expected " + FullName<F>() + ", found null");
            ReadClass(v, out);
        } else if constexpr (IsSharedPtr<F>::value) {
            using C = typename IsSharedPtr<F>::element;
            if (v.isNull()) { out.reset(); return; }
            auto p = std::make_shared<C>();
            ReadClass(v, *p);
            out = std::move(p);
        } else if constexpr (IsVector<F>::value) {
            ReadArray(v, out, SIZE_MAX);
        } else static_assert(sizeof(F) == 0, "unsupported member type");
    }

    /// Reads a List<E>: its _items up to _size.
    template <class V> void ReadList(const Value& v, V& out) {
        using E = typename IsVector<V>::element;
        if (v.isNull()) { out.clear(); return; }
        const Object* found = ObjectAt(v);
        if (!found || found->kind != ObjectKind::Class ||
            doc_.LayoutOf(*found).name.rfind("System.Collections.Generic.List`1", 0) != 0)
            Mismatch(ListTypeName<E>(), v);
        const Object& list = *found;
        const ClassLayout& layout = doc_.LayoutOf(list);
        Enter(v.object);
        int items = layout.Find("_items"), size = layout.Find("_size");
        if (items < 0 || size < 0) Fail(layout.name + " lacks its _items or _size member");
        int32_t count = 0;
        Within({"_size", 0}, [&] { Read(At(list, size_t(size)), count); });
        if (count < 0) Fail("_size is " + std::to_string(count) + ", expected 0 or more");
        Within({"_items", 0}, [&] {
            const Value& itemsValue = At(list, size_t(items));
            if (itemsValue.isNull() && count > 0) Fail("null, but _size is " + std::to_string(count));
            ReadArray(itemsValue, out, size_t(count));
        });
        Leave(v.object);
    }

    template <class C> void ReadClass(const Value& v, C& out) {
        const Object* o = ObjectAt(v);
        if (!o || o->kind != ObjectKind::Class) Mismatch(FullName<C>(), v);
        const Binding* binding = Bind<C>(doc_.LayoutOf(*o), v, out);
        Enter(v.object);
        MemberReader r{*this, *o, binding};
        C::SerialMembers(out, r);
        Leave(v.object);
    }

    [[noreturn]] void Fail(const std::string& message) const;
    [[noreturn]] void Mismatch(const std::string& expected, const Value& found) const;

private:
    // A class of the document bound to a C++ type: its name checked and the layout's index of
    // each member the type visits (-1 for one it lacks) found once, then used for every object of
    // that class. SerialMembers visits the same members in the same order every time.
    static constexpr size_t kBoundMembers = 16;
    struct Binding {
        const ClassLayout* layout = nullptr;
        const void* type = nullptr;
        std::array<int, kBoundMembers> members{};
    };
    template <class C> struct TypeTag {
        static constexpr char tag = 0;
    };

    /// Objects decoded within one another, so that a long chain of references cannot exhaust the stack.
    static constexpr size_t kMaxNesting = 256;

    const Document& doc_;
    std::vector<uint8_t> active_;   // objects being decoded, to refuse cycles
    size_t nesting_ = 0;
    size_t budget_ = size_t(1) << 22;  // decode steps, so shared references cannot multiply the work
    std::array<Binding, 8> bindings_{};  // filled in order and never replaced, so a binding stays put while in use
    size_t bound_ = 0;

    struct MemberReader {
        DocumentReader& r;
        const Object& o;
        const Binding* binding;  // null when the binding table is full
        size_t next = 0;         // how many members have been visited
        template <class F> void Field(const char* name, F& f) {
            r.Within({name, 0}, [&] { r.Read(Member(name), f); });
        }
        template <class V> void List(const char* name, V& v) {
            r.Within({name, 0}, [&] { r.ReadList(Member(name), v); });
        }
        const Value& Member(const char* name) {
            size_t k = next++;
            if (!binding || k >= kBoundMembers) return r.Member(o, name);
            int i = binding->members[k];
            if (i < 0) r.MissingMember(o, name);
            return r.At(o, size_t(i));
        }
    };
    struct MemberFinder {
        const ClassLayout& layout;
        Binding& binding;
        size_t next = 0;
        template <class F> void Field(const char* name, F&) { Find(name); }
        template <class V> void List(const char* name, V&) { Find(name); }
        void Find(const char* name) {
            if (next < kBoundMembers) binding.members[next] = layout.Find(name);
            ++next;
        }
    };

    template <class C> const Binding* Bind(const ClassLayout& layout, const Value& v, C& out) {
        const void* type = &TypeTag<C>::tag;
        for (size_t i = 0; i < bound_; ++i)
            if (bindings_[i].layout == &layout && bindings_[i].type == type) return &bindings_[i];
        if (layout.name != C::serialName) Mismatch(FullName<C>(), v);
        if (bound_ == bindings_.size()) return nullptr;
        Binding& b = bindings_[bound_++];
        b.layout = &layout;
        b.type = type;
        MemberFinder finder{layout, b};
        C::SerialMembers(out, finder);  // names only: the finder touches no field
        return &b;
    }

    // Runs `read` for the member or element `at`; a failure inside names it on its way out.
    template <class Fn> void Within(detail::PathSegment at, Fn&& read) {
        try {
            read();
        } catch (detail::BindError& e) {
            e.Add(at);
            throw;
        }
    }

    const Value& Member(const Object& o, const char* name) const {
        int i = doc_.LayoutOf(o).Find(name);
        if (i < 0) MissingMember(o, name);
        return At(o, size_t(i));
    }
    [[noreturn]] void MissingMember(const Object& o, const char* name) const {
        Fail("class " + doc_.LayoutOf(o).name + " has no member " + name);
    }

    const Value& At(const Object& o, size_t i) const { return doc_.values[o.first + i]; }

    const Object* ObjectAt(const Value& v) const {
        return v.kind == Value::Kind::Object && v.object < doc_.objects.size() ? &doc_.objects[v.object] : nullptr;
    }

    void Enter(uint32_t index) {
        if (active_[index]) Fail("the stream refers back to an object that contains it (a cycle)");
        if (++nesting_ > kMaxNesting) Fail("objects nest more than " + std::to_string(kMaxNesting) + " deep");
        active_[index] = 1;
        Step(1);
    }
    void Leave(uint32_t index) {
        active_[index] = 0;
        --nesting_;
    }
    void Step(size_t n) {
        if (n > budget_) Fail("decoding takes too many steps (an object referenced from too many places?)");
        budget_ -= n;
    }

    // Reads up to `limit` elements of an array into a vector.
    template <class V> void ReadArray(const Value& v, V& out, size_t limit) {
        using E = typename IsVector<V>::element;
        out.clear();
        if (v.isNull()) return;
        const Object* found = ObjectAt(v);
        bool ok = found && found->kind == ObjectKind::Array && doc_.ArrayOf(*found).lengths.size() == 1;
        if (ok) {
            const TypeInfo& e = doc_.ArrayOf(*found).element;
            if constexpr (Primitive<E>) ok = e.binary == BinaryType::Primitive && e.primitive == PrimitiveOf<E>::type;
            else ok = e.binary == BinaryType::Class || e.binary == BinaryType::SystemClass || e.binary == BinaryType::Object;
        }
        if (!ok) {
            TypeInfo want = ElementType<E>();
            Mismatch((want.className.empty() ? std::string(PrimitiveName(want.primitive)) : want.className) + "[]", v);
        }
        const Object& a = *found;
        if (limit != SIZE_MAX && limit > a.count)
            Fail("the list claims " + std::to_string(limit) + " entries but its array holds " + std::to_string(a.count));
        size_t n = limit == SIZE_MAX ? a.count : limit;
        Enter(v.object);
        Step(n);
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            E e{};
            Within({nullptr, i}, [&] { Read(At(a, i), e); });
            out.push_back(std::move(e));
        }
        Leave(v.object);
    }
};

namespace detail {
template <Serializable T> T ReadAs(const Document& doc) {
    DocumentReader r(doc);
    if constexpr (Primitive<T>) {
        T out{};
        static const std::string name = FullName<T>();
        if (doc.root.isNull() || doc.root.object >= doc.objects.size()) r.Mismatch(name, doc.root);
        const Object& o = doc.objects[doc.root.object];
        if (o.kind != ObjectKind::Class || doc.LayoutOf(o).name != name) r.Mismatch(name, doc.root);
        int i = doc.LayoutOf(o).Find("m_value");
        if (i < 0) r.Fail(name + " lacks its m_value member");
        r.Read(doc.values[o.first + size_t(i)], out);
        return out;
    } else if constexpr (DescribedClass<T>) {
        T out{};
        if (doc.root.isNull()) r.Mismatch(FullName<T>(), doc.root);
        r.ReadClass(doc.root, out);
        return out;
    } else {
        T out;
        if (doc.root.isNull()) return out;
        r.Read(doc.root, out);
        return out;
    }
}
}

/// Reads a document as a T. Throws CastError when it holds something else.
template <Serializable T> T FromDocument(const Document& doc) {
    try {
        return detail::ReadAs<T>(doc);
    } catch (const detail::BindError& e) {
        throw e.WithPath();
    }
}

/// Reads one stream from the start of `bytes` (what follows its MessageEnd is ignored) as a T.
/// Throws FormatError for bytes that hold no valid stream, CastError for a stream of another type.
template <Serializable T> T Deserialize(std::span<const uint8_t> bytes, const ReadLimits& limits = {}) {
    return FromDocument<T>(ReadDocument(bytes, limits));
}

}
