/*
 * Checks typed reads against one tree of nested values, looking at both the returned status and
 * what the out pointer holds afterwards. The fixture builds the tree before each test, and its
 * Read helper passes a path and its arguments on to the va_list form. Neither the out pointer nor
 * the variadic arguments are type-checked, so a test must supply exactly the types its path
 * consumes, in path order. Several tests loop over tables of paths and expected results;
 * CFGetInt64 is tested at the end on single values, without the tree.
 */
#include "core/values/cf_typed_value.h"

#include "core/text/number_text.h"
#include "core/values/cf_build_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using wb::ValuePtr;

namespace {

// Passed with length 5 for the key five and with length 0 for the key empty.
const uint8_t kFiveBytes[5] = {1, 2, 3, 4, 5};
// Passed with length 6 for macData and with length 5 for macShort, which is one byte too few for
// an address.
const uint8_t kMacBytes[6] = {0x00, 0x1b, 0xaa, 0xbb, 0xcc, 0x0f};
// The same 16 bytes that the text under the key uuid spells, so one expected value serves both the
// text and the data form.
const uint8_t kUUIDBytes[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

class TypedValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 64 digits, one more than the 63 bytes that the integer and ipv4 reads accept.
    const std::string longText(64, '1');
    // The arguments must follow the order of the % directives across the joined format pieces; %D
    // takes a pointer and a length. The text for codeWide is four characters but five bytes in
    // UTF-8. Its literal is split because b, c and D are hex digits and would be drawn into the
    // \x84 escape. The MakeReal temporaries live until the call has returned.
    ASSERT_EQ(CFCreateWithFormat(&m_root,
                                 "{list=[{a=%i}{a=%i}{a=%i}]"
                                 "n300=%in70000=%ibig=%llireal=%Ohalf=%Os42=%ssAlpha=%ss42x=%ssHex=%s"
                                 "long=%syes=%bno=%bnul=%D"
                                 "code=raMA;code3=raM;codeWide=%scodeNum=%i"
                                 "mac=00:11:22:33:44:55;macData=%DmacShort=%D"
                                 "ip=10.0.1.1;ipShort=10.0.1;vers=7.6b3;svers=12.3.4;svers0=1234567.0;"
                                 "uuid=12345678-9abc-def0-0123-456789abcdef;uuidBad=1234;uuidData=%D"
                                 "five=%Dempty=%Ddate=%T42=%sraMA=%s}",
                                 10, 11, 12, 300, 70000, 5000000000LL, wb::MakeReal(3.0).get(),
                                 wb::MakeReal(2.5).get(), "42", "x42", "42abc", "0x1F", longText.c_str(), 1, 0,
                                 "a\0b", 3, "\xC3\x84" "bcD", 0x41424344, kMacBytes, 6, kMacBytes, 5, kUUIDBytes, 16,
                                 kFiveBytes, 5, kFiveBytes, 0, 2020, 1, 1, 0, 0, 0, "int-key", "code-key"),
              kMXPStatus_NoError);
    // The explicit length keeps the NUL inside the string; a view made from the bare literal would
    // end at "a". The entry nul holds the same bytes as data, so it can't stand in for a string
    // here.
    m_root->asDictionary()->set("nulText", wb::String::create(std::string_view("a\0b", 3)));
  }

  // T is lost in the conversion to void*, so the caller must match it to the type in the path.
  // Arguments after the path go through the ellipsis unconverted: a size has to be a size_t and a
  // %ki key an int64_t, which is why the calls spell such literals out.
  template <class T>
  MXPStatus Read(T* out, const char* path, ...) {
    va_list args;
    va_start(args, path);
    const MXPStatus status = CFDictionaryGetTypedValueV(m_root.get(), out, path, args);
    va_end(args);
    return status;
  }

  // Owns the tree that borrowed results point into, so those pointers hold until the test ends.
  ValuePtr m_root;
};

