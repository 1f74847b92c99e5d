/*
 * Checks the binary object-stream serializer at two levels. Typed calls (Serialize, Deserialize,
 * StreamWriter) work on the sample structs through their SerialMembers, and ReadDocument and
 * WriteDocument work on the untyped graph of objects behind them. Where a foreign layout or broken
 * input is needed, Stream assembles the bytes record by record. Bytes that break the format must
 * raise FormatError with an offset, while a well-formed stream that does not fit the requested C++
 * type must raise CastError.
 */
#include "engine/serial/Serializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {
using namespace engine::serial;
using Bytes = std::vector<uint8_t>;

constexpr std::string_view kLib = "Sample, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Test types that describe themselves the way the game's stored records do.
struct Cell {
    int32_t modifier = 0;
    int32_t cellId = 0;
    static constexpr std::string_view serialName = "Sample.Board+Cell";
    static constexpr std::string_view serialLibrary = kLib;
    // Marks the type as a struct, whose values sit inside the slot that holds them and are not
    // referred to by id. The inlined check on the list's items relies on this.
    static constexpr bool serialValueType = true;
    // S is deduced, so one member list can serve a const value being written and a mutable one
    // being read. The strings are the member names in the stream, and reading fails with a
    // CastError if one is absent.
    template <class S, class V> static void SerialMembers(S& s, V& v) {
        v.Field("modifier", s.modifier);
        v.Field("cellId", s.cellId);
    }
    bool operator==(const Cell&) const = default;
};

struct Board {
    std::vector<Cell> cells;
    static constexpr std::string_view serialName = "Sample.Board";
    static constexpr std::string_view serialLibrary = kLib;
    // List, unlike Field, stores the vector as a List`1 object that wraps an items array together
    // with a size and a version.
    template <class S, class V> static void SerialMembers(S& s, V& v) { v.List("cells", s.cells); }
};

// One member for each kind the serializer handles, with values picked to expose loss: the ends of
// the 64-bit ranges, a fraction that binary cannot hold exactly, text outside ASCII, a denormal
// and a negative zero, and a filled as well as an empty pointer.
struct Everything {
    int32_t i = -7;
    bool flag = true;
    uint8_t byte = 200;
    int64_t big = std::numeric_limits<int64_t>::min();
    uint64_t ubig = std::numeric_limits<uint64_t>::max();
    float f = 0.1f;
    double d = -1e-300;
    std::string name = "Grüße";
    std::vector<int32_t> ints{1, -2, 3};
    std::vector<bool> flags{true, false, true};
    std::vector<float> floats{std::numeric_limits<float>::denorm_min(), -0.0f};
    Cell inPlace{5, 6};
    std::shared_ptr<Board> board = std::make_shared<Board>();
    std::shared_ptr<Board> none;
    std::vector<Cell> cellArray{{1, 2}, {3, 4}};
    std::vector<int32_t> intList{9, 8};

    static constexpr std::string_view serialName = "Sample.Everything";
    static constexpr std::string_view serialLibrary = kLib;
    template <class S, class V> static void SerialMembers(S& s, V& v) {
        v.Field("i", s.i);
        v.Field("flag", s.flag);
        v.Field("byte", s.byte);
        v.Field("big", s.big);
        v.Field("ubig", s.ubig);
        v.Field("f", s.f);
        v.Field("d", s.d);
        v.Field("name", s.name);
        v.Field("ints", s.ints);
        v.Field("flags", s.flags);
        v.Field("floats", s.floats);
        v.Field("inPlace", s.inPlace);
        v.Field("board", s.board);
        v.Field("none", s.none);
        v.Field("cellArray", s.cellArray);
        v.List("intList", s.intList);
    }
};

// A linked node: the only way a typed stream can be cyclic.
struct Node {
    int32_t value = 0;
    std::shared_ptr<Node> next;
    static constexpr std::string_view serialName = "Sample.Node";
    static constexpr std::string_view serialLibrary = kLib;
    template <class S, class V> static void SerialMembers(S& s, V& v) {
        v.Field("value", s.value);
        v.Field("next", s.next);
    }
};

