// The writer numbers objects the way the runtime's formatter does: the root is 1, a library takes
// the next id when the first record that needs it is written, an object written by reference takes
// the next id when it is first referenced and is written after the current record, and an object
// written in place takes the next id where it stands. A class whose layout was already written is
// written again as ClassWithId pointing back at that first record.
#include "engine/serial/Nrbf.h"

#include <string_view>

namespace engine::serial {
namespace {

// What a write needs besides its output, kept from write to write: a value saved again and again
// (a coin counter) then takes nothing from the heap.
struct Scratch {
    // An id above 0 also means the object is written or waiting in the queue, so this one list
    // serves both numbering and duplicate checks. Real ids start at 1, which leaves 0 free as the
    // mark.
    std::vector<int32_t> ids;                                       // per object index; 0 until numbered
    std::vector<std::pair<std::string_view, int32_t>> libraries;    // names live in the document's layouts
    // The id here is that of the first object written with the layout, since a class record
    // carries no separate id for its description.
    std::vector<std::pair<const ClassLayout*, int32_t>> written;    // layouts already written, with their record's id
    std::vector<uint32_t> queue;                                    // objects referenced and not yet written
    std::vector<const TypeInfo*> types;
};

// Holds the state of one write. The lists are references into the scratch, so they must outlive
// the writer, while the id counter and the depth start fresh with each instance.
class Writer {
public:
    Writer(const Document& doc, Scratch& scratch, std::vector<uint8_t>& out)
        : doc_(doc), out_(out), ids_(scratch.ids), libraries_(scratch.libraries), written_(scratch.written),
          queue_(scratch.queue), types_(scratch.types) {
        // Clearing drops the contents of the last write but keeps the capacity. It must happen
        // before anything is written: the old views and layout pointers refer to an earlier
        // document, which may be gone, and a write that threw leaves its lists half filled.
        out_.clear();
        ids_.assign(doc.objects.size(), 0);
        libraries_.clear();
        written_.clear();
        queue_.clear();
    }

    void Write() {
        if (doc_.root.kind != Value::Kind::Object)
            throw Error("a stream needs a root object; the runtime's formatter refuses a null graph too");
        uint32_t root = Check(doc_.root.object);
        // The root is numbered before the header because the header carries its id. It also lets a
        // member that points back at the root become a plain reference to 1.
        ids_[root] = next_++;
        U8(uint8_t(RecordType::SerializedStreamHeader));
        I32(ids_[root]);
        I32(-1);
        I32(1);
        I32(0);
        queue_.push_back(root);
        // Writing an object can append to the queue, so the loop goes by index and reads the size
        // anew each round; an iterator would be invalidated when the vector grows. Objects come
        // out in the order they were first referenced.
        for (size_t head = 0; head < queue_.size(); ++head) {
            uint32_t index = queue_[head];
            WriteObject(index, ids_[index]);
        }
        U8(uint8_t(RecordType::MessageEnd));
    }

private:
    const Document& doc_;
    std::vector<uint8_t>& out_;
    std::vector<int32_t>& ids_;
    int32_t next_ = 1;
    std::vector<std::pair<std::string_view, int32_t>>& libraries_;
    std::vector<std::pair<const ClassLayout*, int32_t>>& written_;
    std::vector<uint32_t>& queue_;
    std::vector<const TypeInfo*>& types_;
    // Counts the nesting of objects written in place. Queued objects start again from 0, so a long
    // chain of references does not add to it.
    size_t depth_ = 0;

    // The bounds are checked before the span is made, with the sum taken in size_t. Both classes
    // and arrays get their values through here.
    std::span<const Value> Values(const Object& o) const {
        if (size_t(o.first) + o.count > doc_.values.size()) throw Error("an object whose values lie outside the document");
        return doc_.ValuesOf(o);
    }

    uint32_t Check(uint32_t index) const {
        if (index >= doc_.objects.size())
            throw Error("a value refers to object index " + std::to_string(index) + ", but the document holds " +
                        std::to_string(doc_.objects.size()) + " objects");
        return index;
    }

