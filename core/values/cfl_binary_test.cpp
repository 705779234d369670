/*
 * Pins the CFB0 encoding byte by byte and checks what decoding gives back. Many tests are tables
 * pairing a value with hex: Encode produces the bytes, CFB0 frames the hex with magic and trailer,
 * and DecodeOk reads it back. Failures inside those helpers are non-fatal and yield an empty
 * vector or a null value, so tests assert the decoded value before using it. Tests that compare
 * dates pin TZ with a scoped guard, because dates are stored as local calendar fields, and the
 * guard has to span both encoding and decoding.
 */
#include "core/values/cfl_binary.h"

#include "core/values/values_test_support.h"
#include "testing/fixtures/hex_bytes.h"
#include "testing/fixtures/settings_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using wb::testing::CFB0;
using wb::testing::ScopedTempDir;
using wb::testing::ScopedTimeZone;

wb::ValuePtr Str(std::string_view s) { return wb::MakeString(s); }
wb::ValuePtr Num(int64_t v) { return wb::MakeNumber(v); }

// Byte i holds i modulo 256, so in a 300-byte block index 256 is 00 again. HexOf spells the same
// sequence as text, and the two must stay in step for the golden data rows to match.
wb::ValuePtr DataOf(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return wb::Data::create(std::move(bytes));
}

std::string HexOf(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // Room for two digits, a space and the terminating NUL. The mask on i keeps the output at two
    // digits once i passes 255.
    char b[4];
    std::snprintf(b, sizeof(b), "%02x ", static_cast<unsigned>(i & 0xFF));
    out += b;
  }
  return out;
}

std::vector<uint8_t> Encode(const wb::Value& value) {
  wb::ValuePtr data;
  EXPECT_EQ(CFLBinary_CreateData(value, &data), kMXPStatus_NoError);
  // The failed expectation above has already been recorded. Returning no bytes lets the caller's
  // comparison fail as well instead of dereferencing a null value.
  if (!data) return {};
  return data->asData()->vector();
}

// An empty vector may pass a null pointer with length zero, and the "empty" failure case expects
// WrongSize for that rather than a crash.
MXPStatus Decode(const std::vector<uint8_t>& bytes, wb::ValuePtr* out) {
  return CFLBinary_CreateObject(bytes.data(), bytes.size(), out);
}

wb::ValuePtr DecodeOk(const std::vector<uint8_t>& bytes) {
  wb::ValuePtr out;
  EXPECT_EQ(Decode(bytes, &out), kMXPStatus_NoError);
  return out;
}

// Builds arrays inside arrays, counting the innermost: Nested(1) is a single empty array, and
// Nested(3) wraps it twice because the loop starts at 1.
wb::ValuePtr Nested(int depth) {
  wb::ValuePtr value = wb::Array::create();
  for (int i = 1; i < depth; ++i) {
    auto outer = wb::Array::create();
    outer->append(value);
    value = outer;
  }
  return value;
}

// The high half of a tag is the kind. For integers the low half is the power of two of the width,
// so 12 announces four bytes, big-endian. For data it is the length up to 14, as in 4e; from 15 on
// the tag is 4f and an integer object carries the length, so 300 bytes start 4f 11 01 2c. Negative
// numbers take the eight-byte form.
TEST(CFLBinaryTest, EncodesEveryTagAsGoldenBytesAndReadsThemBack) {
  auto dict = wb::Dictionary::create();
  dict->set("k", Num(1));
  auto array = wb::Array::create();
  array->append(Str("a"));
  array->append(wb::MakeBoolean(false));
  struct {
    const char* name;
    wb::ValuePtr value;
    std::string body;
  } cases[] = {
      {"empty dictionary", wb::Dictionary::create(), "d0 00"},
      {"true", wb::MakeBoolean(true), "09"},
      {"false", wb::MakeBoolean(false), "08"},
      {"zero", Num(0), "10 00"},
      {"255", Num(255), "10 ff"},
      {"256", Num(256), "11 01 00"},
      {"65535", Num(65535), "11 ff ff"},
      {"65536", Num(65536), "12 00 01 00 00"},
      {"2^32-1", Num(4294967295LL), "12 ff ff ff ff"},
      {"2^32", Num(4294967296LL), "13 00 00 00 01 00 00 00 00"},
      {"-1", Num(-1), "13 ff ff ff ff ff ff ff ff"},
      {"INT64_MIN", Num(INT64_MIN), "13 80 00 00 00 00 00 00 00"},
      {"empty data", DataOf(0), "40"},
      {"14 bytes", DataOf(14), "4e " + HexOf(14)},
      {"15 bytes", DataOf(15), "4f 10 0f " + HexOf(15)},
      {"300 bytes", DataOf(300), "4f 11 01 2c " + HexOf(300)},
      {"empty string", Str(""), "70 00"},
      {"string", Str("abc"), "70 61 62 63 00"},
      {"non-ASCII string", Str("G\xC3\xA4st"), "70 47 c3 a4 73 74 00"},
      {"array", array, "a0 70 61 00 08 00"},
      {"dictionary", dict, "d0 70 6b 00 10 01 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(*c.value), CFB0(c.body));
    // Decoding starts from the golden bytes, not from Encode's output, so matching mistakes in
    // writer and reader can't cancel out.
    wb::ValuePtr back = DecodeOk(CFB0(c.body));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->equals(*c.value));
  }
  // Four bytes of magic, two of object and four of trailer. This checks the CFB0 helper itself, on
  // which the other expectations rest.
  EXPECT_EQ(CFB0("d0 00").size(), 10u);
}