TEST_F(TypedValueTest, FollowsKeysAndIndexes) {
  int32_t value = 0;
  EXPECT_EQ(Read(&value, "list.[*].a:int", 2), kMXPStatus_NoError);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(Read(&value, "list.[1].a:int"), kMXPStatus_NoError);
  EXPECT_EQ(value, 11);
  // The arguments go in segment order: 0 for [*], then "a" for %ks.
  EXPECT_EQ(Read(&value, "list.[*].%ks:int", 0, "a"), kMXPStatus_NoError);
  EXPECT_EQ(value, 10);
  // Length 4 cuts "listing" to the key "list", and -1 takes "a" up to its NUL.
  EXPECT_EQ(Read(&value, "%kt.[0].%kt:int", "listing", 4, "a", -1), kMXPStatus_NoError);
  EXPECT_EQ(value, 10);
  auto key = wb::MakeString("n300");
  EXPECT_EQ(Read(&value, "%kO:int", key.get()), kMXPStatus_NoError);
  EXPECT_EQ(value, 300);

  wb::Value* leaf = nullptr;
  // The integer becomes the key text "42", which the tree holds beside the unrelated key s42.
  EXPECT_EQ(Read(&leaf, "%ki", int64_t{42}), kMXPStatus_NoError);
  EXPECT_EQ(leaf->asString()->str(), "int-key");
  // The bytes 72 61 4D 41, highest first, are the characters of the key raMA.
  EXPECT_EQ(Read(&leaf, "%kC", 0x72614D41u), kMXPStatus_NoError);
  EXPECT_EQ(leaf->asString()->str(), "code-key");
  // Without a type the leaf itself is lent; empty segments stand for the
  // current value.
  EXPECT_EQ(Read(&leaf, "list"), kMXPStatus_NoError);
  // Comparing pointers shows that the tree's own object is returned and not a copy.
  EXPECT_EQ(leaf, m_root->asDictionary()->get("list"));
  EXPECT_EQ(Read(&leaf, ".list"), kMXPStatus_NoError);
  EXPECT_EQ(leaf, m_root->asDictionary()->get("list"));
  wb::Dictionary* root = nullptr;
  // With nothing before the colon the path stays at the root, and the type then checks the root's
  // own kind.
  EXPECT_EQ(Read(&root, ":CFDictionary"), kMXPStatus_NoError);
  EXPECT_EQ(root, m_root.get());
}

TEST_F(TypedValueTest, PathFailures) {
  int32_t value = -1;
  // These rows are read without further arguments, so a row must not contain a well-formed [*] or
  // %k segment; such paths have their own calls after the loop. An index too large for any integer
  // still counts as out of range, not as bad syntax.
  struct {
    const char* path;
    MXPStatus status;
  } cases[] = {
      {"", kMXPStatus_NotFound},
      {"missing:int", kMXPStatus_NotFound},
      {"list.[3].a:int", kMXPStatus_OutOfRange},
      {"list.[99999999999999999999999].a", kMXPStatus_OutOfRange},
      {"list.a", kMXPStatus_WrongKind},
      {"n300.a", kMXPStatus_WrongKind},
      {"[0]", kMXPStatus_WrongKind},
      {"list.[x]", kMXPStatus_UnsupportedFormat},
      {"list.[]", kMXPStatus_UnsupportedFormat},
      {"list.[1", kMXPStatus_UnsupportedFormat},
      {"list.[1]x", kMXPStatus_UnsupportedFormat},
      {"%q", kMXPStatus_UnsupportedFormat},
      {"%kq", kMXPStatus_UnsupportedFormat},
      {"%ksx", kMXPStatus_UnsupportedFormat},
      {"n300:int.x", kMXPStatus_UnsupportedFormat},
      {"n300:integer", kMXPStatus_EmptyOrForbidden},
      {"n300:CFInteger", kMXPStatus_Unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Read(&value, c.path), c.status);
    EXPECT_EQ(value, -1);  // nothing stored on failure
  }
  EXPECT_EQ(Read(&value, "list.[*].a:int", -1), kMXPStatus_OutOfRange);
  // The casts give the variadic null the pointer type that the segment reads.
  EXPECT_EQ(Read(&value, "%ks", static_cast<const char*>(nullptr)), kMXPStatus_BadArgument);
  EXPECT_EQ(Read(&value, "%kO", static_cast<wb::Value*>(nullptr)), kMXPStatus_BadArgument);
  // A null root is reported like a missing value, a null path as a bad argument.
  EXPECT_EQ(CFDictionaryGetTypedValue(nullptr, &value, "a:int"), kMXPStatus_NotFound);
  EXPECT_EQ(CFDictionaryGetTypedValue(m_root.get(), &value, nullptr), kMXPStatus_BadArgument);
}