    void U8(uint8_t v) { out_.push_back(v); }
    // Writes the low n bytes, lowest first, whatever the byte order of the host: 0x01020304 with n
    // = 4 becomes 04 03 02 01. n must not exceed 8, or the shift would pass the width of the
    // value.
    void Raw(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { Raw(uint32_t(v), 4); }
    // The byte length goes first, seven bits at a time with the low group leading, and the high
    // bit says that another byte follows. A length of 300 becomes AC 02: 300 & 0x7f is 2C, plus
    // the high bit, then 300 >> 7 is 2. The do loop makes an empty string write its single 0 byte.
    void Text(const std::string& s) {
        uint32_t n = uint32_t(s.size());
        do {
            uint8_t b = n & 0x7f;
            n >>= 7;
            U8(n ? uint8_t(b | 0x80) : b);
        } while (n);
        out_.insert(out_.end(), s.begin(), s.end());
    }

    // Returns the id of a library, writing its record at once if it is new. It may therefore be
    // called only between records, not while one is half written. The list keeps a view of the
    // name, so the string passed in must live until the write ends.
    int32_t Library(const std::string& name) {
        for (const auto& [known, id] : libraries_)
            if (known == name) return id;
        int32_t id = next_++;
        libraries_.emplace_back(name, id);
        U8(uint8_t(RecordType::BinaryLibrary));
        I32(id);
        Text(name);
        return id;
    }

    // The id of a library already written (its record comes before any type that names it).
    int32_t LibraryId(const std::string& name) const {
        for (const auto& [known, id] : libraries_)
            if (known == name) return id;
        throw Error("a class of library \"" + name + "\" named before the library was written");
    }

    void EnsureLibraryOf(const TypeInfo& t) {
        if (t.binary == BinaryType::Class) Library(t.library);
    }

    // The format wants the kinds of all the types first, then the extra details in the same order.
    // For an int member followed by a string member that is the byte for Primitive, the byte for
    // String, then the primitive type of the int; the string adds nothing. The two loops cannot be
    // merged.
    void TypeBytes(std::span<const TypeInfo* const> types) {
        for (auto* t : types) U8(uint8_t(t->binary));
        for (auto* t : types) {
            switch (t->binary) {
                case BinaryType::Primitive:
                case BinaryType::PrimitiveArray: U8(uint8_t(t->primitive)); break;
                case BinaryType::SystemClass: Text(t->className); break;
                case BinaryType::Class:
                    Text(t->className);
                    I32(LibraryId(t->library));
                    break;
                default: break;
            }
        }
    }

    void WriteObject(uint32_t index, int32_t id) {
        // Objects written in place recurse through WriteValue, and a cycle of them would never
        // end; the 65th level throws. Cycles made of references are fine, since a numbered object
        // is not queued again.
        if (++depth_ > 64) throw Error("objects written in place nest more than 64 deep (is the document cyclic?)");
        const Object& o = doc_.objects[index];
        switch (o.kind) {
            case ObjectKind::Class: WriteClass(o, id); break;
            case ObjectKind::String:
                U8(uint8_t(RecordType::BinaryObjectString));
                I32(id);
                if (o.detail >= doc_.texts.size()) throw Error("a string object without its text");
                Text(doc_.TextOf(o));
                break;
            case ObjectKind::Array: WriteArray(o, id); break;
        }
        --depth_;
    }

    void WriteClass(const Object& o, int32_t id) {
        if (o.detail >= doc_.layouts.size() || !doc_.layouts[o.detail]) throw Error("a class object without a layout");
        const ClassLayout& l = doc_.LayoutOf(o);
        auto values = Values(o);
        // Checked before the record begins, because the loop at the end indexes the member types
        // by the position of the value.
        if (values.size() != l.memberNames.size() || (l.typed && l.memberTypes.size() != l.memberNames.size()))
            throw Error("class " + l.name + " has " + std::to_string(l.memberNames.size()) + " members but " +
                        std::to_string(values.size()) + " values");
        // Library records have to be complete before the class record starts, both for the class
        // itself and for the types of its members. The object already has its id by now, so a root
        // of 1 is preceded in the stream by its library with id 2.
        int32_t libraryId = l.isSystem() ? 0 : Library(l.library);
        for (auto& t : l.memberTypes) EnsureLibraryOf(t);
        const ClassLayout* earlier = nullptr;
        int32_t earlierId = 0;
        // The same pointer settles it quickly; otherwise two layouts count as one when name,
        // library, member names, member types and typed flag all agree. Comparing the name alone
        // would let a class with other members borrow a description that does not fit its values.
        for (auto& [layout, recordId] : written_) {
            if (layout == &l || (layout->name == l.name && layout->library == l.library &&
                                 layout->memberNames == l.memberNames && layout->memberTypes == l.memberTypes &&
                                 layout->typed == l.typed)) {
                earlier = layout;
                earlierId = recordId;
                break;
            }
        }
        if (earlier) {
            U8(uint8_t(RecordType::ClassWithId));
            I32(id);
            I32(earlierId);
        } else {
            RecordType rt = l.typed ? (l.isSystem() ? RecordType::SystemClassWithMembersAndTypes : RecordType::ClassWithMembersAndTypes)
                                    : (l.isSystem() ? RecordType::SystemClassWithMembers : RecordType::ClassWithMembers);
            U8(uint8_t(rt));
            I32(id);
            Text(l.name);
            I32(int32_t(l.memberNames.size()));
            for (auto& n : l.memberNames) Text(n);
            if (l.typed) {
                // Written before any member value, so one kept list serves every class.
                types_.clear();
                for (auto& t : l.memberTypes) types_.push_back(&t);
                TypeBytes(types_);
            }
            if (!l.isSystem()) I32(libraryId);
            // Recorded before the member values are written, so an object of the same class nested
            // in place below can already use ClassWithId.
            written_.emplace_back(&l, id);
        }
        // An untyped layout passes no declared type, which makes WriteValue put a type in front of
        // each primitive.
        for (size_t i = 0; i < values.size(); ++i) WriteValue(l.typed ? &l.memberTypes[i] : nullptr, values[i], {&l, i});
    }

    void WriteArray(const Object& object, int32_t id) {
        if (object.detail >= doc_.arrays.size() || !doc_.arrays[object.detail]) throw Error("an array object without its shape");
        const ArrayShape& o = doc_.ArrayOf(object);
        // The product starts at 1, so lengths 2 and 3 call for 6 values and any length of 0 calls
        // for none. An array without lengths would also give 1, which is why that case is refused
        // separately below.
        size_t total = 1;
        for (int32_t n : o.lengths) {
            // Must come before the cast, which would turn a negative length into a huge positive
            // one.
            if (n < 0) throw Error("an array length below 0");
            total *= size_t(n);
        }
        auto values = Values(object);
        if (o.lengths.empty() || total != values.size())
            throw Error("an array whose lengths do not match its " + std::to_string(values.size()) + " elements");
        // The short array records hold one length and no bounds. Everything else, including
        // one-dimensional arrays of classes, takes the general BinaryArray record.
        bool single = o.type == ArrayType::Single && o.lengths.size() == 1;
        if (single && o.element.binary == BinaryType::Primitive) {
            U8(uint8_t(RecordType::ArraySinglePrimitive));
            I32(id);
            I32(o.lengths[0]);
            U8(uint8_t(o.element.primitive));
        } else if (single && (o.element.binary == BinaryType::Object || o.element.binary == BinaryType::String)) {
            U8(uint8_t(o.element.binary == BinaryType::Object ? RecordType::ArraySingleObject : RecordType::ArraySingleString));
            I32(id);
            I32(o.lengths[0]);
        } else {
            // May write a library record, so it stands before the first byte of the array record;
            // TypeBytes then finds the id.
            EnsureLibraryOf(o.element);
            // Array types numbered 3 and up carry a lower bound for each dimension, written after
            // all the lengths.
            bool offset = uint8_t(o.type) >= 3;
            if (offset && o.lowerBounds.size() != o.lengths.size()) throw Error("an offset array without its lower bounds");
            U8(uint8_t(RecordType::BinaryArray));
            I32(id);
            U8(uint8_t(o.type));
            I32(int32_t(o.lengths.size()));
            for (int32_t n : o.lengths) I32(n);
            if (offset)
                for (int32_t b : o.lowerBounds) I32(b);
            const TypeInfo* element = &o.element;
            TypeBytes(std::span<const TypeInfo* const>(&element, 1));
        }
        for (size_t i = 0; i < values.size();) {
            // Neighbouring nulls are folded into one record: a single null takes 1 byte, a run of
            // 2 to 255 takes 2, and a longer one takes 5. A null in a primitive array is left to
            // WriteValue, which rejects it, as bare primitives have no room for a null record.
            if (o.element.binary != BinaryType::Primitive && values[i].isNull()) {
                size_t run = 1;
                while (i + run < values.size() && values[i + run].isNull()) ++run;
                if (run == 1) {
                    U8(uint8_t(RecordType::ObjectNull));
                } else if (run < 256) {
                    U8(uint8_t(RecordType::ObjectNullMultiple256));
                    U8(uint8_t(run));
                } else {
                    U8(uint8_t(RecordType::ObjectNullMultiple));
                    I32(int32_t(run));
                }
                i += run;
                continue;
            }
            WriteValue(&o.element, values[i], {nullptr, i});
            ++i;
        }
    }

    // Writes the bare value without its type. For Char and Decimal the object field is an index
    // into the texts instead of the objects. A Decimal is written with its length in front, a Char
    // as its bytes alone.
    void Primitive(const Value& v) {
        switch (v.type) {
            case PrimitiveType::Char:
            case PrimitiveType::Decimal: {
                if (v.object >= doc_.texts.size()) throw Error("a Char or Decimal value without its text");
                const std::string& t = doc_.texts[v.object];
                if (v.type == PrimitiveType::Decimal) Text(t);
                else out_.insert(out_.end(), t.begin(), t.end());
                break;
            }
            default: Raw(v.bits, PrimitiveSize(v.type));
        }
    }

    // Where a value stands, for the error text: a member of a class, or an array element.
    struct Where {
        const ClassLayout* layout;
        size_t index;
        std::string Text() const {
            return layout ? layout->name + "." + layout->memberNames[index] : "element " + std::to_string(index);
        }
    };

    void WriteValue(const TypeInfo* type, const Value& v, const Where& where) {
        // A declared primitive is written bare, so the reader relies on the declared type for its
        // size. A value of another type would shift everything after it, hence the strict check.
        if (type && type->binary == BinaryType::Primitive) {
            if (v.kind != Value::Kind::Primitive || v.type != type->primitive)
                throw Error(where.Text() + " is declared " + PrimitiveName(type->primitive) + " but holds another value");
            Primitive(v);
            return;
        }
        switch (v.kind) {
            case Value::Kind::Null: U8(uint8_t(RecordType::ObjectNull)); return;
            case Value::Kind::Primitive:
                if (!IsStorablePrimitive(v.type)) throw Error(where.Text() + " holds a primitive of no storable type");
                U8(uint8_t(RecordType::MemberPrimitiveTyped));
                U8(uint8_t(v.type));
                Primitive(v);
                return;
            case Value::Kind::Object: {
                uint32_t index = Check(v.object);
                const Object& o = doc_.objects[index];
                // A string is written in place where it first appears, and its id is kept, so a
                // string shared by three members gives one BinaryObjectString and two references
                // to it.
                bool firstString = o.kind == ObjectKind::String && ids_[index] == 0;
                if (v.inlined || firstString) {
                    int32_t id = next_++;
                    // The id of another object written in place is not kept. If that object is
                    // also referenced elsewhere, it gets a second id there and is written again
                    // from the queue.
                    if (firstString) ids_[index] = id;
                    WriteObject(index, id);
                    return;
                }
                // The first reference assigns the id and queues the object; later ones find the id
                // set and write just the reference. The reference may thus come before the object
                // it names.
                if (ids_[index] == 0) {
                    ids_[index] = next_++;
                    queue_.push_back(index);
                }
                U8(uint8_t(RecordType::MemberReference));
                I32(ids_[index]);
                return;
            }
        }
    }
};

}

// Convenience form that returns a new buffer; callers that save often can pass their own to the
// other overload and reuse its capacity.
std::vector<uint8_t> WriteDocument(const Document& document) {
    std::vector<uint8_t> out;
    WriteDocument(document, out);
    return out;
}

// Replaces whatever the buffer held. If the document is malformed the writer throws, and the
// buffer may then hold part of a stream, so its contents should be used only after a normal
// return.
void WriteDocument(const Document& document, std::vector<uint8_t>& out) {
    // One scratch per thread lets several threads write at once without a lock, each keeping its
    // own grown lists between calls.
    thread_local Scratch scratch;
    Writer(document, scratch, out).Write();
}

}