// The runtime's formatter writes exactly these bytes for a boxed 10 and a boxed true.
const Bytes kInt10 = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x04, 0x01, 0x00, 0x00, 0x00, 0x0c, 'S', 'y', 's', 't', 'e', 'm', '.', 'I', 'n', 't', '3', '2',
    0x01, 0x00, 0x00, 0x00, 0x07, 'm', '_', 'v', 'a', 'l', 'u', 'e', 0x00, 0x08, 0x0a, 0x00, 0x00, 0x00, 0x0b};
const Bytes kTrue = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x04, 0x01, 0x00, 0x00, 0x00, 0x0e, 'S', 'y', 's', 't', 'e', 'm', '.', 'B', 'o', 'o', 'l', 'e', 'a', 'n',
    0x01, 0x00, 0x00, 0x00, 0x07, 'm', '_', 'v', 'a', 'l', 'u', 'e', 0x00, 0x01, 0x01, 0x0b};

// Builds streams by hand, record by record, the way a foreign writer might lay them out.
struct Stream {
    Bytes b;
    Stream& U8(uint8_t v) { b.push_back(v); return *this; }
    // Writes the low byte first, so I32(10) gives 0a 00 00 00. The cast to unsigned keeps the
    // shifts well defined for negative ids and for the -1 in the header.
    Stream& I32(int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    // Writes the length as a single byte, which is enough only below 128 bytes: in this format the
    // top bit of a length byte means that another one follows.
    Stream& Text(std::string_view s) {
        U8(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // One type byte and four 32-bit fields make 17 bytes, so the first record after the header
    // starts at offset 17. The tests below count on that.
    Stream& Header(int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
    Stream& Library(int32_t id, std::string_view name = kLib) { return U8(12).I32(id).Text(name); }
    Stream& End() { return U8(11); }
};

TEST(Nrbf, BoxedPrimitivesMatchTheRuntimesGoldenBytes) {
    EXPECT_EQ(Serialize<int32_t>(10), kInt10);
    EXPECT_EQ(Serialize<bool>(true), kTrue);
    EXPECT_EQ(kInt10.size(), 54u);
    EXPECT_EQ(kTrue.size(), 53u);
    EXPECT_EQ(Deserialize<int32_t>(kInt10), 10);
    EXPECT_TRUE(Deserialize<bool>(kTrue));
    Bytes falseBytes = Serialize<bool>(false);
    // The stream is 53 bytes long and ends with the end record at index 52, so index 51 is the
    // value itself.
    EXPECT_EQ(falseBytes[51], 0x00);
    EXPECT_FALSE(Deserialize<bool>(falseBytes));
    EXPECT_EQ(Deserialize<int32_t>(Serialize<int32_t>(std::numeric_limits<int32_t>::min())), std::numeric_limits<int32_t>::min());
}

TEST(Nrbf, EveryMemberKindRoundTripsBitExactly) {
    Everything in;
    in.board->cells = {{2, 11}, {4, 12}};
    // A NaN with a payload compares unequal even to itself, and -0.0f compares equal to 0.0f. That
    // is why the floats are compared below as bit patterns and not with ==.
    in.floats.push_back(std::nanf("0x2a"));
    auto out = Deserialize<Everything>(Serialize(in));
    EXPECT_EQ(out.i, in.i);
    EXPECT_EQ(out.flag, in.flag);
    EXPECT_EQ(out.byte, in.byte);
    EXPECT_EQ(out.big, in.big);
    EXPECT_EQ(out.ubig, in.ubig);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.f), std::bit_cast<uint32_t>(in.f));
    EXPECT_EQ(std::bit_cast<uint64_t>(out.d), std::bit_cast<uint64_t>(in.d));
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(out.ints, in.ints);
    EXPECT_EQ(out.flags, in.flags);
    ASSERT_EQ(out.floats.size(), in.floats.size());
    for (size_t i = 0; i < in.floats.size(); ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(out.floats[i]), std::bit_cast<uint32_t>(in.floats[i])) << i;
    EXPECT_EQ(out.inPlace, in.inPlace);
    ASSERT_TRUE(out.board);
    EXPECT_EQ(out.board->cells, in.board->cells);
    EXPECT_FALSE(out.none);
    EXPECT_EQ(out.cellArray, in.cellArray);
    EXPECT_EQ(out.intList, in.intList);
}

TEST(Nrbf, ListOfStructsIsWrittenAsTheRuntimeLaysItOut) {
    Board board;
    board.cells = {{2, 11}, {4, 12}, {2, 13}};
    Document doc = ReadDocument(Serialize(board));
    // References in a Document are indices into doc.objects, not stream ids. The test follows them
    // from the board to its list and from the list to the items array.
    const Object& root = doc.objects[doc.root.object];
    EXPECT_EQ(doc.LayoutOf(root).name, "Sample.Board");
    EXPECT_EQ(doc.LayoutOf(root).library, kLib);
    ASSERT_EQ(doc.LayoutOf(root).memberTypes.size(), 1u);
    EXPECT_EQ(doc.LayoutOf(root).memberTypes[0],
              TypeInfo::SystemClass("System.Collections.Generic.List`1[[Sample.Board+Cell, " + std::string(kLib) + "]]"));
    const Object& list = doc.objects[doc.ValuesOf(root)[0].object];
    EXPECT_EQ(doc.LayoutOf(list).memberNames, (std::vector<std::string>{"_items", "_size", "_version"}));
    EXPECT_EQ(doc.LayoutOf(list).memberTypes[0], TypeInfo::Class("Sample.Board+Cell[]", std::string(kLib)));
    EXPECT_EQ(doc.ValuesOf(list)[1].asSigned(), 3);
    const Object& items = doc.objects[doc.ValuesOf(list)[0].object];
    EXPECT_EQ(doc.ArrayOf(items).element, TypeInfo::Class("Sample.Board+Cell", std::string(kLib)));
    ASSERT_EQ(items.count, 3u);
    for (auto& slot : doc.ValuesOf(items)) EXPECT_TRUE(slot.inlined);

    // Record by record: header, library 2, the board (1), the list (3), the array (4) whose first
    // slot carries the struct's layout and whose later slots point back at it with ClassWithId.
    Bytes bytes = Serialize(board);
    // Counts the matches at every start position. Adding the pattern's size to i, and not
    // subtracting it from the length, keeps the unsigned bound from wrapping when the pattern is
    // the longer one.
    auto count = [&](std::initializer_list<uint8_t> pattern) {
        int n = 0;
        for (size_t i = 0; i + pattern.size() <= bytes.size(); ++i)
            if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + long(i))) ++n;
        return n;
    };
    EXPECT_EQ(bytes[17], 12);                                // BinaryLibrary right after the header
    EXPECT_EQ(count({9, 3, 0, 0, 0}), 1);                    // board.cells -> object 3
    EXPECT_EQ(count({9, 4, 0, 0, 0}), 1);                    // list._items -> object 4
    EXPECT_EQ(count({7, 4, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 4}), 1);  // BinaryArray 4: Single, rank 1, length 3, Class
    EXPECT_EQ(count({1, 6, 0, 0, 0, 5, 0, 0, 0}), 1);        // slot 2: ClassWithId 6 -> layout of 5
    // Slot 3 in the same way. The ids run 1 for the board, 2 for the library, 3 for the list, 4
    // for the array, 5 for the first cell, then 6 and 7 for the cells that reuse its layout.
    EXPECT_EQ(count({1, 7, 0, 0, 0, 5, 0, 0, 0}), 1);
    EXPECT_EQ(bytes.back(), 11);
}