TEST_F(TypedValueTest, IntegerTypes) {
  // Narrow types keep the low bits instead of failing: 300 is 0x12C, so int8 gets 0x2C = 44; 70000
  // is 0x11170, so int16 gets 0x1170 = 4464; 5000000000 less 2^32 leaves 705032704. A real
  // converts only when it is whole, so 3.0 passes and 2.5 does not.
  struct {
    const char* path;
    MXPStatus status;
    int64_t expected;
  } cases[] = {
      {"n300:int8", 0, 44},           {"n70000:int16", 0, 4464},
      {"big:int", 0, 705032704},      {"big:int64", 0, 5000000000LL},
      {"big:err", 0, 705032704},      {"s42:int", 0, 42},
      {"s42x:int", 0, 42},            {"sHex:int", 0, 31},
      {"yes:int", 0, 1},              {"no:int8", 0, 0},
      {"real:int", 0, 3},             {"half:int", kMXPStatus_WrongKind, 0},
      {"sAlpha:int", kMXPStatus_WrongKind, 0}, {"long:int", kMXPStatus_TooLarge, 0},
      {"five:int", kMXPStatus_WrongKind, 0},   {"list:int64", kMXPStatus_WrongKind, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int64_t out = 0;  // wide enough for every width; little-endian stores the low bytes first
    EXPECT_EQ(Read(&out, c.path), c.status);
    if (c.status) continue;
    const std::string path = c.path;
    // The cast back to the width that was written restores the sign, since the bytes above it stay
    // zero. The last branch covers both int and err.
    if (path.ends_with("int8")) EXPECT_EQ(static_cast<int8_t>(out), c.expected);
    else if (path.ends_with("int16")) EXPECT_EQ(static_cast<int16_t>(out), c.expected);
    else if (path.ends_with("int64")) EXPECT_EQ(out, c.expected);
    else EXPECT_EQ(static_cast<int32_t>(out), c.expected);
  }
  // Declaring width as size_t converts the int literals, so the variadic argument has the size
  // that int* expects.
  for (size_t width : {1, 2, 4, 8}) {
    SCOPED_TRACE(width);
    uint64_t out = 0;
    EXPECT_EQ(Read(&out, "n70000:int*", width), kMXPStatus_NoError);
    // The buffer starts at zero and is compared whole, so this also shows that no byte beyond the
    // width is written. Width 1 keeps 0x70 = 112.
    EXPECT_EQ(out, width >= 4 ? 70000u : width == 2 ? 4464u : 112u);
  }
  int64_t out = 0;
  EXPECT_EQ(Read(&out, "n300:int*", size_t{3}), kMXPStatus_WrongSize);
}

TEST_F(TypedValueTest, TextTypes) {
  char* copy = nullptr;
  ASSERT_EQ(Read(&copy, "s42:utf8"), kMXPStatus_NoError);
  EXPECT_STREQ(copy, "42");
  std::free(copy);
  // Cleared so that the null check after the failing reads can show that none of them stored a
  // pointer.
  copy = nullptr;
  EXPECT_EQ(Read(&copy, "n300:utf8"), kMXPStatus_WrongKind);
  // This entry is data, so it fails on its kind before its embedded NUL matters.
  EXPECT_EQ(Read(&copy, "nul:utf8"), kMXPStatus_WrongKind);
  // A C text would stop at the NUL: refused rather than cut.
  EXPECT_EQ(Read(&copy, "nulText:utf8"), kMXPStatus_EmptyOrForbidden);
  EXPECT_EQ(copy, nullptr);

  // Four bytes hold "raM" and its terminator exactly. "raMA" would need five, and the failed read
  // leaves the earlier text in place.
  char buffer[4] = "xyz";
  EXPECT_EQ(Read(buffer, "code3:*utf8", sizeof(buffer)), kMXPStatus_NoError);
  EXPECT_STREQ(buffer, "raM");
  EXPECT_EQ(Read(buffer, "code:*utf8", sizeof(buffer)), kMXPStatus_WrongSize);
  EXPECT_STREQ(buffer, "raM");
  EXPECT_EQ(Read(buffer, "nulText:*utf8", sizeof(buffer)), kMXPStatus_EmptyOrForbidden);

  // Six hex pairs, five colons and the terminator make 18.
  char mac[18];
  EXPECT_EQ(Read(mac, "macData:macStr"), kMXPStatus_NoError);
  EXPECT_STREQ(mac, "00:1B:AA:BB:CC:0F");
}

TEST_F(TypedValueTest, ScalarTypes) {
  bool flag = false;
  EXPECT_EQ(Read(&flag, "yes:bool"), kMXPStatus_NoError);
  EXPECT_TRUE(flag);
  EXPECT_EQ(Read(&flag, "n300:bool"), kMXPStatus_WrongKind);

  uint8_t mac[6] = {};
  EXPECT_EQ(Read(mac, "mac:mac"), kMXPStatus_NoError);
  EXPECT_EQ(std::memcmp(mac, "\x00\x11\x22\x33\x44\x55", 6), 0);
  // Five bytes of data and 64 characters of text both fail on size, while the short text "x42"
  // fails as malformed.
  EXPECT_EQ(Read(mac, "macShort:mac"), kMXPStatus_WrongSize);
  EXPECT_EQ(Read(mac, "long:mac"), kMXPStatus_WrongSize);
  EXPECT_EQ(Read(mac, "n300:mac"), kMXPStatus_WrongKind);
  EXPECT_EQ(Read(mac, "sAlpha:mac"), kMXPStatus_Malformed);

  struct {
    const char* path;
    MXPStatus status;
    uint32_t expected;
  } cases[] = {
      {"code:code", 0, 0x72614D41u},
      {"codeNum:code", 0, 0x41424344u},
      {"code3:code", kMXPStatus_WrongSize, 0},
      {"codeWide:code", kMXPStatus_UnsupportedFormat, 0},
      {"five:code", kMXPStatus_WrongKind, 0},
      {"ip:ipv4", 0, 0x0A000101u},
      {"ipShort:ipv4", kMXPStatus_Underrun, 0},
      {"long:ipv4", kMXPStatus_TooLarge, 0},
      {"n300:ipv4", kMXPStatus_WrongKind, 0},
      {"vers:vers", 0, NumVersion_Make(7, 6, 0, kNumVersionStage_Beta, 3)},
      {"n300:vers", kMXPStatus_WrongKind, 0},
      {"svers:svers", 0, 120304},
      {"svers0:svers", kMXPStatus_Malformed, 0},
      {"n300:svers", kMXPStatus_WrongKind, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    uint32_t out = 0;
    EXPECT_EQ(Read(&out, c.path), c.status);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(TypedValueTest, BytesAndUUIDs) {
  uint8_t uuid[16] = {};
  EXPECT_EQ(Read(uuid, "uuid:uuid"), kMXPStatus_NoError);
  EXPECT_EQ(std::memcmp(uuid, kUUIDBytes, 16), 0);
  EXPECT_EQ(Read(uuid, "uuidData:uuid"), kMXPStatus_NoError);
  EXPECT_EQ(Read(uuid, "five:uuid"), kMXPStatus_WrongSize);
  EXPECT_EQ(Read(uuid, "uuidBad:uuid"), kMXPStatus_WrongSize);
  EXPECT_EQ(Read(uuid, "long:uuid"), kMXPStatus_WrongSize);

  wb::String* uuidText = nullptr;
  EXPECT_EQ(Read(&uuidText, "uuid:CFStringUUID"), kMXPStatus_NoError);
  // The text is only validated; the result is the tree's own string. Data of 16 bytes, which the
  // uuid type accepts, is refused here because there is no string to lend.
  EXPECT_EQ(uuidText, m_root->asDictionary()->get("uuid"));
  EXPECT_EQ(Read(&uuidText, "uuidBad:CFStringUUID"), kMXPStatus_WrongSize);
  EXPECT_EQ(Read(&uuidText, "uuidData:CFStringUUID"), kMXPStatus_WrongKind);

  const uint8_t* bytes = nullptr;
  EXPECT_EQ(Read(&bytes, "five:data*", size_t{5}), kMXPStatus_NoError);
  // The pointer leads into the data value itself, so it is good only while that value lives
  // unchanged.
  EXPECT_EQ(bytes, m_root->asDictionary()->get("five")->asData()->bytes());
  EXPECT_EQ(Read(&bytes, "five:data*", size_t{6}), kMXPStatus_WrongSize);
  // For data* a number counts as a wrong size, whereas a digit type reports a wrong kind for the
  // same leaf.
  EXPECT_EQ(Read(&bytes, "n300:data*", size_t{5}), kMXPStatus_WrongSize);

  // One byte larger than the data, so the type 6 has room in the buffer and the refusal comes from
  // the exact length rule.
  uint8_t copy[6] = {};
  EXPECT_EQ(Read(copy, "five:5"), kMXPStatus_NoError);
  EXPECT_EQ(std::memcmp(copy, kFiveBytes, 5), 0);
  EXPECT_EQ(Read(copy, "five:6"), kMXPStatus_WrongSize);
  EXPECT_EQ(Read(copy, "n300:6"), kMXPStatus_WrongKind);
  // An empty type is a data value of no bytes.
  EXPECT_EQ(Read(copy, "empty:"), kMXPStatus_NoError);
  EXPECT_EQ(Read(copy, "five:"), kMXPStatus_WrongSize);
}

TEST_F(TypedValueTest, KindTypesObjectsAndValidation) {
  // The name must match in full apart from an optional '!': CFStr is an unknown name, not a short
  // form of CFString.
  struct {
    const char* path;
    MXPStatus status;
  } cases[] = {
      {"list:CFArray", 0},       {"yes:CFBoolean", 0},       {"five:CFData", 0},
      {"date:CFDate", 0},        {"list.[0]:CFDictionary", 0}, {"n300:CFNumber", 0},
      {"s42:CFString!", 0},      {"s42:CFNumber", kMXPStatus_WrongKind},
      {"list:CFDictionary", kMXPStatus_WrongKind}, {"s42:CFStr", kMXPStatus_Unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    wb::Value* leaf = nullptr;
    EXPECT_EQ(Read(&leaf, c.path), c.status);
    EXPECT_EQ(leaf != nullptr, c.status == 0);
  }

  wb::Value* number = m_root->asDictionary()->get("n300");
  const uint32_t before = number->refCount();
  {
    // The type obj adds a reference that the ValuePtr gives up at the end of this block, which
    // brings the count back to where it was.
    ValuePtr object;
    EXPECT_EQ(Read(&object, "n300:obj"), kMXPStatus_NoError);
    EXPECT_EQ(object.get(), number);
    EXPECT_EQ(number->refCount(), before + 1);
  }
  EXPECT_EQ(number->refCount(), before);

  // No out pointer: the path and type are checked, nothing is stored.
  EXPECT_EQ(CFDictionaryGetTypedValue(m_root.get(), nullptr, "s42:utf8"), kMXPStatus_NoError);
  // Size 2 can't hold "raM" and its terminator, and the size is checked even when there is no
  // buffer.
  EXPECT_EQ(CFDictionaryGetTypedValue(m_root.get(), nullptr, "code3:*utf8", size_t{2}), kMXPStatus_WrongSize);
  EXPECT_EQ(CFDictionaryGetTypedValue(m_root.get(), nullptr, "list.[*].a:int", 5), kMXPStatus_OutOfRange);
}

TEST(CFGetInt64Test, ConvertsNumbersStringsAndBooleans) {
  // The string limits are tested at the edges. INT64_MAX passes, while one below INT64_MIN,
  // written in hex, is refused. The row of 62 ones and an x is 63 bytes, the longest text
  // accepted, so it fails on its value and not as too large. "010" is octal and gives 8.
  struct {
    ValuePtr value;
    MXPStatus status;
    int64_t expected;
  } cases[] = {
      {wb::MakeNumber(INT64_MIN), 0, INT64_MIN},
      {wb::MakeReal(-7.0), 0, -7},
      {wb::MakeReal(0.5), kMXPStatus_WrongKind, 0},
      {wb::Number::createUnsigned(UINT64_MAX), kMXPStatus_WrongKind, 0},
      {wb::MakeString("123456789012345678"), 0, 123456789012345678LL},
      {wb::MakeString("9223372036854775807"), 0, INT64_MAX},
      {wb::MakeString("-12"), 0, -12},
      {wb::MakeString(" 7"), 0, 7},
      {wb::MakeString("010"), 0, 8},
      {wb::MakeString(""), kMXPStatus_WrongKind, 0},
      {wb::MakeString("abc"), kMXPStatus_WrongKind, 0},
      {wb::MakeString(std::string(63, '1').substr(0, 62) + "x"), kMXPStatus_WrongKind, 0},
      {wb::MakeString("99999999999999999999"), kMXPStatus_WrongKind, 0},
      {wb::MakeString("-0x8000000000000001"), kMXPStatus_WrongKind, 0},
      {wb::MakeBoolean(true), 0, 1},
      {wb::Dictionary::create(), kMXPStatus_WrongKind, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wb::ValueKindName(c.value->kind()));
    int64_t out = 0;
    EXPECT_EQ(CFGetInt64(c.value.get(), &out), c.status);
    // Failing rows expect 0, so this also checks that out is left alone.
    EXPECT_EQ(out, c.expected);
  }
  EXPECT_EQ(CFGetInt64(nullptr, nullptr), kMXPStatus_BadArgument);
}

}  // namespace
