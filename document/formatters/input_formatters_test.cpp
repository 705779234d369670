/*
 * Drives the formatters in three ways: proposed texts are checked directly for verdict, error
 * code, suggestion and beeps; key sequences are typed into real line edits through the validator;
 * and kind numbers, settings dictionaries and class names are looked up to get a formatter. Tables
 * hold the cases, and a trace names the row that fails. Beeps are read from a RecordingUIHost on
 * the stack whose count runs on while it lives, so edits that must be counted apart each get their
 * own host.
 */
#include "document/formatters/address_formatters.h"
#include "document/formatters/field_formatters.h"
#include "document/formatters/formatter_validator.h"
#include "document/formatters/mac_formatter.h"
#include "document/formatters/number_formatters.h"

#include "device/properties/property_queries.h"
#include "settings/settings_setting_keys.h"

#include "app/uikit/uikit_test_support.h"
#include "setup/assistant/assistant_pages_test_support.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <variant>

namespace {

// One three-argument check: the proposed text and whether it is kept; a
// refused one names its error code, the text suggested and whether it beeps.
struct Check {
  QString proposed;
  bool kept;
  const char* error = "";
  // Unset means the formatter must leave the caller's string alone, while an empty string means it
  // must write an empty suggestion.
  std::optional<QString> suggested = std::nullopt;
  // Read for refused texts only; a kept text must be silent whatever stands here.
  int beeps = 1;
};

// Runs each row against the same formatter with a host and output strings of its own, so neither
// beeps nor suggestions carry over from the row before.
void ExpectChecks(const WVFormatter& formatter, const std::vector<Check>& checks, const std::string& where) {
  for (const Check& check : checks) {
    SCOPED_TRACE(where + ": \"" + check.proposed.toStdString() + "\"");
    RecordingUIHost host;
    // A marker no formatter suggests, which tells a suggestion that was not written from one that
    // was written empty.
    QString suggested = QStringLiteral("untouched");
    QString error;
    EXPECT_EQ(formatter.isPartialStringValid(check.proposed, &suggested, &error), check.kept);
    EXPECT_EQ(host.beeps, check.kept ? 0 : check.beeps);
    // For a kept text the error and suggestion are left unexamined, so the table makes no promise
    // about them.
    if (check.kept) continue;
    EXPECT_EQ(error, QString::fromLatin1(check.error));
    EXPECT_EQ(suggested, check.suggested.value_or(QStringLiteral("untouched")));
  }
}

// A decimal digit outside ASCII. It separates the formatters that take every Unicode decimal digit
// from those that take 0 to 9 alone: the address formatter below refuses it, and the number
// formatters keep it.
const QString kArabicIndicSeven = QString(QChar(0x0667));

// Each suggestion is the longest start of the text that still fits, except where a host name's
// ending is put back.
TEST(InputFormatters, AddressChecksRefuseWithTheTextThatFits) {
  ExpectChecks(*WVFormatter::sharedIPFormatter(),
               {{"", true},
                {"192.168..01", true},  // empty parts and leading zeros while typing
                {"1.2.3.300", false, "gErE", "1.2.3.30"},
                {"1.2.3.2567", false, "gErE", "1.2.3.25"},  // cut to three characters, then to two
                {"1.2.3.4.5", false, "gErE", "1.2.3.4"},
                {"1.2.3.a", false, "gErE", "1.2.3."},
                {"1." + kArabicIndicSeven, false, "gErE", "1."}},
               "sharedIPFormatter");
  // 4567 is cut to 456, which is still above 255, and then to 45, just as in the shared formatter.
  ExpectChecks(*WVFormatter::ipFormatter(20), {{"1.2.3.4567", false, "gErE", "1.2.3.45"}}, "ipFormatter 20");
  // A prefix length above 32 is refused without a suggestion, but a bad address part before the
  // slash still gets one. Without a slash, fifteen characters are kept and sixteen refused,
  // although the formatter's maximum length is 18.
  ExpectChecks(*WVFormatter::sharedIPv4PrefixFormatter(),
               {{"10.0.0.1/32", true},
                {"10.0.0.1/33", false, "gErC"},
                {"10.0.0.1/", true},
                {"010.020.030.040", true},
                {"010.020.030.0040", false, "gErC"},
                {"10.0.0.300/8", false, "gErE", "10.0.0.30"}},
               "sharedIPv4PrefixFormatter");
  // The suggestion keeps the ending ".local" and cuts in front of it: "my host.local" becomes
  // "my.local". The ending is added even when the proposed text had none, so "a b" gives
  // "a.local".
  ExpectChecks(*HostnameFormatter::hostnameFormatter(0),
               {{"my-host-2.local", true},
                {"my host.local", false, "gErE", "my.local"},
                {"a b", false, "gErE", "a.local"}},
               "hostnameFormatter");
  // Wildcards, ports and paths are kept here, and the suggestion is the plain start of the text
  // with no ending added.
  ExpectChecks(*DomainNameFormatter::domainNameFormatter(0), {{"*.example.com:80/a-b", true}, {"a b", false, "gErE", "a"}},
               "domainNameFormatter");
  // A prefix length and an embedded IPv4 address both count as part of an IPv6 text.
  ExpectChecks(*WVFormatter::sharedIPv6Formatter(),
               {{"fe80::1:2/64", true}, {"::ffff:10.0.0.1", true}, {"fe80::g", false, "gErE", "fe80::"}},
               "sharedIPv6Formatter");
}

TEST(InputFormatters, NumbersKeysAndSetsRefuseWhatTheyLeaveOut) {
  // A value out of range suggests the nearest limit instead of a shortened text: 0 gives 1 and 255
  // gives 254. A wrong character still cuts the text, so "1x" gives "1".
  ExpectChecks(PrivateIPFormatter(),
               {{"", true}, {"1", true}, {"254", true}, {"0", false, "gErG", "1"}, {"255", false, "gErF", "254"},
                {"1x", false, "gErE", "1"}},
               "PrivateIPFormatter");
  // 65535 is the largest 16-bit value, and one more is refused with that limit as the suggestion.
  ExpectChecks(UInt16Formatter(), {{"65535", true}, {"65536", false, "gErF", "65535"}, {kArabicIndicSeven, true}},
               "UInt16Formatter");
  // A leading "$" or "0x" in either case switches to hexadecimal digits, so the space in "$12 " is
  // refused while the one in "plain text" is kept. The prefix alone must pass, or the key could
  // not be typed.
  ExpectChecks(*WEPKeyFormatter::sharedWEPKeyFormatter(),
               {{"$", true},
                {"0x", true},
                {"0XaF09", true},
                {"0x12G", false, "gErE", "0x12"},
                {"$12 ", false, "gErE", "$12"},
                {"plain text", true},
                {"a\x01", false, "gErE", "a"},
                {QString(65, u'a'), false, "gErC", QString(64, u'a')}},
               "sharedWEPKeyFormatter");
  // Two different refusals: a fifth digit breaks the length and is reported as gErC, while "g"
  // breaks the character set and is reported as gErE.
  ExpectChecks(*WVFormatter::hexFormatter(4), {{"0aF9", true}, {"0aF9a", false, "gErC", "0aF9"}, {"ag", false, "gErE", "a"}},
               "hexFormatter");
  ExpectChecks(*WVFormatter::numberOnlyFormatter(0), {{"12" + kArabicIndicSeven, true}, {"1-", false, "gErE", "1"}},
               "numberOnlyFormatter");
  // The digit 0 is refused at any place, not just a value of zero: "10" is cut to "1".
  ExpectChecks(*WVFormatter::nonZeroNumberOnly(0), {{"19", true}, {"10", false, "gErE", "1"}}, "nonZeroNumberOnly");
  ExpectChecks(*WVFormatter::sharedPhoneNumberFormatter(), {{"(555)-1*2#,3.4", true}, {"555 1", false, "gErE", "555"}},
               "sharedPhoneNumberFormatter");
  // Spaces are refused here, unlike in WBPortFormatter further down, which keeps "80, 443-445".
  ExpectChecks(*WVFormatter::portRangeFormatter(0), {{"80,443-445", true}, {"80 ", false, "gErE", "80"}}, "portRange");
  // The bullet U+2022 belongs to the set although it lies outside ASCII; the letter U+00E9 does
  // not, and nothing before it is left to suggest.
  ExpectChecks(*WVFormatter::romanFormatter(0),
               {{QString::fromUtf8("Ab (1),-./:=?\"' \xE2\x80\xA2"), true}, {QString::fromUtf8("\xC3\xA9"), false, "gErE", ""}},
               "romanFormatter");
  // Wider than its name: U+00E9 and the bullet are kept, and U+00FF is refused.
  ExpectChecks(*WVFormatter::asciiFormatter(0),
               {{QString::fromUtf8("~\xC3\xA9\xE2\x80\xA2"), true}, {QString::fromUtf8("\xC3\xBF"), false, "gErE", ""}},
               "asciiFormatter");
  // The limit counts UTF-8 bytes. The euro sign takes three, so 21 of them make 63 bytes and fit
  // in 64, while 22 make 66. The suggestion drops a whole character, never part of one.
  ExpectChecks(*WVFormatter::maxLengthFormatter(64),
               {{QString::fromUtf8("\xE2\x82\xAC").repeated(21), true},
                {QString::fromUtf8("\xE2\x82\xAC").repeated(22), false, "gErC", QString::fromUtf8("\xE2\x82\xAC").repeated(21)}},
               "maxLengthFormatter 64");
  // Line feeds at either end are tolerated, but one between two characters is refused and the text
  // is cut there.
  ExpectChecks(*WVFormatter::multipleIPFormatter(0), {{"\n1.2.3.4, 5.6\n", true}, {"1\n2", false, "gErE", "1"}},
               "line feeds");
}

TEST(InputFormatters, TheOctetFormatterKeepsItsFixedOctetsAndLimits) {
  // Two fixed octets, a third octet of 5 refused, a fourth at most 100.
  WVFormatterRef formatter = WVFormatter::ipOctetFormatter((2 << 16) | (5 << 8) | 100);
  // Calls the overload that knows the original text and the replaced range. The caret is put one
  // place after the start of the edit, also for a deletion, and the error text is not asked for.
  const auto edit = [&](const QString& original, qsizetype at, qsizetype length, const QString& proposed) {
    QString text = proposed;
    WVTextRange selection{at + 1, 0};
    return formatter->isPartialStringValid(&text, &selection, original, {at, length}, nullptr);
  };
  // This host spans the four edits below, so the zero after them shows that all three refusals are
  // silent.
  RecordingUIHost host;
  EXPECT_FALSE(edit("192.168.1.1", 3, 0, "1929.168.1.1"));  // inside the fixed octets
  EXPECT_FALSE(edit("192.168.1.1", 7, 1, "192.1681.1"));    // the dot that ends them
  EXPECT_FALSE(edit("192", 3, 0, "1923"));                  // fewer dots than fixed octets
  // Offset 10 is where the fourth octet starts, beyond the eight characters of "192.168." that are
  // fixed.
  EXPECT_TRUE(edit("192.168.1.1", 10, 0, "192.168.1.12"));
  EXPECT_EQ(host.beeps, 0);
  // A text without the dot that ends the second octet is refused silently, with the suggestion
  // left alone. A fourth octet of 101 or a third of 5 beeps, and none of these refusals carries an
  // error code.
  ExpectChecks(*formatter,
               {{"192.168", false, "", std::nullopt, 0},
                {"192.168.", true},
                {"192.168.1.100", true},
                {"192.168.1.", true},
                {"192.168.1.101", false, ""},
                {"192.168.5.1", false, ""}},
               "N 2, X 5, Y 100");
  // A zero in one of the packed fields turns its rule off: here no octet is fixed and a fourth
  // octet of 250 passes.
  ExpectChecks(*WVFormatter::ipOctetFormatter(5 << 8), {{"1.2.6.250", true}, {"1.2.5.1", false, ""}}, "X only");
  // The third octet has no forbidden value here, so 5 is kept and the upper limit of the fourth
  // alone decides.
  ExpectChecks(*WVFormatter::ipOctetFormatter(100), {{"1.2.5.100", true}, {"1.2.5.101", false, ""}}, "Y only");
}

// Kinds 1 to 13 each give a formatter, and the numbers around them give none.
TEST(InputFormatters, KindTableMakesTheFormatterOfEachKind) {
  const struct {
    int64_t kind;
    // Recognises the formatter by its class, by sample characters of its set, or by being the
    // shared instance.
    bool (*is)(const WVFormatter*);
    // 20 where the requested length is taken over. The other kinds have a length of their own,
    // such as 15 for an IPv4 address, and 0 stands for no limit. The MAC formatter of kind 9 must
    // not be the shared one, since each instance remembers the last separator typed into it.
    uint64_t maxLength;
  } rows[] = {
      {1, [](const WVFormatter* f) { return dynamic_cast<const UTF8Formatter*>(f) && !dynamic_cast<const WEPKeyFormatter*>(f); }, 20},
      {2, [](const WVFormatter* f) { return f->characterSet()->contains(U'f') && !f->characterSet()->contains(U'g'); }, 20},
      {3, [](const WVFormatter* f) { return dynamic_cast<const ASCII7BitFormatter*>(f) != nullptr; }, 20},
      {4, [](const WVFormatter* f) { return f->characterSet()->contains(0x0667) && !f->characterSet()->contains(U'a'); }, 20},
      {5, [](const WVFormatter* f) { return f == WVFormatter::sharedIPFormatter().get(); }, 15},
      {6, [](const WVFormatter* f) { return f == WVFormatter::sharedIPv6Formatter().get(); }, 39},
      {7, [](const WVFormatter* f) { return dynamic_cast<const IPv4AddressOctetFormatter*>(f) != nullptr; }, 20},
      {8, [](const WVFormatter* f) { return f == WVFormatter::sharedIPv4PrefixFormatter().get(); }, 18},
      {9, [](const WVFormatter* f) { return dynamic_cast<const MACFormatter*>(f) && f != MACFormatter::sharedMACFormatter().get(); }, 17},
      {10, [](const WVFormatter* f) { return f == WVFormatter::sharedPhoneNumberFormatter().get(); }, 0},
      {11, [](const WVFormatter* f) { return dynamic_cast<const DomainNameFormatter*>(f) != nullptr; }, 0},
      {12, [](const WVFormatter* f) { return dynamic_cast<const HostnameFormatter*>(f) != nullptr; }, 20},
      {13, [](const WVFormatter* f) { return f->characterSet()->contains(U'-') && !f->characterSet()->contains(U'.'); }, 20},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    WVFormatterRef formatter = WVFormatter::formatterForBSFormatterWithMaxLen(row.kind, 20);
    // Must stop the test here, because the lines below dereference the formatter.
    ASSERT_TRUE(formatter);
    EXPECT_TRUE(row.is(formatter.get()));
    EXPECT_EQ(formatter->maxLength(), row.maxLength);
  }
  EXPECT_FALSE(WVFormatter::formatterForBSFormatterWithMaxLen(0, 20));
  EXPECT_FALSE(WVFormatter::formatterForBSFormatterWithMaxLen(14, 20));
  // Repeated calls give the same object, which the pointer comparisons in the table rely on.
  EXPECT_EQ(WVFormatter::sharedIPFormatter(), WVFormatter::sharedIPFormatter());

  wb::Ref<wb::Dictionary> settings = wb::Dictionary::create();
  // Absent settings and settings without a length both give no formatter; kind and length are
  // needed together.
  EXPECT_FALSE(WVFormatter::formatterForSettingsFormatter(nullptr));
  settings->set(kSettingsKey_Formatter_BSFormatter, wb::MakeNumber(3));
  EXPECT_FALSE(WVFormatter::formatterForSettingsFormatter(settings.get()));  // no length
  settings->set(kSettingsKey_Formatter_MaxLength, wb::MakeNumber(12));
  WVFormatterRef formatter = WVFormatter::formatterForSettingsFormatter(settings.get());
  // The cast of an empty pointer is null as well, so this also catches a lookup that returned
  // nothing.
  ASSERT_TRUE(dynamic_cast<const ASCII7BitFormatter*>(formatter.get()));
  EXPECT_EQ(formatter->maxLength(), 12u);
}

// Contrasts the base class, which fails when the text is absent, with a field formatter, which
// turns an absent text into an empty string.
TEST(InputFormatters, ValuesAreTheTextsOfTheFields) {
  const WVFormatter plain(8);
  QVariant value;
  const QString text = QStringLiteral("abc");
  EXPECT_TRUE(plain.getObjectValue(&value, &text, nullptr));
  EXPECT_EQ(value, QVariant(text));
  EXPECT_FALSE(plain.getObjectValue(&value, nullptr, nullptr));
  // Without a place to store the value the call fails, even with a text at hand.
  EXPECT_FALSE(plain.getObjectValue(nullptr, &text, nullptr));
  EXPECT_EQ(plain.stringForObjectValue(QVariant(12)), QStringLiteral("12"));

  // A cleared field of a field formatter is the empty string, not an absent value.
  const WBRadioNameFormatter field;
  const QString empty;
  // Starts out invalid, so the type check below proves that a string was stored. Comparing texts
  // alone would not tell the two apart.
  QVariant cleared;
  EXPECT_TRUE(field.getObjectValue(&cleared, &empty, nullptr));
  EXPECT_EQ(cleared.typeId(), QMetaType::QString);
  EXPECT_TRUE(field.getObjectValue(&cleared, nullptr, nullptr));
  EXPECT_EQ(cleared, QVariant(QString()));
  // A value that was never set is shown as an empty text.
  EXPECT_EQ(field.editingStringForObjectValue(QVariant()), QString());
  EXPECT_EQ(field.editingStringForObjectValue(QVariant(QStringLiteral("Den"))), QStringLiteral("Den"));
}

TEST(MACFormatter, ParsesTheLastTwelveDigitsAndPadsShortTextsWithLeadingZeros) {
  // Separators are skipped wherever they stand, so "1:2" is the digits 12 and lands in the last
  // byte. The final row has fourteen digits, and its leading "ff" is pushed out.
  const struct {
    const char* text;
    std::array<uint8_t, 6> bytes;
  } rows[] = {
      {"12:34:56:78:9a:BC", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
      {"1:2", {0, 0, 0, 0, 0, 0x12}},
      {"", {0, 0, 0, 0, 0, 0}},
      {"abc", {0, 0, 0, 0, 0x0A, 0xBC}},
      {"ff-12-34-56-78-9a-bc", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::array<uint8_t, 6> bytes;
    // A filler that appears in no expected row, so a byte the parser leaves unwritten shows up,
    // above all for the empty text, which must write six zeros.
    bytes.fill(0xEE);
    ASSERT_TRUE(MACFormatter::parseMACAddress(row.text, bytes.data()));
    EXPECT_EQ(bytes, row.bytes);
  }
  uint8_t bytes[6];
  EXPECT_FALSE(MACFormatter::parseMACAddress(nullptr, bytes));
  EXPECT_FALSE(MACFormatter::parseMACAddress("12", nullptr));

  QString text = QStringLiteral("12:34:56");
  MACFormatter().removeMACAddressSeparatorsFromString(&text);
  EXPECT_EQ(text, QStringLiteral("123456"));
}

// The text behind the caret counts as unchanged, and the replaced range lies between the common
// start and that tail. For "hello" to "hXo" with the caret at 2, the tail is "o" and the start
// "h", so three characters from offset 1 were replaced.
TEST(WVFormatterValidator, TheReplacedRangeEndsAtTheCaret) {
  // With repeated letters the caret alone decides: "aa" to "aaa" is an insertion at 0 when the
  // caret is at 1, and at 2 when it is at 3.
  const struct {
    const char* before;
    const char* after;
    qsizetype caret;
    WVTextRange replaced;
  } rows[] = {
      {"ab", "abc", 3, {2, 0}},         {"aa", "aaa", 1, {0, 0}},      {"aa", "aaa", 3, {2, 0}},
      {"12:34:", "12:34", 5, {5, 1}},   {"hello", "hXo", 2, {1, 3}},   {"", "abc", 3, {0, 0}},
      {"abc", "", 0, {0, 3}},           {"abab", "ab", 0, {0, 2}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.before) + " -> " + row.after);
    EXPECT_EQ(WVFormatter_ReplacedRange(QString::fromUtf8(row.before), QString::fromUtf8(row.after), row.caret), row.replaced);
  }
}

// Keys typed into a real field: text, Backspace, or a caret move to a position.
using Key = std::variant<QString, Qt::Key, int>;

// The text, caret and beeps are those after the last key, so a sequence of several keys is judged
// by its end alone.
struct Typing {
  const char* what;
  const char* formatterClass;
  std::vector<Key> keys;
  QString text;
  int caret;
  int beeps;
};

void Type(QLineEdit* field, const std::vector<Key>& keys) {
  for (const Key& key : keys) {
    // The lookup gives null for the alternatives a key does not hold, so exactly one of these
    // three lines acts.
    if (const QString* text = std::get_if<QString>(&key)) TypeText(field, *text);
    if (const Qt::Key* special = std::get_if<Qt::Key>(&key)) QTest::keyClick(field, *special);
    if (const int* position = std::get_if<int>(&key)) field->setCursorPosition(*position);
  }
}

TEST(WVFormatterValidator, TypedSequencesEndWithTheTextsAndCaretsOfTheTables) {
  // An example of a row: "1234" shows as "12:34:". Backspace removes the last separator, the
  // formatter takes the 4 along, and "12:3" is left with the caret at 4.
  const std::vector<Typing> rows = {
      {"two digits and a separator", "WBMACAddressFormatter", {QStringLiteral("12")}, "12:", 3, 0},
      {"twelve digits in six pairs", "WBMACAddressFormatter", {QStringLiteral("123456789abc")}, "12:34:56:78:9a:bc", 17, 0},
      {"six digits: three pairs, each followed", "WBMACAddressFormatter", {QStringLiteral("123456")}, "12:34:56:", 9, 0},
      {"a separator after one digit pads it", "WBMACAddressFormatter", {QStringLiteral("1:")}, "01:", 3, 0},
      {"a separator after a separator is silent", "WBMACAddressFormatter", {QStringLiteral("12:")}, "12:", 3, 0},
      {"a separator first is silent", "WBMACAddressFormatter", {QStringLiteral(":")}, "", 0, 0},
      {"deleting the last separator deletes a digit", "WBMACAddressFormatter",
       {QStringLiteral("1234"), Qt::Key_Backspace}, "12:3", 4, 0},
      {"deleting an inner separator regroups the rest", "WBMACAddressFormatter",
       {QStringLiteral("123456"), 3, Qt::Key_Backspace}, "13:45:6", 1, 0},
      {"a digit typed inside regroups", "WBMACAddressFormatter", {QStringLiteral("1234"), 1, QStringLiteral("a")},
       "1a:23:4", 3, 0},
      {"a thirteenth digit beeps", "WBMACAddressFormatter", {QStringLiteral("123456789abcd")}, "12:34:56:78:9a:bc", 17, 1},
      {"g is refused", "WBMACAddressFormatter", {QStringLiteral("1g")}, "1", 1, 1},
      {"the twelfth zero is refused", "WBNonZeroMACAddressFormatter", {QStringLiteral("000000000000")},
       "00:00:00:00:00:0", 16, 1},
      {"a last digit other than zero", "WBNonZeroMACAddressFormatter", {QStringLiteral("000000000001")},
       "00:00:00:00:00:01", 17, 0},
      {"a fourth part of 300", "WBIPv4AddressFormatter", {QStringLiteral("1.2.3.300")}, "1.2.3.30", 8, 1},
      {"a fifth part", "WBIPv4AddressFormatter", {QStringLiteral("1.2.3.4.")}, "1.2.3.4", 7, 1},
      {"a PIN's ninth digit", "WBWPSPINFormatter", {QStringLiteral("123456789")}, "12345678", 8, 1},
      {"a prefix of 33", "WBIPv4PrefixFormatter", {QStringLiteral("10.0.0.0/33")}, "10.0.0.0/3", 10, 1},
      {"an edit inside the text", "WBTSNFormatter", {QStringLiteral("abcd"), 2, QStringLiteral("X")}, "abXcd", 3, 0},
      {"a refusal inside keeps the caret", "WBTSNFormatter", {QStringLiteral("abcd"), 2, QString::fromUtf8("\xC3\xA9")},
       "abcd", 2, 1},
  };
  for (const Typing& row : rows) {
    SCOPED_TRACE(row.what);
    // A field for each row, because both the text and the separator remembered by its formatter
    // would otherwise reach the next row.
    QLineEdit field;
    ASSERT_TRUE(WVFormatterValidator::attachNamed(&field, row.formatterClass));
    RecordingUIHost host;
    Type(&field, row.keys);
    EXPECT_EQ(field.text(), row.text);
    EXPECT_EQ(field.cursorPosition(), row.caret);
    EXPECT_EQ(host.beeps, row.beeps);
  }
}

// A paste that does not fit is refused as a whole, not shortened to the part that would fit.
TEST(WVFormatterValidator, APasteThatOverflowsIsRefusedWithTheCaretInsideTheKeptText) {
  QLineEdit field;
  // The validator takes ownership of the formatter, whose limit is four characters.
  WVFormatterValidator::attach(&field, std::make_unique<ASCII7BitFormatter>(4));
  field.setText(QStringLiteral("ab"));  // text the program sets is where edits start from
  RecordingUIHost host;
  field.setCursorPosition(1);
  // Two characters plus four would make six, so nothing changes and the caret stays between "a"
  // and "b".
  field.insert(QStringLiteral("cdef"));
  EXPECT_EQ(field.text(), QStringLiteral("ab"));
  EXPECT_EQ(field.cursorPosition(), 1);
  EXPECT_EQ(host.beeps, 1);
  // Two more characters make exactly four and go in at the caret. That this works after the
  // refusal shows that edits still start from "ab".
  field.insert(QStringLiteral("cd"));
  EXPECT_EQ(field.text(), QStringLiteral("acdb"));
  EXPECT_EQ(field.cursorPosition(), 3);
}

TEST(WVFormatterValidator, FormsAttachFormattersByClassName) {
  QWidget form;
  // The form owns the three fields as their parent and deletes them with itself.
  auto* pin = new QLineEdit(&form);
  pin->setProperty(kWVFormatterClassProperty, QStringLiteral("WBWPSPINFormatter"));
  auto* unknown = new QLineEdit(&form);
  unknown->setProperty(kWVFormatterClassProperty, QStringLiteral("NoSuchFormatter"));
  auto* plain = new QLineEdit(&form);
  // The result counts the fields that got a formatter. An unknown class name or a missing property
  // leaves a field without a validator and out of the count.
  EXPECT_EQ(WVFormatter_AttachNamedFormatters(&form), 1);
  ASSERT_TRUE(qobject_cast<const WVFormatterValidator*>(pin->validator()));
  EXPECT_EQ(qobject_cast<const WVFormatterValidator*>(pin->validator())->formatter().maxLength(), 8u);
  EXPECT_EQ(unknown->validator(), nullptr);
  EXPECT_EQ(plain->validator(), nullptr);
}

// One row per field formatter class: an edit within its rules and the first
// beyond them.
TEST(FieldFormatters, EachClassKeepsItsCharactersAndLimit) {
  const QString a = QStringLiteral("a");
  // One character, but two bytes in UTF-8, which shows which limits count bytes: 31 of them make
  // 62 and fit a limit of 63, while 32 make 64 and do not.
  const QString twoByte = QString::fromUtf8("\xC3\xA9");
  const struct {
    const char* className;
    // Most limits are bracketed by a text of just that length and one a character longer.
    // WBWEPKeyFormatter keeps "0x1z", so it does not apply the prefix rule of the shared WEP key
    // formatter.
    std::vector<Check> checks;
  } rows[] = {
      {"WBIPv4AddressFormatter", {{"192.168.1.1", true}, {"1.2.3.256", false, "gErE", "1.2.3.25"}}},
      {"WBIPv4PrefixFormatter", {{"10.0.0.0/8", true}, {"10.0.0.0/40", false, "gErC"}}},
      {"WBIPv6AddressFormatter", {{QString(81, u'f'), true}, {QString(82, u'f'), false, "gErC", QString(81, u'f')}}},
      {"WBMultipleIPFormatter", {{"1.2.3.4, 5.6.7.8", true}, {"1;2", false, "gErE", "1"}}},
      {"WBPortFormatter", {{"80, 443-445", true}, {QString(65, u'1'), false, "gErC", QString(64, u'1')}, {"a", false, "gErE", ""}}},
      {"WBDomainNameFormatter", {{QString(31, u'd'), true}, {QString(32, u'd'), false, "gErC", QString(31, u'd')}}},
      {"WBConfigureOtherAddressFormatter", {{QString(300, u'h') + "a-1.b:2*/", true}, {"a b", false, "gErE", "a"}}},
      {"WBMACAddressFormatter", {{"12:34", true}, {"12:3g", false, "gErE", "12:3"}}},
      {"WBNonZeroMACAddressFormatter", {{"00:00", true}}},
      {"WBDHCPClientIDFormatter", {{QString(62, u'c') + "\t", true}, {QString(64, u'c'), false, "gErC", QString(63, u'c')}}},
      {"WBSystemNameFormatter", {{a.repeated(63), true}, {twoByte.repeated(31), true},
                                 {twoByte.repeated(32), false, "gErC", twoByte.repeated(31)}}},
      {"WBPPPoEUsernameFormatter", {{a.repeated(63), true}, {a.repeated(64), false, "gErC", a.repeated(63)}}},
      {"WBPPPoEPasswordFormatter", {{a.repeated(63), true}, {a.repeated(64), false, "gErC", a.repeated(63)}}},
      {"WBPPPoEServiceNameFormatter", {{a.repeated(255), true}, {a.repeated(256), false, "gErC", a.repeated(255)}}},
      {"WBRadioNameFormatter", {{a.repeated(31) + "\x01", true}, {a.repeated(33), false, "gErC", a.repeated(32)}}},
      {"WBGuestNetNameFormatter", {{a.repeated(32), true}, {a.repeated(33), false, "gErC", a.repeated(32)}}},
      {"WBInternalDiskNameFormatter", {{a.repeated(27), true}, {a.repeated(28), false, "gErC", a.repeated(27)}}},
      {"WBAudioNetworkNameFormatter", {{a.repeated(50), true}, {a.repeated(51), false, "gErC", a.repeated(50)}}},
      {"WBAudioNetworkPasswordFormatter", {{a.repeated(32), true}, {a.repeated(33), false, "gErC", a.repeated(32)}}},
      {"WBWEPKeyFormatter", {{twoByte.repeated(32), true}, {a.repeated(65), false, "gErC", a.repeated(64)},
                             {"a\t", false, "gErE", "a"}, {"0x1z", true}}},
      {"WBSimpleDevicePasswordFormatter", {{a.repeated(32), true}, {a.repeated(33), false, "gErC", a.repeated(32)}}},
      {"WBGuestNetPasswordFormatter", {{a.repeated(64), true}, {a.repeated(65), false, "gErC", a.repeated(64)}}},
      {"WBRadiusSecretFormatter", {{a.repeated(64), true}, {"a" + twoByte, false, "gErE", "a"}}},
      {"WBFileSharingPasswordFormatter", {{a.repeated(64), true}, {a.repeated(65), false, "gErC", a.repeated(64)}}},
      {"WBTSNFormatter", {{a.repeated(13), true}, {a.repeated(14), false, "gErC", a.repeated(13)}}},
      {"WBWPAFormatter", {{a.repeated(64), true}, {a.repeated(65), false, "gErC", a.repeated(64)}, {twoByte, false, "gErE", ""}}},
      {"WBWPAPasswordNotPSKFormatter", {{a.repeated(63), true}, {a.repeated(64), false, "gErC", a.repeated(63)},
                                        {twoByte, false, "gErE", ""}}},
      {"WBWPSPINFormatter", {{"12345678", true}, {"123456789", false, "gErC", "12345678"}, {"1a", false, "gErE", "1"}}},
      {"WBDHCPLeaseFormatter", {{QString(40, u'9'), true}, {"1x", false, "gErE", "1"}}},
  };
  for (const auto& row : rows) {
    std::unique_ptr<WVFormatter> formatter = WVFormatter_MakeForClassName(row.className);
    ASSERT_TRUE(formatter) << row.className;
    ExpectChecks(*formatter, row.checks, row.className);
  }
  // The base class cannot be made by name.
  EXPECT_FALSE(WVFormatter_MakeForClassName("WVFormatter"));
}

TEST(FieldFormatters, ASettingTheDescriptorTableLacksGivesNoLimit) {
  const MXPPropertyCode missing = MXPCode("zzQ9");
  // Guards the premise: if the table gained this setting, the checks below would no longer test a
  // missing one.
  ASSERT_EQ(BSGetPropertyMaxLength(missing), 0u);
  const QString longText(4000, u'x');
  const WBUTF8Formatter utf8(missing);
  const WBASCII7BitFormatter ascii(missing);
  const WBNumberOnlyFormatter digits(missing);
  // The list type is spelled out because the two pointers have different types and none could be
  // deduced.
  for (const WVFormatter* formatter : std::initializer_list<const WVFormatter*>{&utf8, &ascii}) {
    EXPECT_EQ(formatter->maxLength(), 0u);
    // Suggestion and error are optional, and null is passed for both.
    EXPECT_TRUE(formatter->isPartialStringValid(longText, nullptr, nullptr));
  }
  // Checked apart from the other two, since a text of letters would fail on its characters before
  // its length mattered.
  EXPECT_TRUE(digits.isPartialStringValid(QString(4000, u'7'), nullptr, nullptr));
  EXPECT_EQ(WBDHCPLeaseFormatter().maxLength(), BSGetPropertyMaxLength(MXPCode("dhLe")));
}

}  // namespace