// Reals are truncated toward zero, so -3.75 becomes -3 (last byte fd) and -0.25 becomes 0, while
// 1e30 saturates at INT64_MAX. Unsigned values above the signed range keep their bit pattern and
// therefore come back negative: UINT64_MAX reads as -1.
TEST(CFLBinaryTest, NumbersGoOutAsTheirSigned64BitValue) {
  struct {
    wb::ValuePtr value;
    std::string body;
    int64_t readBack;
  } cases[] = {
      {wb::MakeReal(17.5), "10 11", 17},
      {wb::MakeReal(-0.25), "10 00", 0},
      {wb::MakeReal(-3.75), "13 ff ff ff ff ff ff ff fd", -3},
      {wb::MakeReal(1e30), "13 7f ff ff ff ff ff ff ff", INT64_MAX},
      {wb::Number::createUnsigned(UINT64_MAX), "13 ff ff ff ff ff ff ff ff", -1},
      {wb::Number::createUnsigned(1ull << 63), "13 80 00 00 00 00 00 00 00", INT64_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Encode(*c.value), CFB0(c.body));
    wb::ValuePtr back = DecodeOk(CFB0(c.body));
    ASSERT_TRUE(back && back->isNumber());
    // The kind changes along with the value: even a number that started as a real comes back as an
    // integer.
    EXPECT_TRUE(back->asNumber()->isInteger());
    EXPECT_EQ(back->asNumber()->int64Value(), c.readBack);
  }
}

// One, two and four-byte integers are zero-extended, so 10 80 is 128 and not -128. Only the
// eight-byte form can express a negative number, which is why the writer spends nine bytes on -1.
TEST(CFLBinaryTest, ReadsEveryIntegerWidthAsSigned) {
  struct {
    const char* body;
    int64_t value;
  } cases[] = {
      {"10 80", 128},
      {"11 80 00", 32768},
      {"12 80 00 00 00", 2147483648LL},
      {"13 ff ff ff ff ff ff ff fe", -2},
      {"12 00 00 00 05", 5},  // wider than needed is still read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    wb::ValuePtr back = DecodeOk(CFB0(c.body));
    ASSERT_TRUE(back && back->isNumber());
    EXPECT_EQ(back->asNumber()->int64Value(), c.value);
  }
}

