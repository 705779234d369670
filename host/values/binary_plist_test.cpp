/*
 * Tests the binary reader and writer from three sides: round trips through both, hand-assembled
 * files that the reader must accept or refuse with an exact status, and exchange with Python's
 * plistlib. Layout and Assemble turn raw object bytes into a complete file, and SetTrailerField
 * damages one field afterwards. Results are mostly compared with Identical, which is stricter than
 * the values' own equality. The interop tests run a script that reads or writes one file per case
 * name, and Expected builds the matching value here.
 */
#include "host/values/binary_plist.h"

#include "host/values/binary_plist_internal.h"
#include "testing/fixtures/hex_bytes.h"
#include "testing/fixtures/settings_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

namespace wb {
namespace {

using Bytes = std::vector<uint8_t>;

// Equal with the same kinds and representations: 5 is not 5.0, and reals and
// dates compare by their bits.
bool Identical(const Value& a, const Value& b) {
  // Equal kinds are settled first, so the pointers taken from b below are not null.
  if (a.kind() != b.kind()) return false;
  if (const Number* x = a.asNumber()) {
    const Number* y = b.asNumber();
    if (x->representation() != y->representation()) return false;
    // Comparing bits tells 0.0 from -0.0 and lets a NaN match itself, neither of which == on
    // doubles would do.
    if (x->isReal()) return std::bit_cast<uint64_t>(x->doubleValue()) == std::bit_cast<uint64_t>(y->doubleValue());
    return x->uint64Value() == y->uint64Value();
  }
  if (const Date* x = a.asDate()) {
    return std::bit_cast<uint64_t>(x->secondsSince2001()) == std::bit_cast<uint64_t>(b.asDate()->secondsSince2001());
  }
  if (const Array* x = a.asArray()) {
    const Array* y = b.asArray();
    if (x->count() != y->count()) return false;
    for (size_t i = 0; i < x->count(); ++i) {
      if (!Identical(*x->at(i), *y->at(i))) return false;
    }
    return true;
  }
  if (const Dictionary* x = a.asDictionary()) {
    const Dictionary* y = b.asDictionary();
    if (x->count() != y->count()) return false;
    for (const auto& entry : *x) {
      // Looked up by key, so the order of entries does not matter. With equal counts, finding each
      // key of x in y shows that the key sets are the same.
      const Value* theirs = y->get(*entry.key);
      if (!theirs || !Identical(*entry.value, *theirs)) return false;
    }
    return true;
  }
  // What remains, such as strings, data and Booleans, has no second representation to tell apart.
  return a.equals(b);
}

// EXPECT is used because a gtest ASSERT cannot return from a function with a result. After a
// failure the test goes on with empty bytes, as the writer leaves its output unchanged.
Bytes Write(const Value& value) {
  Bytes bytes;
  EXPECT_EQ(PropertyList_WriteBinary(value, &bytes), kMXPStatus_NoError);
  return bytes;
}

MXPStatus Read(const Bytes& bytes, ValuePtr* out = nullptr, Mutability mutability = Mutability::Immutable) {
  // Takes the result when a test wants just the status; the reader refuses a null out pointer.
  ValuePtr ignored;
  return PropertyList_ReadBinary(bytes, mutability, out ? out : &ignored);
}

// A file of the given objects, with the narrowest offsets that hold them;
// SetTrailerField then spoils one field of its trailer.
struct Layout {
  // Raw encoded objects, marker included. An object's position in this vector is the number by
  // which references name it.
  std::vector<Bytes> objects;
  uint8_t refSize = 1;
  uint64_t topObject = 0;
};

// Lays out header, objects, offset table and trailer without checking the objects, so that
// malformed ones reach the reader as they are.
Bytes Assemble(const Layout& layout) {
  Bytes file(std::begin(kBinaryPlistMagic), std::end(kBinaryPlistMagic));
  std::vector<uint64_t> offsets;
  for (const Bytes& object : layout.objects) {
    // Taken before the object is appended, when the file's size is the position where the object
    // will start.
    offsets.push_back(file.size());
    file.insert(file.end(), object.begin(), object.end());
  }
  const uint64_t tableOffset = file.size();
  // The table lies behind the objects, so a width that can hold its offset can hold theirs.
  const uint8_t offsetSize = tableOffset > 0xFFFF ? 4 : tableOffset > 0xFF ? 2 : 1;
  auto put = [&](uint64_t v, size_t size) {
    // Writes the most significant byte first. The decrement inside the condition lets the unsigned
    // index reach 0 and stop there: 300 in two bytes is written with shifts 8 and 0, as 01 2C.
    for (size_t i = size; i-- > 0;) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint64_t offset : offsets) put(offset, offsetSize);
  // Six bytes of padding put the offset size at trailer offset 6. With two size bytes and three
  // 8-byte fields the trailer comes to 32 bytes.
  file.insert(file.end(), 6, 0);
  file.push_back(offsetSize);
  file.push_back(layout.refSize);
  put(layout.objects.size(), 8);
  put(layout.topObject, 8);
  put(tableOffset, 8);
  return file;
}

// field counts from the start of the trailer, and size must be that field's width, or its
// neighbours are overwritten too.
void SetTrailerField(Bytes* file, size_t field, uint64_t value, size_t size) {
  uint8_t* p = file->data() + file->size() - kBinaryPlistTrailerSize + field;
  for (size_t i = size; i-- > 0;) *p++ = static_cast<uint8_t>(value >> (8 * i));
}

// `levels` arrays, each holding the next; the innermost is empty.
Layout NestedArrays(size_t levels) {
  Layout layout;
  // Depth tests use 257 levels, whose last index, 256, does not fit in one byte.
  layout.refSize = 2;
  // Stops one short, leaving the last level to the empty array below. Three levels give A1 00 01,
  // A1 00 02 and A0.
  for (size_t i = 0; i + 1 < levels; ++i) {
    layout.objects.push_back({0xA1, static_cast<uint8_t>((i + 1) >> 8), static_cast<uint8_t>(i + 1)});
  }
  layout.objects.push_back({0xA0});
  return layout;
}

// The value counterpart of NestedArrays, for the writer: one array for levels 1, then one more
// inside per level.
Ref<Array> NestedValue(size_t levels) {
  auto top = Array::create();
  Array* inner = top.get();
  for (size_t i = 1; i < levels; ++i) {
    auto next = Array::create();
    inner->append(next);
    // next goes out of scope at the end of the iteration, so this pointer relies on the enclosing
    // array holding its item.
    inner = next.get();
  }
  return top;
}

// The fixture is written once and read back in the three mutability modes; the contents must be
// the same in each and only mutability may differ.
TEST(BinaryPlistRoundTrip, SettingsFixtureKeepsEveryValue) {
  const auto fixture = testing::MakeSettingsFixture();
  const Bytes bytes = Write(*fixture);
  ASSERT_TRUE(PropertyList_IsBinary(bytes));
  for (Mutability mutability :
       {Mutability::Immutable, Mutability::MutableContainers, Mutability::MutableContainersAndLeaves}) {
    SCOPED_TRACE(static_cast<int>(mutability));
    ValuePtr value;
    ASSERT_EQ(Read(bytes, &value, mutability), kMXPStatus_NoError);
    // Identical does not look at mutability, which is why it is checked separately below.
    EXPECT_TRUE(Identical(*value, *fixture));

    const bool containers = mutability != Mutability::Immutable;
    const bool leaves = mutability == Mutability::MutableContainersAndLeaves;
    const Dictionary* root = value->asDictionary();
    EXPECT_EQ(root->isMutable(), containers);
    // A container two levels down shows that the mode reaches nested containers and not just the
    // root.
    EXPECT_EQ(root->get("WiFi")->asDictionary()->get("radios")->isMutable(), containers);
    // Strings and data stay immutable in the middle mode, where the containers around them are
    // mutable.
    EXPECT_EQ(root->get("syNm")->isMutable(), leaves);
    EXPECT_EQ(root->get("syBl")->isMutable(), leaves);
  }
}

TEST(BinaryPlistWrite, GoldenBytesOfSmallValue) {
  // Pins the exact encoding: object order, narrowest widths and the trailer. The objects end at
  // 0x30 = 48, and nine 1-byte offsets plus 32 trailer bytes make a file of 89 bytes.
  auto value = Dictionary::create();
  value->set("k", MakeString("k"));
  auto list = Array::create();
  // A negative number needs the 8-byte form, since shorter integers are read as unsigned. 300 is
  // 0x012C and fits in two bytes.
  list->append(MakeNumber(-1));
  list->append(MakeNumber(300));
  list->append(MakeBoolean(true));
  value->set("n", list);
  // The key is not ASCII, so it is stored as one UTF-16 unit, 00 E9, and not as its two UTF-8
  // bytes.
  value->set("é", MakeReal(2.5));
  // Keys, then values depth first; "k" is written once for key and value.
  const Bytes expected = {
      'b', 'p', 'l', 'i', 's', 't', '0', '0',
      0xD3, 0x01, 0x02, 0x03, 0x01, 0x04, 0x08,              // 0 @08: {k: k, n: [..], é: 2.5}
      0x51, 'k',                                               // 1 @0F
      0x51, 'n',                                               // 2 @11
      0x61, 0x00, 0xE9,                                        // 3 @13: "é" in UTF-16
      0xA3, 0x05, 0x06, 0x07,                                  // 4 @16
      0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,    // 5 @1A: -1
      0x11, 0x01, 0x2C,                                        // 6 @23: 300
      0x09,                                                    // 7 @26: true
      0x23, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    // 8 @27: 2.5
      0x08, 0x0F, 0x11, 0x13, 0x16, 0x1A, 0x23, 0x26, 0x27,    // offset table @30
      0, 0, 0, 0, 0, 0, 1, 1,                                  // offset and reference sizes
      0, 0, 0, 0, 0, 0, 0, 9,                                  // objects
      0, 0, 0, 0, 0, 0, 0, 0,                                  // top object
      0, 0, 0, 0, 0, 0, 0, 0x30,                               // offset table offset
  };
  EXPECT_EQ(Write(*value), expected);
}

TEST(BinaryPlistWrite, EqualLeavesAreWrittenOnce) {
  auto value = Array::create();
  // Six items, but just two distinct leaves; new value objects are requested in each round, so the
  // writer has to compare contents rather than pointers.
  for (int i = 0; i < 3; ++i) {
    value->append(MakeString("Living Room Base"));
    value->append(MakeNumber(7));
  }
  value->append(MakeReal(7.0));  // equal to 7, but a real: its own object
  const Bytes bytes = Write(*value);
  const std::string text(bytes.begin(), bytes.end());
  const size_t first = text.find("Living Room Base");
  ASSERT_NE(first, std::string::npos);
  // Searching again from just behind the first hit would find a second copy of the text.
  EXPECT_EQ(text.find("Living Room Base", first + 1), std::string::npos);
  // The trailer takes the last 32 bytes and the object count its bytes 8 to 15, so the count's
  // lowest byte is 17 from the end.
  EXPECT_EQ(bytes[bytes.size() - 17], 4);  // array, string, 7 and 7.0

  ValuePtr back;
  ASSERT_EQ(Read(bytes, &back), kMXPStatus_NoError);
  // Guards against merging 7 and 7.0, which would read back as the same kind of number.
  EXPECT_TRUE(Identical(*back, *value));
}

TEST(BinaryPlistWrite, RefusesWhatCannotBeWritten) {
  auto cyclic = Array::create();
  // The array becomes its own item, so a writer that just followed items would not end.
  cyclic->append(cyclic);
  auto numberKey = Dictionary::create();
  numberKey->set(MakeNumber(1), MakeString("one"));
  auto badText = Array::create();
  // C3 opens a two-byte sequence, and the second byte is absent.
  badText->append(MakeString("\xC3"));
  auto surrogate = Array::create();
  surrogate->append(MakeString("\xED\xA0\x80"));  // U+D800 spelled in UTF-8
  auto overlong = Array::create();
  // C0 AF spells "/" in two bytes; UTF-8 demands the shortest form, so this is invalid.
  overlong->append(MakeString("\xC0\xAF"));

  struct {
    const char* name;
    ValuePtr value;
    MXPStatus status;
  } cases[] = {
      {"contains itself", cyclic, kMXPStatus_BadArgument},
      {"number key", numberKey, kMXPStatus_WrongKind},
      {"truncated UTF-8", badText, kMXPStatus_NotUTF8},
      {"surrogate in UTF-8", surrogate, kMXPStatus_NotUTF8},
      {"overlong UTF-8", overlong, kMXPStatus_NotUTF8},
      {"too deep", NestedValue(kPropertyListMaxDepth + 1), kMXPStatus_TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Known bytes in the output show that a failed write neither clears it nor adds to it.
    Bytes out = {1, 2, 3};
    EXPECT_EQ(PropertyList_WriteBinary(*c.value, &out), c.status);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
  }
  cyclic->removeAll();  // breaks the reference cycle so that the array is freed
  // The value itself can be written, as the next check shows, so the null pointer is what causes
  // the refusal.
  EXPECT_EQ(PropertyList_WriteBinary(*NestedValue(kPropertyListMaxDepth), nullptr), kMXPStatus_BadArgument);
  Bytes deepest;
  // 256 levels pass and the 257 in the table above fail, which pins the limit from both sides. The
  // same bytes must then be readable, so reader and writer have to count levels alike.
  EXPECT_EQ(PropertyList_WriteBinary(*NestedValue(kPropertyListMaxDepth), &deepest), kMXPStatus_NoError);
  EXPECT_EQ(Read(deepest), kMXPStatus_NoError);
}

TEST(BinaryPlistRead, AcceptsEveryObjectForm) {
  auto uid = Dictionary::create();
  // Reading a UID is expected to give this one-key dictionary; the bytes 01 2C below are 300.
  uid->set(kBinaryPlistUIDKey, MakeNumber(300));
  // Each object becomes the sole object of a file, so it is also the top object and its value is
  // the whole result. The integer rows sit at the edges of the rules: 4 bytes of FF are positive,
  // and the 16-byte form reaches UINT64_MAX and INT64_MIN.
  struct {
    const char* name;
    Bytes object;
    ValuePtr expected;
  } cases[] = {
      {"UID", {0x81, 0x01, 0x2C}, uid},
      {"4-byte real", {0x22, 0x3F, 0xC0, 0x00, 0x00}, MakeReal(1.5)},
      {"16-byte unsigned", {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       Number::createUnsigned(UINT64_MAX)},
      {"16-byte negative", {0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0},
       MakeNumber(INT64_MIN)},
      {"4-byte unsigned", {0x12, 0xFF, 0xFF, 0xFF, 0xFF}, MakeNumber(4294967295LL)},
      {"count in an integer object", {0x5F, 0x10, 0x03, 'a', 'b', 'c'}, MakeString("abc")},
      {"surrogate pair", {0x62, 0xD8, 0x3D, 0xDC, 0xF6}, MakeString("\xF0\x9F\x93\xB6")},
      {"NUL in UTF-16", {0x62, 0x00, 0x00, 0x00, 0xE9}, MakeString(std::string_view("\0\xC3\xA9", 3))},
      {"date", {0x33, 0xC1, 0xCD, 0x27, 0xE4, 0x40, 0x00, 0x00, 0x00}, Date::create(-978307200.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ValuePtr value;
    ASSERT_EQ(Read(Assemble({{c.object}}), &value), kMXPStatus_NoError);
    // Identical also checks the representation, so 1.5 from a 4-byte real must come back as a
    // real.
    EXPECT_TRUE(Identical(*value, *c.expected));
  }
}

TEST(BinaryPlistRead, RefusesEveryTruncatedPrefix) {
  auto golden = Dictionary::create();
  // Small on purpose but varied: a two-byte integer, an ASCII key, and a key and a string that
  // need UTF-16. The fixture in the loop below adds a larger file.
  golden->set("n", MakeNumber(300));
  golden->set("é", MakeString("ゲスト"));
  for (const ValuePtr& value : {ValuePtr(golden), ValuePtr(testing::MakeSettingsFixture(1, 2))}) {
    const Bytes bytes = Write(*value);
    // Covers the lengths from 0 to one byte short of the file. A shortened file has the wrong
    // bytes where its trailer should be, and the reader must notice this for each length. Which
    // status it reports depends on the cut, so it is just required to fail.
    for (size_t size = 0; size < bytes.size(); ++size) {
      const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
      // ASSERT stops at the first bad length instead of reporting thousands.
      ASSERT_NE(Read(prefix), kMXPStatus_NoError) << "prefix of " << size << " bytes";
    }
  }
}

TEST(BinaryPlistRead, RefusesHostileInputs) {
  // The smallest valid file here: the header, an empty array at offset 8, its one offset at 9 and
  // the trailer at 10, 42 bytes together. The trailer cases each change one field of it.
  const Layout oneArray = {{{0xA0}}};
  // Assembles a valid file and then overwrites one trailer field, so a refusal can be traced to
  // that field.
  auto withTrailer = [](Layout layout, size_t field, uint64_t value, size_t size) {
    Bytes file = Assemble(layout);
    SetTrailerField(&file, field, value, size);
    return file;
  };
  // 40 arrays, each holding the next twice: 2^40 values if expanded.
  Layout laughs;
  // Objects 0 to 38 are arrays naming the next object twice, and object 39 is an integer. The file
  // has 199 bytes, so the reader may expand 65536 + 8 * 199 = 67128 references before it must
  // stop.
  for (uint8_t i = 0; i < 39; ++i) laughs.objects.push_back({0xA2, uint8_t(i + 1), uint8_t(i + 1)});
  laughs.objects.push_back({0x10, 0x01});
  // An array of 1000 references to an array of 1000 integers: a million values from 4 KB.
  Layout million;
  // Two-byte references make each array 4 + 2000 bytes and the file 4056. The budget is then 65536
  // + 32448 = 97984: the outer array takes 1000, 96 inner arrays take 96000, and the 97th finds
  // 984 left and is refused.
  million.refSize = 2;
  for (uint8_t next : {uint8_t{1}, uint8_t{2}}) {
    // AF says that the count follows, 11 that it is a two-byte integer, and 03 E8 is 1000.
    Bytes array = {0xAF, 0x11, 0x03, 0xE8};
    for (int i = 0; i < 1000; ++i) array.insert(array.end(), {0x00, next});
    million.objects.push_back(array);
  }
  million.objects.push_back({0x10, 0x01});
  const Bytes simple = Assemble(oneArray);
  // The end of the offset table, which is also where the trailer starts. The table has one entry
  // of one byte, so the byte at tableEnd - 1 is the array's offset.
  const size_t tableEnd = simple.size() - kBinaryPlistTrailerSize;

  // Statuses are exact, so they also fix the order of the reader's checks. An absurd array count
  // must be an underrun rather than too large, meaning that the bounds are tested before the
  // reference budget.
  struct {
    const char* name;
    Bytes file;
    MXPStatus status;
  } cases[] = {
      {"empty", {}, kMXPStatus_Underrun},
      {"header only", Bytes(std::begin(kBinaryPlistMagic), std::end(kBinaryPlistMagic)), kMXPStatus_Underrun},
      {"other magic", Bytes{'b', 'p', 'l', 'i', 's', 't', '1', '5'}, kMXPStatus_BadMagic},
      {"XML", Bytes{'<', '?', 'x', 'm', 'l'}, kMXPStatus_BadMagic},
      {"ref size 0", withTrailer(oneArray, kBinaryPlistTrailerRefSize, 0, 1), kMXPStatus_BadMagic},
      {"ref size 9", withTrailer(oneArray, kBinaryPlistTrailerRefSize, 9, 1), kMXPStatus_BadMagic},
      {"offset size 0", withTrailer(oneArray, kBinaryPlistTrailerOffsetSize, 0, 1), kMXPStatus_BadMagic},
      {"offset size 9", withTrailer(oneArray, kBinaryPlistTrailerOffsetSize, 9, 1), kMXPStatus_BadMagic},
      {"no objects", withTrailer(oneArray, kBinaryPlistTrailerObjectCount, 0, 8), kMXPStatus_BadMagic},
      {"absurd object count", withTrailer(oneArray, kBinaryPlistTrailerObjectCount, UINT64_MAX / 2, 8),
       kMXPStatus_BadMagic},
      {"top object past the count", withTrailer(oneArray, kBinaryPlistTrailerTopObject, 1, 8), kMXPStatus_BadMagic},
      {"table inside the trailer", withTrailer(oneArray, kBinaryPlistTrailerTableOffset, tableEnd + 4, 8),
       kMXPStatus_BadMagic},
      {"table at the end", withTrailer(oneArray, kBinaryPlistTrailerTableOffset, simple.size(), 8),
       kMXPStatus_BadMagic},
      {"table in the header", withTrailer(oneArray, kBinaryPlistTrailerTableOffset, 0, 8), kMXPStatus_BadMagic},
      {"table offset wraps", withTrailer(oneArray, kBinaryPlistTrailerTableOffset, UINT64_MAX, 8),
       kMXPStatus_BadMagic},
      {"object offset past the end", [&] {
         Bytes file = simple;
         // 0xF0 = 240 lies beyond the 42 bytes of the file.
         file[tableEnd - 1] = 0xF0;
         return file;
       }(), kMXPStatus_Malformed},
      {"object offset in the table", [&] {
         Bytes file = simple;
         // Points the object at its own table entry, byte 9. That is the first position past the
         // object area, so the case checks that the upper bound is exclusive.
         file[tableEnd - 1] = static_cast<uint8_t>(tableEnd - 1);
         return file;
       }(), kMXPStatus_Malformed},
      {"reference past the count", Assemble({{{0xA1, 0x05}}}), kMXPStatus_Malformed},
      {"array holds itself", Assemble({{{0xA1, 0x00}}}), kMXPStatus_Malformed},
      {"cycle through two arrays", Assemble({{{0xA1, 0x01}, {0xA1, 0x00}}}), kMXPStatus_Malformed},
      {"cycle through a value", Assemble({{{0xD1, 0x01, 0x00}, {0x51, 'k'}}}), kMXPStatus_Malformed},
      {"absurd array count", Assemble({{{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}}}),
       kMXPStatus_Underrun},
      {"absurd dictionary count", Assemble({{{0xDF, 0x12, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00}}}),
       kMXPStatus_Underrun},
      {"absurd data count", Assemble({{{0x4F, 0x13, 0x40, 0, 0, 0, 0, 0, 0, 0, 0xAB}}}), kMXPStatus_Underrun},
      {"absurd UTF-16 count", Assemble({{{0x6F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x41}}}),
       kMXPStatus_Underrun},
      {"negative count", Assemble({{{0x5F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}),
       kMXPStatus_Malformed},
      {"count not an integer", Assemble({{{0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 0}}}), kMXPStatus_Malformed},
      {"integer cut short", Assemble({{{0x13, 0x01, 0x02}}}), kMXPStatus_Underrun},
      {"date cut short", Assemble({{{0x33, 0x41}}}), kMXPStatus_Underrun},
      {"string cut short", Assemble({{{0x55, 'a', 'b'}}}), kMXPStatus_Underrun},
      {"references cut short", Assemble({{{0xA3, 0x00}}}), kMXPStatus_Underrun},
      {"lone high surrogate", Assemble({{{0x61, 0xD8, 0x00}}}), kMXPStatus_NotUTF8},
      {"lone low surrogate", Assemble({{{0x61, 0xDC, 0x00}}}), kMXPStatus_NotUTF8},
      {"high surrogate before a letter", Assemble({{{0x62, 0xD8, 0x00, 0x00, 0x41}}}), kMXPStatus_NotUTF8},
      {"high byte in ASCII", Assemble({{{0x52, 'a', 0xE9}}}), kMXPStatus_NotUTF8},
      {"16-byte integer out of range", Assemble({{{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}}),
       kMXPStatus_OutOfRange},
      {"32-byte integer", Assemble({{{0x15, 0x00}}}), kMXPStatus_Malformed},
      {"2-byte real", Assemble({{{0x21, 0x00, 0x00}}}), kMXPStatus_Malformed},
      {"date of 4 bytes", Assemble({{{0x32, 0, 0, 0, 0}}}), kMXPStatus_Malformed},
      {"null", Assemble({{{0x00}}}), kMXPStatus_Malformed},
      {"fill", Assemble({{{0x0F}}}), kMXPStatus_Malformed},
      {"set", Assemble({{{0xC1, 0x01}, {0x10, 0x01}}}), kMXPStatus_Malformed},
      {"marker 0x7", Assemble({{{0x71, 'a'}}}), kMXPStatus_Malformed},
      {"UID of 9 bytes", Assemble({{{0x88, 0, 0, 0, 0, 0, 0, 0, 0, 1}}}), kMXPStatus_Malformed},
      {"number key", Assemble({{{0xD1, 0x01, 0x01}, {0x10, 0x05}}}), kMXPStatus_WrongKind},
      {"array key", Assemble({{{0xD1, 0x01, 0x01}, {0xA0}}}), kMXPStatus_WrongKind},
      {"too deep", Assemble(NestedArrays(kPropertyListMaxDepth + 1)), kMXPStatus_TooLarge},
      {"shared arrays expand", Assemble(laughs), kMXPStatus_TooLarge},
      {"shared arrays expand a millionfold", Assemble(million), kMXPStatus_TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two modes take different paths through the reader: leaves are shared in the first and
    // copied against a budget in the second. The refusal must be the same.
    for (Mutability mutability : {Mutability::Immutable, Mutability::MutableContainersAndLeaves}) {
      // A value set beforehand shows that a failed read leaves the caller's variable alone.
      ValuePtr value = MakeString("untouched");
      EXPECT_EQ(PropertyList_ReadBinary(c.file, mutability, &value), c.status);
      EXPECT_EQ(value->asString()->view(), "untouched");
    }
  }
  // The deepest nesting that is allowed, one level less than the "too deep" case above.
  EXPECT_EQ(Read(Assemble(NestedArrays(kPropertyListMaxDepth))), kMXPStatus_NoError);
  // The file is valid, so the null pointer alone decides the status.
  EXPECT_EQ(PropertyList_ReadBinary(simple, Mutability::Immutable, nullptr), kMXPStatus_BadArgument);
}

// [{'a': 'b'}] * 28 as plistlib writes it: one dictionary, referenced 28
// times, expands to more references than the file has bytes.
TEST(BinaryPlistRead, ReadsSmallFilesWithSharedContainers) {
  const Bytes file = HexBytes(
      "62706c6973743030 af101c 01010101010101010101010101010101010101010101010101010101"
      "d1020351615162 08272a2c 000000000000 0101 0000000000000004 0000000000000000 000000000000002e");
  // 8 header bytes, 31 for the array, 3 for the dictionary, 4 for two strings, 4 offsets and 32
  // trailer bytes. A wrong size would mean a typing error in the hex text.
  ASSERT_EQ(file.size(), 82u);
  auto entry = Dictionary::create();
  entry->set("a", MakeString("b"));
  // The array holds 28 references and each decoding of the dictionary two more, 84 in all against
  // 82 bytes, which the fixed floor of the budget allows. With mutable leaves "b" is also copied
  // 28 times, far below the copy limit of 64 * 82 bytes.
  for (Mutability mutability : {Mutability::Immutable, Mutability::MutableContainersAndLeaves}) {
    ValuePtr value;
    ASSERT_EQ(Read(file, &value, mutability), kMXPStatus_NoError);
    ASSERT_EQ(value->asArray()->count(), 28u);
    for (const ValuePtr& item : *value->asArray()) EXPECT_TRUE(item->equals(*entry));
  }
}

TEST(BinaryPlistRead, SharedObjectsFollowTheMutabilityAsked) {
  // One string and one array, each referenced twice.
  const Bytes file = Assemble({{{0xA4, 0x01, 0x01, 0x02, 0x02}, {0x51, 's'}, {0xA0}}});
  ValuePtr value;
  ASSERT_EQ(Read(file, &value, Mutability::MutableContainersAndLeaves), kMXPStatus_NoError);
  const Array* top = value->asArray();
  // Changing one of the two strings must not show in the other, so a mutable leaf has to be
  // decoded per reference, not shared.
  ASSERT_TRUE(top->at(0)->asString()->append("!"));
  EXPECT_EQ(top->at(1)->asString()->view(), "s");
  // The same for containers: an item added to one array leaves its twin empty.
  ASSERT_TRUE(top->at(2)->asArray()->append(MakeNumber(1)));
  EXPECT_TRUE(top->at(3)->asArray()->empty());

  ASSERT_EQ(Read(file, &value, Mutability::MutableContainers), kMXPStatus_NoError);
  // Compares pointers, not contents: both items are the same object.
  EXPECT_EQ(value->asArray()->at(0), value->asArray()->at(1));  // an immutable leaf is decoded once
  EXPECT_FALSE(value->asArray()->at(0)->isMutable());
}

// Interop with Python's plistlib: the script builds the same cases as Expected().
ValuePtr Expected(const std::string& name) {
  // Collects the items of the list cases. The dictionary cases return their own root instead, and
  // an unknown name would give this array empty.
  auto array = Array::create();
  if (name == "integers") {
    // Pairs on both sides of each width limit: 255 and 256, 65535 and 65536, 4294967295 and
    // 4294967296, then negative numbers and the ends of the signed range.
    for (int64_t v : {int64_t{0}, int64_t{1}, int64_t{255}, int64_t{256}, int64_t{65535}, int64_t{65536},
                      int64_t{4294967295}, int64_t{4294967296}, int64_t{-1}, int64_t{-255}, int64_t{-2147483648},
                      INT64_MAX, INT64_MIN}) {
      array->append(MakeNumber(v));
    }
    // From 2^63 on a number no longer fits the signed 8-byte form, so these two need 16 bytes in
    // the file.
    array->append(Number::createUnsigned(uint64_t{1} << 63));
    array->append(Number::createUnsigned(UINT64_MAX));
  } else if (name == "reals") {
    // HUGE_VAL is infinity with IEEE doubles, so both infinities are covered next to fractions and
    // extreme exponents.
    for (double v : {0.0, 0.1, -1.5e-300, 1e300, 3.5, -2.25, HUGE_VAL, -HUGE_VAL}) array->append(MakeReal(v));
  } else if (name == "dates") {
    // Seconds from the start of 2001; the first is the Unix epoch, and the rest lie on both sides
    // of zero, one with a fraction.
    for (double v : {-978307200.0, -1.0, 0.0, 0.5, 757425600.0}) array->append(Date::create(v));
  } else if (name == "strings") {
    // The length is given for the text with a NUL, which a plain C string would cut off there.
    // 0x7F is the last character that still counts as ASCII, and the final entry is U+10FFFF, the
    // highest code point, which needs a surrogate pair.
    for (std::string_view v : {std::string_view(""), std::string_view("plain ASCII \x7f"),
                               std::string_view("nul\0inside", 10), std::string_view("Grüße"),
                               std::string_view("ゲスト"), std::string_view("📶 Wi-Fi 🏠"),
                               std::string_view("\xF4\x8F\xBF\xBF")}) {
      array->append(MakeString(v));
    }
  } else if (name == "data") {
    // Empty data made from a null pointer, next to a single zero byte, which must not be taken for
    // empty.
    array->append(Data::create(nullptr, 0));
    array->append(Data::create("\x00", 1));
    array->append(Data::create("\x00\xFF\x00\xFF", 4));
    // Each byte value once. The length 256 fits neither the marker nor a one-byte count, so a
    // two-byte count is needed.
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
    array->append(Data::create(all));
  } else if (name == "nested") {
    auto root = Dictionary::create();
    auto deep = Dictionary::create();
    deep->set("deep", MakeBoolean(true));
    auto level3 = Array::create();
    level3->append(MakeNumber(3));
    level3->append(deep);
    auto level2 = Array::create();
    level2->append(MakeNumber(2));
    level2->append(level3);
    auto tree = Array::create();
    tree->append(MakeNumber(1));
    tree->append(level2);
    root->set("tree", tree);
    auto longList = Array::create();
    // 20 items here and 16 entries below exceed 14, the largest count a marker can hold, so both
    // containers need a separate count.
    for (int i = 0; i < 20; ++i) longList->append(MakeNumber(i));
    root->set("long", longList);
    auto keys = Dictionary::create();
    for (int i = 0; i < 16; ++i) keys->set("k" + std::to_string(i), MakeNumber(i));
    root->set("keys", keys);
    // The same text under two keys, so that files with a shared string object are exchanged.
    root->set("same", MakeString("shared"));
    root->set("again", MakeString("shared"));
    root->set("Schlüssel", MakeString("Wert"));
    root->set("flag", MakeBoolean(false));
    // Empty containers have a count of 0 and no references behind the marker.
    root->set("emptyDict", Dictionary::create());
    root->set("emptyArray", Array::create());
    return root;
  } else if (name == "uid") {
    auto uid = [](int64_t n) {
      auto d = Dictionary::create();
      d->set(kBinaryPlistUIDKey, MakeNumber(n));
      return d;
    };
    auto root = Dictionary::create();
    auto top = Dictionary::create();
    top->set("root", uid(1));
    root->set("$top", top);
    auto objects = Array::create();
    objects->append(uid(0));
    // 300 takes a two-byte UID, 0 and 1 a single byte.
    objects->append(uid(300));
    root->set("$objects", objects);
    return root;
  }
  return array;
}

// Each name selects a value in Expected and, through path(), the file shared with the script. A
// new case has to be added in all these places.
const char* const kInteropCases[] = {"integers", "reals", "dates", "strings", "data", "nested", "uid"};

class BinaryPlistInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    m_python = QString::fromUtf8(WB_PYTHON3);
    // A skip in SetUp also keeps the test body from running, so a machine without Python reports a
    // skip and not a failure.
    if (m_python.isEmpty() || !QFile::exists(m_python)) GTEST_SKIP() << "python3 was not found when configuring";
    ASSERT_TRUE(m_dir.isValid());
  }

  // The script's exit status, or -1 when it did not run to its end.
  int runScript(const QStringList& arguments) {
    QProcess process;
    // Passes the script's error output on to the test log, where its messages explain a nonzero
    // status.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_python, QStringList{QString::fromUtf8(WB_TEST_DATA_DIR "/binary_plist_interop.py")} + arguments);
    // Gives the script 60 seconds. A process that could not be started also makes the wait fail,
    // and a crash is caught by the exit status, so both give -1.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
  }

  QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name) + ".plist"); }

  QString m_python;
  // A fresh directory per test, removed with its files when the fixture is destroyed.
  QTemporaryDir m_dir;
};

TEST_F(BinaryPlistInterop, ReadsWhatPlistlibWrites) {
  // Fatal on failure, since without the script's files there is nothing to read below.
  ASSERT_EQ(runScript({"write", m_dir.path()}), 0);
  for (const char* name : kInteropCases) {
    SCOPED_TRACE(name);
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    // Copies the characters into unsigned bytes, the type the reader takes.
    const Bytes bytes(contents.begin(), contents.end());
    ValuePtr value;
    ASSERT_EQ(Read(bytes, &value), kMXPStatus_NoError);
    EXPECT_TRUE(Identical(*value, *Expected(name)));
  }
}

TEST_F(BinaryPlistInterop, PlistlibReadsWhatWeWrite) {
  for (const char* name : kInteropCases) {
    const Bytes bytes = Write(*Expected(name));
    // Scoped to the iteration: the destructor closes and flushes the file, so the contents are on
    // disk before the script opens them.
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // write returns the number of bytes taken, or -1 on error, so a partly written file fails here
    // and not as a puzzling difference in the script.
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
  }
  EXPECT_EQ(runScript({"check", m_dir.path()}), 0);  // the script names each case that differs
}

}  // namespace
}  // namespace wb