// A stream laid out as another writer may: the library declared in the middle of a member value,
// value-type slots with negative ids, spare capacity, a forward reference, runs of nulls and boxed
// primitives in an object array.
TEST(Nrbf, ReadsStreamsOfOtherWritersLayouts) {
    Stream s;
    s.Header().Library(2).U8(5).I32(1).Text("Sample.Board").I32(1).Text("cells").U8(3)
        .Text("System.Collections.Generic.List`1[[Sample.Board+Cell, Sample]]").I32(2);
    s.U8(9).I32(3);                                            // cells -> 3, defined later
    s.U8(4).I32(3).Text("System.Collections.Generic.List`1[[Sample.Board+Cell, Sample]]").I32(3)
        .Text("_items").Text("_size").Text("_version").U8(4).U8(0).U8(0).Text("Sample.Board+Cell[]").I32(2).U8(8).U8(8);
    // _items points to array 4, _size is 2 and _version is 7. The array has four slots, so the two
    // zero cells at its end are spare capacity and must not reach Board::cells.
    s.U8(9).I32(4).I32(2).I32(7);
    s.U8(7).I32(4).U8(0).I32(1).I32(4).U8(4).Text("Sample.Board+Cell").I32(2);
    s.Library(10, "Sample, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");  // declared where first needed
    // This cell names library 10, whose version differs from that of library 2 named by the
    // array's element type. It must still be read as a Cell, here with modifier 64 and cellId 11.
    s.U8(5).I32(-5).Text("Sample.Board+Cell").I32(2).Text("modifier").Text("cellId").U8(0).U8(0).U8(8).U8(8).I32(10).I32(64).I32(11);
    // Record type 1 holds the object's own id, then the id of the object whose layout it borrows,
    // then only the values: modifier 32 and cellId 12.
    s.U8(1).I32(-6).I32(-5).I32(32).I32(12);
    s.U8(1).I32(-7).I32(-5).I32(0).I32(0);
    s.U8(1).I32(-8).I32(-5).I32(0).I32(0);
    s.End();
    s.U8(0xde).U8(0xad);  // left-over bytes of an older, longer file
    size_t consumed = 0;
    // The count stops after the end record, so the two left-over bytes are neither read nor
    // treated as an error.
    ReadDocument(s.b, {}, &consumed);
    EXPECT_EQ(consumed, s.b.size() - 2);
    Board board = Deserialize<Board>(s.b);
    EXPECT_EQ(board.cells, (std::vector<Cell>{{64, 11}, {32, 12}}));

    Stream o;
    // An object array of six: record 13 covers three nulls (slots 0 to 2), record 8 a boxed Int32
    // of 42 (slot 3), record 6 the string "hi" (slot 4) and record 10 a single null (slot 5).
    o.Header().U8(16).I32(1).I32(6).U8(13).U8(3).U8(8).U8(8).I32(42).U8(6).I32(2).Text("hi").U8(10).End();
    Document doc = ReadDocument(o.b);
    auto elements = doc.ValuesOf(doc.objects[doc.root.object]);
    ASSERT_EQ(elements.size(), 6u);
    EXPECT_TRUE(elements[0].isNull() && elements[2].isNull() && elements[5].isNull());
    EXPECT_EQ(elements[3].asSigned(), 42);
    EXPECT_EQ(doc.TextOf(doc.objects[elements[4].object]), "hi");
    // Written back, the runs of nulls come out as the same records.
    EXPECT_EQ(WriteDocument(doc), o.b);
}