TEST(CFLBinaryTest, DatesAreLocalCalendarFieldsAcrossSummerTime) {
  // The rule puts standard time one hour east of UTC (POSIX offsets count westward, hence the
  // minus sign). Summer time runs from the last Sunday of March at 02:00 to the last Sunday of
  // October at 03:00 local time.
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // After the tag come 40 bits: year 14, month 4, day 5, hour 5, minute 6, second 6. For 13:45:07
  // the last two bytes are db 47: 13 << 4 | 45 >> 2 gives db, and (45 & 3) << 6 | 7 gives 47. The
  // row at -1.0 covers an instant before the epoch whose local year is still 1970.
  struct {
    const char* name;
    double unixSeconds;
    const char* body;
  } cases[] = {
      {"2024-02-29 13:45:07 CET", 1709210707.0, "30 1f a0 ba db 47"},
      {"2024-07-15 08:30:59 CEST", 1721025059.0, "30 1f a1 de 87 bb"},
      {"1970-01-01 00:59:59 CET", -1.0, "30 1e c8 42 0e fb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto date = wb::Date::createFromUnix(c.unixSeconds);
    EXPECT_EQ(Encode(*date), CFB0(c.body));
    wb::ValuePtr back = DecodeOk(CFB0(c.body));
    ASSERT_TRUE(back && back->isDate());
    EXPECT_EQ(back->asDate()->unixSeconds(), c.unixSeconds);
  }
}

// Decodes only, since some of these fields can't come from encoding an instant: the clock never
// shows 02:30 on the day it jumps from 02:00 to 03:00. Both the skipped and the repeated 02:30 are
// read with the winter offset, giving 01:30 UTC. For the skipped one that instant displays as
// 03:30 summer time.
TEST(CFLBinaryTest, DatesNearSummerTimeChangesFollowTheZoneRule) {
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct {
    const char* fields;
    const char* body;
    double unixSeconds;
  } cases[] = {
      {"2024-03-30 12:00:00, the day before", "30 1f a0 fc c0 00", 1711796400.0},
      {"2024-03-31 02:30:00, in the skipped hour: 03:30 CEST", "30 1f a0 fe 27 80", 1711848600.0},
      {"2024-04-01 01:00:00, the day after", "30 1f a1 02 10 00", 1711926000.0},
      {"2024-10-27 01:59:59 CEST", "30 1f a2 b6 1e fb", 1729987199.0},
      {"2024-10-27 02:30:00, in the repeated hour: CET", "30 1f a2 b6 27 80", 1729992600.0},
      {"2024-10-27 03:00:00 CET", "30 1f a2 b6 30 00", 1729994400.0},
      {"2024-02-30 12:00:00, normalised to 03-01", "30 1f a0 bc c0 00", 1709290800.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    wb::ValuePtr back = DecodeOk(CFB0(c.body));
    ASSERT_TRUE(back && back->isDate());
    EXPECT_EQ(back->asDate()->unixSeconds(), c.unixSeconds);
  }
}

// Calendar fields packed as a date object's five bytes, after its tag.
void AppendDateFields(std::vector<uint8_t>* out, unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi) {
  // Values must fit their bit widths, because an oversized month or day would spill into its
  // neighbour. Seconds stay zero. For 2024, month 3, day 31, 02:30 the bytes after the tag are 1f
  // a0 fe 27 80: the month's low two bits and the day make fe, and 2 << 4 | 30 >> 2 makes 27.
  out->insert(out->end(), {0x30, static_cast<uint8_t>(y >> 6),
                           static_cast<uint8_t>(((y & 0x3F) << 2) | (mo >> 2)),
                           static_cast<uint8_t>(((mo & 0x03) << 6) | (d << 1) | (h >> 4)),
                           static_cast<uint8_t>(((h & 0x0F) << 4) | (mi >> 2)), static_cast<uint8_t>((mi & 0x03) << 6)});
}

// Frames raw object bytes the way CFB0 frames hex text, for tests that build their input in a
// loop.
std::vector<uint8_t> CFB0Of(const std::vector<uint8_t>& object) {
  static constexpr std::string_view kHead = "CFB0", kTail = "END!";
  std::vector<uint8_t> bytes(kHead.begin(), kHead.end());
  bytes.reserve(kHead.size() + object.size() + kTail.size());
  bytes.insert(bytes.end(), object.begin(), object.end());
  bytes.insert(bytes.end(), kTail.begin(), kTail.end());
  return bytes;
}

// Decodes the whole run as one array, then each date in a document of its own, where no earlier
// date can influence the result, and compares the two. It returns void because the ASSERT macros
// leave the function with a plain return, so a failed one ends this helper but not the calling
// test.
void ExpectRunsOfDatesReadAsEachDateAlone() {
  struct Fields {
    unsigned month, day, hour, minute;
  };
  std::vector<Fields> run;
  // February has 29 days because the dates built from this table are in 2024, a leap year.
  const unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (unsigned m = 1; m <= 12; ++m) {
    // Using 02:30 on each day makes the sweep hit both the skipped hour in March and the repeated
    // one in October.
    for (unsigned d = 1; d <= monthDays[m - 1]; ++d) run.push_back({m, d, 2, 30});
  }
  // Hour by hour through the three days ending with the March change. Half past puts one date
  // inside the skipped hour.
  for (unsigned d = 29; d <= 31; ++d) {
    for (unsigned h = 0; h < 24; ++h) run.push_back({3, d, h, 30});
  }
  // The same around the October change, on the full hour, so that 02:00 and 03:00, the edges of
  // the repeated hour, are both tried.
  for (unsigned d = 26; d <= 28; ++d) {
    for (unsigned h = 0; h < 24; ++h) run.push_back({10, d, h, 0});
  }
  // The reversed copy is made first because a vector's insert must not be given iterators into
  // that same vector. The finished run holds 2 * (366 + 72 + 72) = 1020 dates, and its second half
  // crosses the changes in the opposite direction.
  std::vector<Fields> backwards(run.rbegin(), run.rend());
  run.insert(run.end(), backwards.begin(), backwards.end());

  // The array has no count: A0 opens it and the 00 pushed after the last date closes it.
  std::vector<uint8_t> array{0xA0};
  for (const Fields& f : run) AppendDateFields(&array, 2024, f.month, f.day, f.hour, f.minute);
  array.push_back(0x00);
  wb::ValuePtr all = DecodeOk(CFB0Of(array));
  ASSERT_TRUE(all && all->isArray());
  ASSERT_EQ(all->asArray()->count(), run.size());
  for (size_t i = 0; i < run.size(); ++i) {
    const Fields& f = run[i];
    // Names the date in the failure message, as the index alone would say little among a thousand
    // entries.
    SCOPED_TRACE(std::to_string(f.month) + "-" + std::to_string(f.day) + " " + std::to_string(f.hour) + ":" +
                 std::to_string(f.minute));
    std::vector<uint8_t> one;
    AppendDateFields(&one, 2024, f.month, f.day, f.hour, f.minute);
    wb::ValuePtr alone = DecodeOk(CFB0Of(one));
    ASSERT_TRUE(alone && alone->isDate());
    EXPECT_EQ(all->asArray()->at(i)->asDate()->unixSeconds(), alone->asDate()->unixSeconds());
  }
}

// One decode remembers the zone's offsets between dates: every date of a
// long run, forwards and backwards across both changes of a year, reads as
// it reads alone, in a zone given as a rule and in one given as a file
// (whose table ends with its second change of the year, the rule following).
TEST(CFLBinaryTest, RunsOfDatesInOneDocumentReadAsEachDateAlone) {
  // Declared outside the loop so that the zone file still exists when the second pass sets TZ to
  // its path.
  ScopedTempDir dir;
  // The two instants are 01:00 UTC on the March and October change days. The indices {1, 0} select
  // the offset that applies from each one: first 7200 seconds with summer time, then back to 3600.
  const std::vector<uint8_t> zoneFile = wb::testing::ZoneFileBytes(
      '2', {1711846800, 1729990800}, {1, 0}, {{3600, false}, {7200, true}}, "CET-1CEST,M3.5.0,M10.5.0/3");
  wb::testing::WriteFileBytes(dir.file("zone"),
                              std::string_view(reinterpret_cast<const char*>(zoneFile.data()), zoneFile.size()));
  // The leading colon makes the C library take the rest of TZ as a zone file instead of a rule.
  // Both forms describe the same zone, so the same checks apply.
  for (const std::string& tz : {std::string("CET-1CEST,M3.5.0,M10.5.0/3"), ":" + dir.file("zone")}) {
    SCOPED_TRACE(tz);
    ScopedTimeZone zone(tz.c_str());
    ExpectRunsOfDatesReadAsEachDateAlone();
  }
}

// Fractions are floored, unlike those of real numbers: half a second before the epoch becomes -1,
// not 0.
TEST(CFLBinaryTest, DatesKeepWholeSecondsOnly) {
  ScopedTimeZone zone("UTC0");
  struct {
    double unixSeconds;
    double readBack;
  } cases[] = {{1709210707.75, 1709210707.0}, {-0.5, -1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unixSeconds);
    wb::ValuePtr back = DecodeOk(Encode(*wb::Date::createFromUnix(c.unixSeconds)));
    ASSERT_TRUE(back && back->isDate());
    EXPECT_EQ(back->asDate()->unixSeconds(), c.readBack);
  }
  // The same instant has other fields in another zone.
  EXPECT_EQ(Encode(*wb::Date::createFromUnix(1709210707.0)), CFB0("30 1f a0 ba cb 47"));
}

// Fourteen bits end at year 16383, and this instant lies about 20000 years after 1970. The encoder
// has to refuse it and hand back no data, since a cut-off year would decode as a different date.
TEST(CFLBinaryTest, DateBeyondTheFourteenBitYearIsNotEncoded) {
  ScopedTimeZone zone("UTC0");
  auto farFuture = wb::Date::createFromUnix(20000.0 * 365.25 * 86400.0);
  wb::ValuePtr data;
  EXPECT_EQ(CFLBinary_CreateData(*farFuture, &data), kMXPStatus_Unsupported);
  EXPECT_FALSE(data);
}

// The readings are tried in order on the whole string. The overlong c0 af is rejected as UTF-8 and
// becomes two Latin-1 characters. One byte undefined in Windows Latin-1 rules that reading out for
// its neighbours too, so in 61 81 e9 62 the e9 is dropped with the 81 and "ab" remains.
TEST(CFLBinaryTest, TextThatIsNotUTF8FallsBackToWindowsLatin1ThenToASCII) {
  struct {
    const char* name;
    const char* body;
    const char* text;
  } cases[] = {
      {"UTF-8 stays", "70 47 c3 a4 73 74 65 00", "G\xC3\xA4ste"},
      {"Latin-1 letter", "70 63 61 66 e9 00", "caf\xC3\xA9"},
      {"Windows-only sign", "70 80 20 35 00", "\xE2\x82\xAC 5"},
      {"overlong UTF-8", "70 c0 af 00", "\xC3\x80\xC2\xAF"},
      {"surrogate in UTF-8", "70 ed a0 80 00", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"byte undefined in Windows Latin-1", "70 61 81 e9 62 00", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wb::ValuePtr back = DecodeOk(CFB0(c.body));
    ASSERT_TRUE(back && back->isString());
    EXPECT_EQ(back->asString()->str(), c.text);
  }
}

TEST(CFLBinaryTest, DictionaryKeysMayBeOfAnyKind) {
  auto dict = wb::Dictionary::create();
  dict->set(Num(1), wb::MakeBoolean(true));
  dict->set(DataOf(2), Str("d"));
  dict->set(wb::MakeBoolean(false), Num(-1));
  dict->set(DataOf(0), Num(0));
  auto arrayKey = wb::Array::create();
  arrayKey->append(Str("x"));
  dict->set(arrayKey, Num(2));
  // Entries go out in insertion order as key, value, key, value. The 00 after 70 78 00 closes the
  // array used as a key, and the last one closes the dictionary.
  EXPECT_EQ(Encode(*dict), CFB0("d0 10 01 09  42 00 01 70 64 00  08 13 ff ff ff ff ff ff ff ff  "
                                "40 10 00  a0 70 78 00 00 10 02  00"));
  wb::ValuePtr back = DecodeOk(Encode(*dict));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->equals(*dict));
  // The lookup uses a newly made number, so it succeeds only if keys are matched by value and not
  // by identity.
  EXPECT_TRUE(back->asDictionary()->get(*Num(1))->equals(*wb::MakeBoolean(true)));
}

TEST(CFLBinaryTest, StringWithEmbeddedNulIsCutThereAndNothingFollowsAsTags) {
  auto dict = wb::Dictionary::create();
  // The explicit length keeps the bytes after the NUL in the string. Written out whole, they would
  // follow the terminator and be read as tags, A0 opening an array and 09 being true, which would
  // shift the later entries.
  dict->set("a", Str(std::string_view("x\0\xA0\x09", 4)));
  dict->set("b", Num(2));
  EXPECT_EQ(Encode(*dict), CFB0("d0 70 61 00 70 78 00 70 62 00 10 02 00"));
  wb::ValuePtr back = DecodeOk(Encode(*dict));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->asDictionary()->count(), 2u);
  EXPECT_EQ(back->asDictionary()->get("a")->asString()->str(), "x");
}

TEST(CFLBinaryTest, DecodingFailuresReturnTheirStatusAndNoValue) {
  // One array more than the limit, with a matching end marker for each, so depth is the only thing
  // wrong with this input.
  std::string tooDeep;
  for (int i = 0; i <= kCFLBinaryMaxDepth; ++i) tooDeep += "a0 ";
  for (int i = 0; i <= kCFLBinaryMaxDepth; ++i) tooDeep += "00 ";
  // The status tells where reading stopped. Integers, dates and trailers cut short give WrongSize,
  // a string without its NUL gives NotFound, and containers or data running out give Underrun. In
  // the long data row, length 9 exceeds the six bytes left even with the trailer counted. An end
  // marker in place of a dictionary value also counts as Underrun.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    MXPStatus status;
  } cases[] = {
      {"empty", {}, kMXPStatus_WrongSize},
      {"magic only", HexBytes("43 46 42 30"), kMXPStatus_WrongSize},
      {"wrong magic", HexBytes("43 46 42 31 09 45 4e 44 21"), kMXPStatus_BadMagic},
      {"no trailer", HexBytes("43 46 42 30 09"), kMXPStatus_WrongSize},
      {"short trailer", HexBytes("43 46 42 30 09 45 4e 44"), kMXPStatus_WrongSize},
      {"wrong trailer", HexBytes("43 46 42 30 09 45 4e 44 3f"), kMXPStatus_BadMagic},
      {"end marker alone", CFB0("00"), kMXPStatus_Malformed},
      {"key without value", CFB0("d0 70 6b 00 00"), kMXPStatus_Underrun},
      {"dictionary cut after key", HexBytes("43 46 42 30 d0 70 6b 00"), kMXPStatus_Underrun},
      {"array without end", HexBytes("43 46 42 30 a0 09"), kMXPStatus_Underrun},
      {"tag 0x20", CFB0("20"), kMXPStatus_Unsupported},
      {"tag 0x01", CFB0("01"), kMXPStatus_Unsupported},
      {"tag 0xF0", CFB0("f0"), kMXPStatus_Unsupported},
      {"integer claiming 16 bytes", CFB0("14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
       kMXPStatus_Malformed},
      {"integer claiming 2^15 bytes", CFB0("1f 00"), kMXPStatus_Malformed},
      {"integer cut short", HexBytes("43 46 42 30 12 00 01"), kMXPStatus_WrongSize},
      {"date cut short", HexBytes("43 46 42 30 30 1f a0 ba"), kMXPStatus_WrongSize},
      {"string without terminator", HexBytes("43 46 42 30 70 61 62"), kMXPStatus_NotFound},
      {"short data past the end", HexBytes("43 46 42 30 45 01 02"), kMXPStatus_Underrun},
      {"long data past the end", HexBytes("43 46 42 30 4f 10 09 01 02 45 4e 44 21"), kMXPStatus_Underrun},
      {"long data of negative length", CFB0("4f 13 ff ff ff ff ff ff ff ff"), kMXPStatus_Underrun},
      {"long data of 2^63 bytes", CFB0("4f 13 80 00 00 00 00 00 00 00"), kMXPStatus_Underrun},
      {"long data length not an integer", CFB0("4f 70 00"), kMXPStatus_WrongKind},
      {"long data without length", HexBytes("43 46 42 30 4f"), kMXPStatus_Underrun},
      {"nesting too deep", CFB0(tooDeep), kMXPStatus_Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wb::ValuePtr out;
    EXPECT_EQ(Decode(c.bytes, &out), c.status);
    EXPECT_FALSE(out);
  }
}

// Writer and reader share one limit: kCFLBinaryMaxDepth nested arrays pass in both directions, and
// one more is Malformed.
TEST(CFLBinaryTest, NestingUpToTheLimitRoundTrips) {
  wb::ValuePtr deepest = Nested(kCFLBinaryMaxDepth);
  wb::ValuePtr back = DecodeOk(Encode(*deepest));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->equals(*deepest));

  // The existing content shows that a refused object leaves nothing behind in the buffer, although
  // the excess depth lies at its innermost level.
  std::vector<uint8_t> buffer = {1, 2, 3};
  EXPECT_EQ(CFLBinary_AppendObject(&buffer, *Nested(kCFLBinaryMaxDepth + 1)), kMXPStatus_Malformed);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(CFLBinaryTest, EveryTruncationFailsWithoutReadingPastTheEnd) {
  ScopedTimeZone zone("UTC0");
  auto dict = wb::Dictionary::create();
  dict->set("s", Str("text"));
  dict->set("n", Num(-5));
  dict->set("d", DataOf(20));
  dict->set("t", wb::Date::createFromUnix(1709210707.0));
  auto array = wb::Array::create();
  array->append(wb::MakeBoolean(true));
  array->append(Num(70000));
  dict->set("a", array);
  std::vector<uint8_t> bytes = Encode(*dict);
  // The complete document has to decode first, otherwise the failures below would prove nothing
  // about truncation.
  ASSERT_TRUE(DecodeOk(bytes));
  // The longest prefix lacks the trailer and the dictionary's closing 00; cuts within the trailer
  // have their own rows in the failure table. Adding 4 to n, instead of subtracting it from the
  // unsigned size, avoids wrapping.
  for (size_t n = 0; n + 4 < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    // An exact-size copy, so a sanitizer build catches any read past it.
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    wb::ValuePtr out;
    // The exact status depends on which object the cut lands in, so only success is ruled out.
    EXPECT_NE(Decode(prefix, &out), kMXPStatus_NoError);
    EXPECT_FALSE(out);
  }
}

// The trailer is looked for directly after the object and not at the end of the buffer, so padding
// behind it does no harm.
TEST(CFLBinaryTest, BytesAfterTheTrailerAreIgnored) {
  std::vector<uint8_t> bytes = CFB0("09");
  bytes.push_back(0xEE);
  wb::ValuePtr back = DecodeOk(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->equals(*wb::MakeBoolean(true)));
}

// The cursor moves past what was read: offset 2 after the integer, 3 after the end marker, 6 after
// the string. An end marker counts as success with no value, which lets a caller tell it from
// running out of input, reported as Underrun.
TEST(CFLBinaryTest, ReadObjectStepsThroughObjectsAndYieldsNothingForAnEndMarker) {
  std::vector<uint8_t> bytes = HexBytes("10 07 00 70 61 00");
  const uint8_t* p = bytes.data();
  const uint8_t* end = p + bytes.size();
  wb::ValuePtr value;
  ASSERT_EQ(CFLBinary_ReadObject(&p, end, &value), kMXPStatus_NoError);
  EXPECT_TRUE(value->equals(*Num(7)));
  // With the 7 dropped first, an empty value after the next call shows that the end marker stored
  // nothing.
  value.reset();
  ASSERT_EQ(CFLBinary_ReadObject(&p, end, &value), kMXPStatus_NoError);
  EXPECT_FALSE(value);
  EXPECT_EQ(p, bytes.data() + 3);
  ASSERT_EQ(CFLBinary_ReadObject(&p, end, &value), kMXPStatus_NoError);
  EXPECT_TRUE(value->equals(*Str("a")));
  EXPECT_EQ(p, end);
  EXPECT_EQ(CFLBinary_ReadObject(&p, end, &value), kMXPStatus_Underrun);
}

// The values sit on both sides of each width boundary: 255 still fits one byte, 256 needs two. The
// argument is unsigned, so UINT64_MAX yields the same bytes as -1 does when encoded as a value.
TEST(CFLBinaryTest, AppendIntegerUsesTheFewestBytes) {
  struct {
    uint64_t value;
    const char* bytes;
  } cases[] = {
      {0, "10 00"},
      {255, "10 ff"},
      {256, "11 01 00"},
      {65535, "11 ff ff"},
      {65536, "12 00 01 00 00"},
      {0xFFFFFFFFull, "12 ff ff ff ff"},
      {0x100000000ull, "13 00 00 00 01 00 00 00 00"},
      {UINT64_MAX, "13 ff ff ff ff ff ff ff ff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<uint8_t> buffer;
    CFLBinary_AppendInteger(&buffer, c.value);
    EXPECT_EQ(buffer, HexBytes(c.bytes));
  }
}

// The body is {"k": ["v"]}, its last two 00 bytes closing the array and then the dictionary.
// Leaves have to be immutable because one leaf may serve several containers, and a change made
// through one would show in the others.
TEST(CFLBinaryTest, DecodedContainersAreMutableAndLeavesImmutable) {
  wb::ValuePtr back = DecodeOk(CFB0("d0 70 6b 00 a0 70 76 00 00 00"));
  ASSERT_TRUE(back && back->isDictionary());
  EXPECT_TRUE(back->isMutable());
  wb::Value* array = back->asDictionary()->get("k");
  ASSERT_TRUE(array && array->isArray());
  EXPECT_TRUE(array->isMutable());
  EXPECT_FALSE(array->asArray()->at(0)->isMutable());
}

// A larger document shares its repeated keys and small numbers; once it is
// read, each shared leaf is held by its users alone.
TEST(CFLBinaryTest, SharedLeavesOfALargeDocumentAreHeldByTheirUsersOnly) {
  auto list = wb::Array::create();
  constexpr size_t kEntries = 600;
  for (size_t i = 0; i < kEntries; ++i) {
    auto entry = wb::Dictionary::create();
    entry->set("channel", Num(149));
    entry->set("name", Str("radio " + std::to_string(i)));
    list->append(entry);
  }
  const std::vector<uint8_t> bytes = Encode(*list);
  // Keeps the document large enough for sharing should the entries ever be made smaller.
  ASSERT_GT(bytes.size(), 4096u);
  wb::ValuePtr back = DecodeOk(bytes);
  ASSERT_TRUE(back && back->isArray());
  ASSERT_EQ(back->asArray()->count(), kEntries);
  const wb::Dictionary& first = *back->asArray()->at(0)->asDictionary();
  const wb::Dictionary& last = *back->asArray()->at(kEntries - 1)->asDictionary();
  // Compares addresses, not contents: the first and last entries must hold the very same key
  // object.
  EXPECT_EQ(first.entries()[0].key.get(), last.entries()[0].key.get());
  // Exactly one reference per entry. A reference still held by the decoder's cache would make this
  // 601.
  EXPECT_EQ(first.entries()[0].key->refCount(), kEntries);
  EXPECT_EQ(first.get("channel"), last.get("channel"));
  EXPECT_EQ(first.get("channel")->refCount(), kEntries);
}

// Keys of a larger document that are read as Windows Latin-1 or cut to
// ASCII, long and short, each read as they read alone.
TEST(CFLBinaryTest, RepeatedKeysThatAreNotUTF8ReadAsAlone) {
  // Two literals are split before "e" because a hex escape takes in every hex digit that follows,
  // and e is one.
  struct {
    std::string bytes, text;
  } keys[] = {
      {"Stra\xDF" "e und Pl\xE4tze 12", "Stra\u00DFe und Pl\u00E4tze 12"},  // beyond what the cache's words hold
      {"Strasse\x81\x8D und Platz 12", "Strasse und Platz 12"},             // undefined in Latin-1: cut
      {"Gr\xF6\xDF" "e", "Gr\u00F6\u00DFe"},
  };
  std::vector<uint8_t> body{0xA0};
  for (int i = 0; i < 200; ++i) {
    body.push_back(0xD0);
    for (const auto& key : keys) {
      body.push_back(0x70);
      body.insert(body.end(), key.bytes.begin(), key.bytes.end());
      // Ends the key and adds a one-byte integer as its value. That form is enough since i stays
      // below 200.
      body.insert(body.end(), {0x00, 0x10, static_cast<uint8_t>(i)});
    }
    body.push_back(0x00);
  }
  body.push_back(0x00);
  ASSERT_GT(body.size(), 4096u);
  wb::ValuePtr back = DecodeOk(CFB0Of(body));
  ASSERT_TRUE(back && back->isArray());
  ASSERT_EQ(back->asArray()->count(), 200u);
  for (const wb::ValuePtr& item : back->asArray()->items()) {
    const wb::Dictionary& entry = *item->asDictionary();
    ASSERT_EQ(entry.count(), std::size(keys));
    for (size_t k = 0; k < std::size(keys); ++k) EXPECT_EQ(entry.entries()[k].key->asString()->view(), keys[k].text);
  }
}

TEST(CFLBinaryTest, SettingsFixtureRoundTripsAsDocumented) {
  // Pins the zone so that dates in the fixture don't depend on the machine's setting.
  ScopedTimeZone zone("UTC0");
  auto fixture = wb::testing::MakeSettingsFixture();
  wb::ValuePtr back = DecodeOk(Encode(*fixture));
  ASSERT_TRUE(back);
  // The expectation is the converted fixture, because the encoding does not preserve every value
  // as it was.
  EXPECT_TRUE(back->equals(*wb::testing::AsCFB0ReadsBack(*fixture)));
  EXPECT_FALSE(back->equals(*fixture));  // the fixture has reals with fractions
  // The documented conversions, spot-checked.
  const wb::Dictionary& root = *back->asDictionary();
  // Literal numbers catch a mistake that the codec and AsCFB0ReadsBack might have in common.
  EXPECT_EQ(root.get("syUp")->asNumber()->int64Value(), -1);
  EXPECT_EQ(root.get("syFl")->asNumber()->int64Value(), 0);
  EXPECT_TRUE(root.get("syFl")->asNumber()->isInteger());
  EXPECT_EQ(root.get("syMN")->asNumber()->int64Value(), INT64_MIN);
}

}  // namespace
