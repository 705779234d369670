/*
 * Runs short formats through the builder and compares the outcome with expected text or an
 * expected status. The two macros go through Built, which builds at the top level with no
 * container and lets Describe turn the result into text, so a whole nested structure is checked in
 * one string. Tests that care about object identity, an out-parameter left alone or a container
 * passed in call CFCreateWithFormat and CFSetWithFormat directly.
 */
#include "core/values/cf_build_format.h"

#include "core/values/values_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

using wb::testing::Describe;
using wb::ValuePtr;

namespace {

// Gives back an empty string on failure, so callers must look at the status to tell that apart
// from a result. The value is released on return; only its text survives.
std::string Built(MXPStatus* status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ValuePtr value;
  *status = CFBuildWithFormatV(nullptr, &value, format, args);
  va_end(args);
  return *status ? "" : Describe(value.get());
}

// The status starts at -1, so a builder that never set it could not pass as success. The
// stringized arguments name the failing format, since many checks share one test.
#define EXPECT_BUILDS(expected, ...)                      \
  do {                                                    \
    MXPStatus status_ = -1;                               \
    std::string text_ = Built(&status_, __VA_ARGS__);     \
    EXPECT_EQ(status_, kMXPStatus_NoError) << #__VA_ARGS__; \
    EXPECT_EQ(text_, expected) << #__VA_ARGS__;           \
  } while (0)

// Starts from 0, the success value, so a status that was never written cannot match an expected
// failure. The text is ignored.
#define EXPECT_FAILS(expectedStatus, ...)                 \
  do {                                                    \
    MXPStatus status_ = 0;                                \
    Built(&status_, __VA_ARGS__);                         \
    EXPECT_EQ(status_, expectedStatus) << #__VA_ARGS__;   \
  } while (0)

TEST(CFBuildFormat, BuildsContainersKeysAndLiterals) {
  auto keyA = wb::MakeString("a");
  auto keyB = wb::MakeString("b");
  EXPECT_BUILDS("{a=5,b=\"x\"}", "{%kO=%i%kO=%s}", keyA.get(), 5, keyB.get(), "x");
  EXPECT_BUILDS("[1,2]", "[%i%i]", 1, 2);
  EXPECT_BUILDS("7", "%i", 7);
  // Literal text after a conversion starts the next key.
  EXPECT_BUILDS("{begin=1,end=5}", "{begin=%iend=%i}", 1, 5);
  // The end of the format is accepted with a container still open.
  EXPECT_BUILDS("{}", "{");
  // After %i adds 1, the braces add an empty dictionary to the same array; the ] and } then close
  // b's array and a's dictionary, so c lands in the outermost one.
  EXPECT_BUILDS("{a={b=[1,{}]},c=\"d\"}", "{a={b=[%i{}]}c=d;}", 1);
  // A literal value takes a following brace into its text and leaves the
  // dictionary open.
  EXPECT_BUILDS("{a=\"b}\"}", "{a=b}");
  // The first ';' follows the '=' directly and so ends an empty text, which still uses up the key
  // a.
  EXPECT_BUILDS("{a=\"\",b=\"x\"}", "{a=;b=x;}");
  EXPECT_BUILDS("[\"\",\"\"]", "[;;]");
  EXPECT_BUILDS("\"plain\"", "plain");
  // Only the first top-level value is the result.
  EXPECT_BUILDS("1", "%i%i", 1, 2);
  // The second container is still parsed and takes its arguments, though only the first value is
  // returned.
  EXPECT_BUILDS("[]", "[]{%ks=%i}", "a", 1);
}

TEST(CFBuildFormat, ValueConversions) {
  const uint8_t bytes[] = {0x00, 0xFF, 0x10};
  EXPECT_BUILDS("[true,false]", "[%b%b]", 2, 0);
  EXPECT_BUILDS("5000000000", "%lli", 5000000000LL);
  // One 'l' still takes an int.
  EXPECT_BUILDS("[-1,2]", "[%li%i]", -1, 2);
  // A precision is an upper limit: 9 exceeds the five bytes of "hello", so the text ends at its
  // NUL, while 2 cuts it to "he".
  EXPECT_BUILDS("[\"he\",\"hello\"]", "[%.2s%.*s]", "hello", 9, "hello");
  // The code is read from its high byte down: 0x72 'r', 0x61 'a', 0x4D 'M', 0x41 'A'.
  EXPECT_BUILDS("\"raMA\"", "%C", 0x72614D41u);
  // High bytes of a code are Mac Roman characters.
  EXPECT_BUILDS("\"\xC3\x84\xE2\x80\xA2\xC3\xBF\xCB\x87\"", "%C", 0x80A5D8FFu);
  // A null pointer is accepted with length 0 and gives empty data; each conversion takes a pointer
  // and then an int.
  EXPECT_BUILDS("[<00ff10>,<>,<00>]", "[%D%D%d]", bytes, 3, nullptr, 0, bytes, 1);
  const uint8_t uuid[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                            0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_BUILDS("\"12345678-9abc-def0-0123-456789abcdef\"", "%U", uuid);
  EXPECT_BUILDS("{12345678-9abc-def0-0123-456789abcdef=1}", "{%kU=%i}", uuid, 1);
  // The %ki arguments are spelled int64_t because a variadic call does not widen an int to the 64
  // bits that are read. Printed as unsigned, -1 becomes 2^64 - 1.
  EXPECT_BUILDS("{raMA=1,42=true,18446744073709551615=false}", "{%kC=%i%ki=%b%ki=%b}", 0x72614D41u, 1,
                int64_t{42}, 1, int64_t{-1}, 0);
  EXPECT_BUILDS("{abc=1}", "{%.3ks=%i}", "abcdef", 1);
}

TEST(CFBuildFormat, NullTextAndValueAddNothingAndDropTheKey) {
  EXPECT_BUILDS("{}", "{%ks=%s}", "a", static_cast<const char*>(nullptr));
  // The null drops the pending key a; were it still pending, the literal b= would be refused as a
  // second key.
  EXPECT_BUILDS("{b=1}", "{a=%Ob=%i}", static_cast<wb::Value*>(nullptr), 1);
  EXPECT_BUILDS("[]", "[%s%O]", static_cast<const char*>(nullptr), static_cast<wb::Value*>(nullptr));
}

TEST(CFBuildFormat, SharedCopiedAndMergedValues) {
  auto inner = wb::Dictionary::create();
  inner->set("x", wb::MakeNumber(1));
  auto key = wb::MakeString("k");
  auto value = wb::MakeString("v");
  // The merge takes no key of its own, so x comes straight from inner and the next key conversion
  // starts a fresh pair.
  EXPECT_BUILDS("{x=1,k=\"v\"}", "{%##O%kO=%O}", inner.get(), key.get(), value.get());

  ValuePtr shared, copied;
  ASSERT_EQ(CFCreateWithFormat(&shared, "[%O]", inner.get()), kMXPStatus_NoError);
  ASSERT_EQ(CFCreateWithFormat(&copied, "[%#O]", value.get()), kMXPStatus_NoError);
  // Plain %O stores the very object passed in, so the pointers match; %#O must yield a different,
  // mutable object with equal content.
  EXPECT_EQ(shared->asArray()->at(0), inner.get());
  wb::Value* copy = copied->asArray()->at(0);
  EXPECT_NE(copy, value.get());
  EXPECT_TRUE(copy->isMutable());
  EXPECT_TRUE(copy->equals(*value));
}

TEST(CFBuildFormat, DatesUseTheCurrentTimeZone) {
  // Fixing the zone keeps the expected seconds independent of the machine's own setting.
  wb::testing::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2001-01-01 00:00:00 in Central Europe is one hour before the epoch.
  EXPECT_BUILDS("@-3600", "%T", 2001, 1, 1, 0, 0, 0);
  // 23:00 local time is 22:00 UTC, two hours before 2001 begins in UTC.
  EXPECT_BUILDS("@-7200", "%T", 2000, 12, 31, 23, 0, 0);
  EXPECT_FAILS(kMXPStatus_NoMemory, "%T", INT32_MIN, 1, 1, 0, 0, 0);
}

TEST(CFBuildFormat, AddressesAndCurrentContainer) {
  const uint8_t ipv4[4] = {10, 0, 1, 1};
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
  sockaddr_in socketAddress = {};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(5009);
  socketAddress.sin_addr.s_addr = htonl(0x0A000101);
  // The first two take their size from the precision, 4 and 6 bytes. The socket address carries
  // its own family and port, so %##a needs no size and appends 5009; its fields are stored in
  // network byte order.
  EXPECT_BUILDS("[\"10.0.1.1\",\"00:11:22:AA:BB:CC\",\"10.0.1.1:5009\"]", "[%.4a%.*a%##a]", ipv4, 6, mac,
                &socketAddress);
  // Without an address size the engine makes no address text.
  EXPECT_FAILS(kMXPStatus_ConversionFailed, "%a", ipv4);
  // The size is valid here, so the null pointer alone decides the status.
  EXPECT_FAILS(kMXPStatus_BadArgument, "%.4a", static_cast<const void*>(nullptr));

  wb::Value* current = nullptr;
  ValuePtr value;
  ASSERT_EQ(CFCreateWithFormat(&value, "{a=[%@]}", &current), kMXPStatus_NoError);
  // The array is innermost when %@ is reached, so that is what it reports. The pointer is borrowed
  // and usable only while value keeps the array alive.
  EXPECT_EQ(current, value->asDictionary()->get("a"));
}

TEST(CFBuildFormat, Failures) {
  auto dictionary = wb::Dictionary::create();
  auto number = wb::MakeNumber(1);
  EXPECT_FAILS(kMXPStatus_Malformed, "{%i}", 1);
  EXPECT_FAILS(kMXPStatus_Malformed, "[%ks=%i]", "a", 1);
  EXPECT_FAILS(kMXPStatus_Malformed, "[a=%i]", 1);
  // The key b arrives while a still waits for its value.
  EXPECT_FAILS(kMXPStatus_Malformed, "{%ks=%ks=%i}", "a", "b", 1);
  EXPECT_FAILS(kMXPStatus_Malformed, "}");
  // The first bracket pair is complete, so the ] finds nothing open even though a value was
  // already built.
  EXPECT_FAILS(kMXPStatus_Malformed, "{}]");
  EXPECT_FAILS(kMXPStatus_UnsupportedFormat, "%q");
  EXPECT_FAILS(kMXPStatus_UnsupportedFormat, "%");
  EXPECT_FAILS(kMXPStatus_UnsupportedFormat, "%.3i", 1);
  // Among key conversions %ks takes a precision, but %kC does not.
  EXPECT_FAILS(kMXPStatus_UnsupportedFormat, "{%.3kC=%i}", 1u, 1);
  // A key conversion must be followed directly by '='.
  EXPECT_FAILS(kMXPStatus_UnsupportedFormat, "{%ks%i}", "a", 1);
  EXPECT_FAILS(kMXPStatus_UnsupportedFormat, "{%kx=%i}", 1);
  EXPECT_FAILS(kMXPStatus_WrongSize, "%.*s", -1, "a");
  EXPECT_FAILS(kMXPStatus_BadArgument, "{a=%D}", static_cast<const void*>(nullptr), 3);
  EXPECT_FAILS(kMXPStatus_BadArgument, "{a=%D}", "xyz", -1);
  EXPECT_FAILS(kMXPStatus_BadArgument, "%U", static_cast<const uint8_t*>(nullptr));
  EXPECT_FAILS(kMXPStatus_BadArgument, "%@", static_cast<wb::Value**>(nullptr));
  EXPECT_FAILS(kMXPStatus_BadArgument, "{%ks=%i}", static_cast<const char*>(nullptr), 1);
  EXPECT_FAILS(kMXPStatus_BadArgument, "{%kO=%i}", static_cast<wb::Value*>(nullptr), 1);
  // The dictionary itself is fine; the pending key a is what makes the merge refuse. In the next
  // line it is the array, which cannot take pairs.
  EXPECT_FAILS(kMXPStatus_BadArgument, "{%ks=%##O}", "a", dictionary.get());
  EXPECT_FAILS(kMXPStatus_BadArgument, "[%##O]", dictionary.get());
  EXPECT_FAILS(kMXPStatus_WrongKind, "{%##O}", number.get());
  // Text that is not UTF-8 cannot be made into a string.
  EXPECT_FAILS(kMXPStatus_NoMemory, "%s", "\xC3(");
  // Key text has to be UTF-8 just as value text does, and fails with the same status.
  EXPECT_FAILS(kMXPStatus_NoMemory, "{%ks=%i}", "\xFF", 1);

  ValuePtr untouched = wb::MakeString("before");
  // Either bracket closes either kind, so the first } ends the array and the second has nothing to
  // close. The finished array is discarded and untouched keeps its old value.
  EXPECT_EQ(CFCreateWithFormat(&untouched, "[%i}}", 1), kMXPStatus_Malformed);
  EXPECT_EQ(Describe(untouched.get()), "\"before\"");
  EXPECT_EQ(CFCreateWithFormat(&untouched, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(CFCreateWithFormat(nullptr, "{a=%i}", 1), kMXPStatus_NoError);
}

TEST(CFBuildFormat, SetAddsToAMutableContainer) {
  auto dictionary = wb::Dictionary::create();
  dictionary->set("old", wb::MakeNumber(0));
  // The dictionary passed in is current from the start, so the format opens with a key and no
  // brace. The literal key new begins right after %i.
  ASSERT_EQ(CFSetWithFormat(dictionary.get(), "%ks=%inew={a=%b}", "n", 3, 1), kMXPStatus_NoError);
  EXPECT_EQ(Describe(dictionary.get()), "{old=0,n=3,new={a=true}}");

  auto array = wb::Array::create();
  ASSERT_EQ(CFSetWithFormat(array.get(), "%i[%s]", 1, "x"), kMXPStatus_NoError);
  EXPECT_EQ(Describe(array.get()), "[1,[\"x\"]]");
  // The container itself cannot be closed.
  EXPECT_EQ(CFSetWithFormat(array.get(), "]"), kMXPStatus_Malformed);

  // Values added before a failure stay.
  auto partial = wb::Dictionary::create();
  // The second number has no key, which fails the call after a=1 is already stored.
  EXPECT_EQ(CFSetWithFormat(partial.get(), "a=%i%i", 1, 2), kMXPStatus_Malformed);
  EXPECT_EQ(Describe(partial.get()), "{a=1}");

  // Passing false creates an immutable container. A string is refused with the same status, since
  // it cannot hold values at all.
  ValuePtr frozenDictionary = wb::Dictionary::create(false);
  ValuePtr frozenArray = wb::Array::create(false);
  auto text = wb::MakeString("x");
  EXPECT_EQ(CFSetWithFormat(frozenDictionary.get(), "a=%i", 1), kMXPStatus_WrongKind);
  EXPECT_EQ(CFSetWithFormat(frozenArray.get(), "%i", 1), kMXPStatus_WrongKind);
  EXPECT_EQ(CFSetWithFormat(text.get(), "%i", 1), kMXPStatus_WrongKind);
  EXPECT_EQ(CFSetWithFormat(nullptr, "%i", 1), kMXPStatus_BadArgument);
}

}  // namespace