TEST(Nrbf, WrongTypeMissingMemberAndCycleAreCastErrors) {
    struct Case {
        const char* name;
        std::function<void()> read;
        const char* expected;
    };
    Stream cyclic;  // node 1 -> node 3 -> node 1
    cyclic.Header().Library(2).U8(5).I32(1).Text("Sample.Node").I32(2).Text("value").Text("next").U8(0).U8(4).U8(8)
        .Text("Sample.Node").I32(2).I32(2).I32(1).U8(9).I32(3);
    // Node 3 borrows the layout of node 1 and points back to it. Reading therefore meets node 1
    // again at root.next.next, which is the path the error must name.
    cyclic.U8(1).I32(3).I32(1).I32(2).U8(9).I32(1).End();
    Stream missing;
    missing.Header().Library(2).U8(5).I32(1).Text("Sample.Node").I32(1).Text("value").U8(0).U8(8).I32(2).I32(5).End();
    Stream badList;  // _size larger than the array
    badList.Header().Library(2).U8(5).I32(1).Text("Sample.Board").I32(1).Text("cells").U8(3).Text("System.Collections.Generic.List`1[[x]]")
        .I32(2).U8(9).I32(3);
    // The items array holds one Int32 and no cells, while _size claims 3. The case below expects
    // the complaint about the element type, so that check has to come before any complaint about
    // the size.
    badList.U8(4).I32(3).Text("System.Collections.Generic.List`1[[x]]").I32(2).Text("_items").Text("_size").U8(7).U8(0).U8(8).U8(8)
        .U8(9).I32(4).I32(3).U8(15).I32(4).I32(1).U8(8).I32(1).End();
    // The lambdas capture the streams above by reference, so those must outlive this vector. Each
    // expected text is only a part of the message, and where it includes a path, that path leads
    // to the member that failed.
    std::vector<Case> cases = {
        {"int read as flag", [] { Deserialize<bool>(kInt10); }, "root: expected System.Boolean, found an object of class System.Int32"},
        {"flag read as int", [] { Deserialize<int32_t>(kTrue); }, "expected System.Int32"},
        {"flag read as record", [] { Deserialize<std::shared_ptr<Board>>(kTrue); }, "expected Sample.Board"},
        {"cycle", [&] { Deserialize<std::shared_ptr<Node>>(cyclic.b); }, "next.next: the stream refers back to an object that contains it"},
        {"missing member", [&] { Deserialize<Node>(missing.b); }, "class Sample.Node has no member next"},
        {"list of another element type", [&] { Deserialize<Board>(badList.b); }, "cells._items: expected Sample.Board+Cell[], found an array of Int32"},
    };
    for (auto& c : cases) {
        // EXPECT_THROW would check only the type. Catching here lets the message be compared too,
        // and an exception of another type escapes and fails the test.
        try {
            c.read();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CastError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(Nrbf, DamagedStreamsGiveFormatErrorsWithTheirOffset) {
    // The return type is deduced as Stream and not Stream&, so the result is copied out before the
    // temporary is gone. Each case starts from a fresh header.
    auto header = [] { return Stream().Header(); };
    struct Case {
        const char* name;
        Bytes bytes;
        size_t offset;
        const char* expected;
    };
    // Each offset points to the field or record at fault, counted by hand from the 17-byte header.
    // For "huge member count" the record type is at 17, the id at 18 to 21, the name's length at
    // 22 and its one letter at 23, so the count starts at 24. In "lengths overflow" 0x10000 times
    // 0x10000 is 2^32, which would wrap to 0 in 32 bits; the second length, at 31, gets the blame.
    std::vector<Case> cases = {
        {"empty", {}, 0, "expected the stream header"},
        {"not a stream", {'{', '"', 'a', '"', '}'}, 0, "expected the stream header (record type 0), found byte 123"},
        {"version 2", Stream().U8(0).I32(1).I32(-1).I32(2).I32(0).b, 9, "expected format version 1.0, found 2.0"},
        {"unknown record", header().U8(0x63).b, 17, "found byte 99, which is no record type"},
        {"method call", header().U8(21).b, 17, "MethodCall (record type 21)"},
        {"no message end", header().b, 17, "expected a record"},
        {"root never defined", header().End().b, 1, "root object 1, which the stream never defines"},
        {"huge member count", header().U8(4).I32(1).Text("X").I32(0x7fffffff).b, 24, "member count is 2147483647, more than"},
        {"huge primitive array", header().U8(15).I32(1).I32(0x7fffffff).U8(8).b, 22, "array length is 2147483647"},
        {"negative array length", header().U8(15).I32(1).I32(-1).U8(8).b, 22, "expected 0 or more"},
        {"not a primitive", header().U8(15).I32(1).I32(1).U8(4).b, 26, "a primitive type from 1 to 16"},
        {"rank 0", header().U8(7).I32(1).U8(0).I32(0).b, 23, "rank is 0"},
        {"lengths overflow", header().U8(7).I32(1).U8(2).I32(2).I32(0x10000).I32(0x10000).b, 31, "more than 1048576 elements"},
        {"nulls past the end", header().U8(16).I32(1).I32(3).U8(14).I32(0x7fffffff).b, 26, "2147483647 nulls run past the array's end"},
        {"nulls outside an array", header().U8(4).I32(1).Text("X").I32(1).Text("m").U8(2).U8(13).U8(2).b, 31, "may only stand in an array"},
        {"dangling reference", header().U8(16).I32(1).I32(1).U8(9).I32(7).End().b, 26, "reference to object 7, which the stream never defines"},
        {"duplicate id", header().U8(6).I32(1).Text("a").U8(6).I32(1).Text("b").End().b, 24, "object id 1 is defined twice"},
        {"unknown metadata", header().U8(1).I32(1).I32(9).b, 22, "takes its members from object 9"},
        {"unknown library", header().U8(5).I32(1).Text("X").I32(0).I32(3).b, 28, "library id 3 is used before"},
        {"string runs out", header().U8(6).I32(1).U8(50).U8('a').b, 23, "expected a string (50 bytes)"},
        {"length past 31 bits", header().U8(6).I32(1).U8(0xff).U8(0xff).U8(0xff).U8(0xff).U8(0x7f).b, 22, "does not fit in 31 bits"},
    };
    for (auto& c : cases) {
        try {
            ReadDocument(c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.offset(), c.offset) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
            // The message itself must begin with the same offset that the exception reports.
            EXPECT_EQ(std::string(e.what()).rfind("offset " + std::to_string(c.offset) + ": ", 0), 0u) << c.name;
        }
    }
}

TEST(Nrbf, EveryTruncationOfAValidStreamIsAFormatError) {
    Everything value;
    value.board->cells = {{2, 11}, {4, 12}};
    Bytes full = Serialize(value);
    // Runs from the empty stream to one byte short of the full one. Even that last cut must fail,
    // because the byte it loses is the end record.
    for (size_t n = 0; n < full.size(); ++n) {
        Bytes cut(full.begin(), full.begin() + long(n));
        EXPECT_THROW(ReadDocument(cut), FormatError) << "cut at " << n;
    }
}

TEST(Nrbf, NestingAndValueCountsAreBounded) {
    // 100 strings nested as in-place members of in-place objects.
    Stream deep;
    deep.Header();
    // Each object has one member whose value is the next record, so every round goes one level
    // deeper. The stream stops without closing anything, so the depth limit has to trigger before
    // the reader runs out of bytes.
    for (int i = 0; i < 100; ++i) deep.U8(2).I32(i + 1).Text("X").I32(1).Text("m");
    // The inner catch checks the message and rethrows, so that EXPECT_THROW still sees the
    // exception and its type.
    EXPECT_THROW(
        {
            try {
                ReadDocument(deep.b);
            } catch (const FormatError& e) {
                EXPECT_NE(std::string(e.what()).find("nested more than 64 deep"), std::string::npos) << e.what();
                throw;
            }
        },
        FormatError);

    // A few bytes that claim a billion nulls.
    Stream nulls;
    // The run of nulls is exactly as long as the array, so it does not run past the end. These 38
    // bytes have to be refused for the number of values they claim.
    nulls.Header().U8(7).I32(1).U8(0).I32(1).I32(1 << 30).U8(2).U8(14).I32(1 << 30).End();
    EXPECT_THROW(ReadDocument(nulls.b), FormatError);
    ReadLimits tight;
    // Everything has 16 members of its own, well over a limit of 4.
    tight.maxValues = 4;
    EXPECT_THROW(ReadDocument(Serialize(Everything{}), tight), FormatError);
}

TEST(Nrbf, NullRootIsRefusedOnWriteAndReadAsNull) {
    EXPECT_THROW(Serialize(std::shared_ptr<Board>()), Error);
    Stream s;
    // A null record stands where the root object would be, so the pointer reads as null although
    // the header names root 1. With no record at all there, the damaged-stream case "root never
    // defined" expects a FormatError.
    s.Header().U8(10).End();
    EXPECT_EQ(Deserialize<std::shared_ptr<Board>>(s.b), nullptr);
    // A plain Board has no way to represent null, so the same stream is a CastError here.
    EXPECT_THROW(Deserialize<Board>(s.b), CastError);
}

TEST(Nrbf, ShortNamesDropNamespaces) {
    struct Local {};
    EXPECT_EQ(ShortName<int32_t>(), "Int32");
    EXPECT_EQ(ShortName<bool>(), "Boolean");
    EXPECT_EQ(ShortName<Board>(), "Board");
    // The enclosing class goes as well as the namespace: "Sample.Board+Cell" becomes "Cell".
    EXPECT_EQ(ShortName<Cell>(), "Cell");
    EXPECT_EQ(ShortName<std::shared_ptr<Board>>(), "Board");
    // A vector describes no serial name of its own. Only the start of the result is checked, since
    // the rest depends on how the library spells its template arguments.
    EXPECT_EQ(ShortName<std::vector<std::string>>().rfind("vector<", 0), 0u);
    // A type counts as serializable here when it describes itself, or when it is a shared_ptr to
    // one that does. Neither std::string nor the empty Local has a description.
    EXPECT_FALSE(Serializable<std::string>);
    EXPECT_FALSE(Serializable<Local>);
    EXPECT_TRUE(Serializable<std::shared_ptr<Node>>);
}

}

TEST(Nrbf, AVeryLongChainOfReferencesIsACastErrorNotAStackOverflow) {
    // Nodes, each the next member of the one before: flat in the stream, deep as objects.
    auto chainOf = [](int nodes) {
        Stream chain;
        chain.Header().Library(2).U8(5).I32(1).Text("Sample.Node").I32(2).Text("value").Text("next").U8(0).U8(4).U8(8)
            .Text("Sample.Node").I32(2).I32(2).I32(1).U8(9).I32(2);
        // Node 1 above carries the full layout and points to node 2. Each node here borrows that
        // layout, stores its own number and points to k + 1, and the last one ends in null. At
        // least two nodes are needed, since with one the last record would define id 1 again.
        for (int k = 2; k < nodes; ++k) chain.U8(1).I32(k).I32(1).I32(k).U8(9).I32(k + 1);
        chain.U8(1).I32(nodes).I32(1).I32(nodes).U8(10).End();
        return chain.b;
    };
    auto shortChain = Deserialize<std::shared_ptr<Node>>(chainOf(100));
    int length = 0;
    for (auto n = shortChain; n; n = n->next) ++length;
    EXPECT_EQ(length, 100);
    Bytes deep = chainOf(5000);
    // The nodes are separate records side by side, so the limit on nested records does not apply.
    // The depth only appears when Deserialize follows next from node to node.
    EXPECT_NO_THROW(ReadDocument(deep)) << "the stream itself is well formed";
    // Together with the chain of 100 above, this pins the allowed depth to somewhere from 100 up
    // to, but not including, 5000.
    EXPECT_THROW(Deserialize<std::shared_ptr<Node>>(deep), CastError);
}

// A writer kept for many saves reuses what the last one built: nothing of an earlier value, a
// failed write or a different type may reach the next stream. Each must equal a fresh write.
TEST(Nrbf, AKeptWriterWritesWhatAFreshOneWould) {
    StreamWriter writer;
    Everything rich;
    rich.board->cells = {{2, 11}, {4, 12}};
    Everything plain;
    plain.name = "";
    plain.ints.clear();
    plain.cellArray.clear();
    // Copies the returned span and compares it at once, before the writer is used again.
    auto same = [](std::span<const uint8_t> kept, const Bytes& fresh) { return Bytes(kept.begin(), kept.end()) == fresh; };
    // The order matters, as each write follows one that could leave something behind: a large
    // record before a smaller one, then a refused null, then another type, then the large record
    // and the first value again.
    EXPECT_TRUE(same(writer.Write<int32_t>(10), kInt10));
    EXPECT_TRUE(same(writer.Write(rich), Serialize(rich)));
    EXPECT_TRUE(same(writer.Write(plain), Serialize(plain))) << "a smaller record after a larger one";
    EXPECT_THROW(writer.Write(std::shared_ptr<Board>()), Error);
    EXPECT_TRUE(same(writer.Write(true), kTrue)) << "after a refused write";
    EXPECT_TRUE(same(writer.Write(rich), Serialize(rich)));
    EXPECT_TRUE(same(writer.Write<int32_t>(10), kInt10));
}
