/*
 * Checks the field formatters on their own, then through a real line edit. Tables of edits give
 * the text, the verdict and, for a refusal, the error code and the part that would have fitted.
 * ExpectEdit runs each row under its own recording host, so beeps are counted per edit. Later
 * tests compare limits with the setting descriptors, exercise the five-argument field check and
 * type into an attached QLineEdit. That last test registers the attacher and must clear it again
 * at its end.
 */
#include "document/formatters/field_formatters.h"
#include "document/formatters/formatter_validator.h"

#include "core/platform/localized_strings.h"
#include "device/properties/property_queries.h"

#include "app/uikit/uikit_test_support.h"
#include "setup/assistant/assistant_field_formatters.h"
#include "setup/assistant/assistant_pages_test_support.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

QString Repeat(const QString& unit, int count) { return unit.repeated(count); }

// One partial-string check: the proposed text, and whether it is kept; a
// refused one names its error code and the text that would have fitted.
struct Edit {
  const char* what;
  QString proposed;
  bool kept;
  // Compared only for refused edits. In these tables "gErC" goes with text that is too long and
  // "gErE" with a character that is not allowed.
  const char* error = "";
  // When left out, the suggestion of a refused edit is not compared; an empty QString, by
  // contrast, demands an empty suggestion.
  std::optional<QString> suggested = std::nullopt;
};

struct KindCase {
  AssistantFieldFormatter kind;
  std::vector<Edit> edits;
};

const QString kTwoByte = QString::fromUtf8("\xC3\xA9");        // é
const QString kThreeByte = QString::fromUtf8("\xE2\x82\xAC");  // €
// Limits count its four bytes, while QString's size counts 2, so a cut by UTF-16 units could split
// it.
const QString kFourByte = QString::fromUtf8("\xF0\x9F\x93\xB6");  // one code point, two UTF-16 units

// Rows sit on both sides of each limit. For a 63-byte limit, 31 two-byte characters make 62 bytes
// and a 32nd makes 64, so the suggestion falls back to 62 instead of filling the last byte with
// half a character. In the same way 21 three-byte characters make exactly 63, and one more ASCII
// letter is refused.
std::vector<KindCase> Cases() {
  const QString a = QStringLiteral("a");
  return {
      {AssistantFieldFormatter::WBSystemNameFormatter,
       {{"63 ASCII characters", Repeat(a, 63), true},
        {"a 64th character", Repeat(a, 64), false, "gErC", Repeat(a, 63)},
        {"31 two-byte characters (62 bytes)", Repeat(kTwoByte, 31), true},
        {"a 32nd two-byte character", Repeat(kTwoByte, 32), false, "gErC", Repeat(kTwoByte, 31)},
        {"a control character (no set)", QStringLiteral("a\tb"), true},
        {"the empty text", QString(), true}}},
      {AssistantFieldFormatter::WBRadioNameFormatter,
       {{"32 bytes", Repeat(a, 32), true},
        {"a 33rd byte", Repeat(a, 32) + kTwoByte, false, "gErC", Repeat(a, 32)},
        {"a tab", QStringLiteral("\t"), true}}},
      {AssistantFieldFormatter::WBAudioNetworkNameFormatter,
       {{"50 bytes", Repeat(a, 50), true}, {"51 bytes", Repeat(a, 51), false, "gErC", Repeat(a, 50)}}},
      {AssistantFieldFormatter::WBSimpleDevicePasswordFormatter,
       {{"32 printable characters", Repeat(QStringLiteral("~"), 32), true},
        {"a 33rd", Repeat(a, 33), false, "gErC", Repeat(a, 32)},
        {"a letter outside 7-bit ASCII", QStringLiteral("ab") + kTwoByte + QStringLiteral("c"), false, "gErE",
         QStringLiteral("ab")},
        {"a tab first", QStringLiteral("\tab"), false, "gErE", QString()},
        {"a line feed at either end", QStringLiteral("\nab\n"), true},
        {"a line feed inside", QStringLiteral("a\nb"), false, "gErE", QStringLiteral("a")}}},
      {AssistantFieldFormatter::WBWPAPasswordNotPSKFormatter,
       {{"63 characters", Repeat(a, 63), true},
        {"a 64th", Repeat(a, 64), false, "gErC", Repeat(a, 63)},
        {"a non-ASCII letter", kTwoByte, false, "gErE", QString()}}},
      {AssistantFieldFormatter::WBPPPoEUsernameFormatter,
       {{"63 bytes", Repeat(a, 63), true}, {"64 bytes", Repeat(a, 64), false, "gErC", Repeat(a, 63)}}},
      {AssistantFieldFormatter::WBPPPoEPasswordFormatter,
       {{"63 bytes of any characters", Repeat(kThreeByte, 21), true},
        {"64 bytes", Repeat(kThreeByte, 21) + a, false, "gErC", Repeat(kThreeByte, 21)}}},
      {AssistantFieldFormatter::WBPPPoEServiceNameFormatter,
       {{"255 bytes", Repeat(a, 255), true}, {"256 bytes", Repeat(a, 256), false, "gErC", Repeat(a, 255)}}},
  };
}

// Uses the three-argument check, which has no caret or earlier text. A kept edit must be silent
// and write no suggestion; a refused one must name its error and beep exactly once.
void ExpectEdit(const WVFormatter& formatter, const Edit& edit, const std::string& where) {
  SCOPED_TRACE(where + ": " + edit.what);
  // Made anew for each edit, so its beep count starts at 0 and the rows do not add up.
  RecordingUIHost host;
  // A marker no row suggests, so that a write to the slot on a kept edit shows up.
  QString suggested = QStringLiteral("untouched");
  QString error;
  const bool kept = formatter.isPartialStringValid(edit.proposed, &suggested, &error);
  EXPECT_EQ(kept, edit.kept);
  if (edit.kept) {
    EXPECT_EQ(suggested, QStringLiteral("untouched"));
    EXPECT_EQ(host.beeps, 0);
    return;
  }
  EXPECT_EQ(error, QString::fromLatin1(edit.error));
  // The suggestion is the longest fitting start, as in "ab" for "abéc": what follows the first bad
  // character is dropped even where it would be allowed.
  if (edit.suggested) EXPECT_EQ(suggested, *edit.suggested);
  EXPECT_EQ(host.beeps, 1);
}

TEST(FieldFormatters, EachKindKeepsTheEditsWithinItsRulesAndRefusesTheRest) {
  for (const KindCase& c : Cases()) {
    // One formatter serves all edits of its kind, so an edit that changed how the formatter judges
    // the next would show.
    std::unique_ptr<WVFormatter> formatter = WVFormatter_MakeAssistantFormatter(c.kind);
    ASSERT_TRUE(formatter);
    for (const Edit& edit : c.edits) ExpectEdit(*formatter, edit, "kind " + std::to_string(int(c.kind)));
  }
}

// Guards both ends: a changed descriptor fails the first comparison, and a formatter tied to the
// wrong setting fails the second wherever the two limits differ.
TEST(FieldFormatters, LimitsAreTheDescriptorMaximaOfTheirSettings) {
  const struct {
    AssistantFieldFormatter kind;
    const char* code;
    uint64_t limit;
  } rows[] = {
      {AssistantFieldFormatter::WBSystemNameFormatter, "syNm", 63},
      {AssistantFieldFormatter::WBRadioNameFormatter, "raNm", 32},
      {AssistantFieldFormatter::WBAudioNetworkNameFormatter, "auNN", 50},
      {AssistantFieldFormatter::WBSimpleDevicePasswordFormatter, "syPW", 32},
      {AssistantFieldFormatter::WBPPPoEUsernameFormatter, "peUN", 63},
      {AssistantFieldFormatter::WBPPPoEPasswordFormatter, "pePW", 63},
      {AssistantFieldFormatter::WBPPPoEServiceNameFormatter, "peSN", 255},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    // Starts at 0, which no row expects, so a lookup that fills in nothing fails the test.
    uint32_t descriptorMaximum = 0;
    BSGetPropertyInputFormat(FourCCFromNSString(row.code), &descriptorMaximum);
    EXPECT_EQ(descriptorMaximum, row.limit);
    EXPECT_EQ(WVFormatter_MakeAssistantFormatter(row.kind)->maxLength(), row.limit);
  }
  // Stands apart from the rows because this limit is a constant of the class and has no setting
  // behind it.
  EXPECT_EQ(WBWPAPasswordNotPSKFormatter().maxLength(), 63u);
}

TEST(UTF8Formatter, LimitsCountUTF8BytesAndSuggestionsKeepWholeCharacters) {
  // Under the limit of 64, 21 three-byte characters take 63 bytes and a 22nd makes 66. The
  // suggestion stays at 63, because the one byte left cannot hold a whole character. Sixteen
  // four-byte characters fill the 64 exactly, and a 17th makes 68.
  const std::vector<Edit> edits = {
      {"21 three-byte characters (63 bytes)", Repeat(kThreeByte, 21), true},
      {"a 22nd", Repeat(kThreeByte, 22), false, "gErC", Repeat(kThreeByte, 21)},
      {"16 four-byte characters", Repeat(kFourByte, 16), true},
      {"a 17th, cut between characters", Repeat(kFourByte, 16) + kFourByte, false, "gErC", Repeat(kFourByte, 16)},
      {"a control character", QStringLiteral("ab\x01"), false, "gErE", QStringLiteral("ab")},
      {"a format character", QString::fromUtf8("ab\xE2\x80\x8B"), false, "gErE", QStringLiteral("ab")},
      {"a line feed at the end", QStringLiteral("ab\n"), true},
  };
  std::unique_ptr<UTF8Formatter> formatter = UTF8Formatter::utf8Formatter(64);
  EXPECT_EQ(formatter->maxByteCount(), 64u);
  for (const Edit& edit : edits) ExpectEdit(*formatter, edit, "utf8Formatter 64");

  // The second limit alone: the base check lets the text through, the byte count stops it.
  std::unique_ptr<UTF8Formatter> bytesOnly = UTF8Formatter::utf8FormatterWithMaxByteCountMaxLength(4, 0);
  // Two characters of two bytes fill the count of 4; the third makes 6, and the suggestion goes
  // back to the first two.
  ExpectEdit(*bytesOnly, {"two two-byte characters", Repeat(kTwoByte, 2), true}, "bytes only");
  ExpectEdit(*bytesOnly, {"a third", Repeat(kTwoByte, 3), false, "gErC", Repeat(kTwoByte, 2)}, "bytes only");

  std::unique_ptr<UTF8Formatter> vfp = UTF8Formatter::vfpFormatter(10);
  // The texts here are far below the limit of 10, so the character rule alone refuses the colon
  // and the slash.
  ExpectEdit(*vfp, {"a colon", QStringLiteral("ab:c"), false, "gErE", QStringLiteral("ab")}, "vfp");
  ExpectEdit(*vfp, {"a slash first", QStringLiteral("/"), false, "gErE", QString()}, "vfp");
  // Five bytes, 2 + 3, so neither the limit nor the character rule stops it.
  ExpectEdit(*vfp, {"letters of any script", kTwoByte + kThreeByte, true}, "vfp");
}

// The five-argument form is the one WVFormatterValidator calls. On refusal it leaves the proposed
// text alone and moves only the selection.
TEST(WVFormatter, TheFieldCheckRefusesWithTheCaretInsideTheKeptText) {
  RecordingUIHost host;
  const ASCII7BitFormatter formatter(4);
  QString proposed = QStringLiteral("abcdef");  // a paste that overflowed "ab"
  // Where the caret would stand after the paste, past the end of the two characters the field
  // keeps.
  WVTextRange selection{6, 0};
  QString error;
  EXPECT_FALSE(formatter.isPartialStringValid(&proposed, &selection, QStringLiteral("ab"), {2, 0}, &error));
  EXPECT_EQ(proposed, QStringLiteral("abcdef"));  // the field keeps its own text
  // The selection goes back to the one passed in with "ab"; a caret still at 6 would lie outside
  // that text.
  EXPECT_EQ(selection, (WVTextRange{2, 0}));
  EXPECT_EQ(error, QStringLiteral("gErC"));
  EXPECT_EQ(host.beeps, 1);

  QString within = QStringLiteral("abc");
  selection = {3, 0};
  EXPECT_TRUE(formatter.isPartialStringValid(&within, &selection, QStringLiteral("ab"), {2, 0}, &error));
  // A kept edit leaves the caret after the typed character.
  EXPECT_EQ(selection, (WVTextRange{3, 0}));

  // Absent slots are skipped; a formatter without a set only counts bytes.
  EXPECT_FALSE(formatter.isPartialStringValid(QStringLiteral("abcde"), nullptr, nullptr));
  const WVFormatter lengthOnly(2);
  // "é" is one character but two bytes, so it fills the limit of 2, and the "a" in the next check
  // makes 3.
  EXPECT_TRUE(lengthOnly.isPartialStringValid(kTwoByte, nullptr, nullptr));
  EXPECT_FALSE(lengthOnly.isPartialStringValid(kTwoByte + QStringLiteral("a"), nullptr, nullptr));
  EXPECT_TRUE(lengthOnly.characterSet() == std::nullopt && lengthOnly.invertedCharacterSet() == std::nullopt);
}

// The two sets must stay complements whichever is set, or a character could be both allowed and
// refused.
TEST(WVFormatter, SettingOneCharacterSetSetsItsInverse) {
  WVFormatter formatter(u"ab", 0);
  ASSERT_TRUE(formatter.invertedCharacterSet());
  EXPECT_TRUE(formatter.characterSet()->contains(U'a'));
  EXPECT_FALSE(formatter.invertedCharacterSet()->contains(U'a'));
  EXPECT_TRUE(formatter.invertedCharacterSet()->contains(U'c'));
  // Setting the inverse replaces the old "ab" set: everything but "x" is now allowed, so "a" is
  // still in and "x" is out.
  formatter.setInvertedCharacterSet(WVCharacterSet::fromString(u"x"));
  EXPECT_FALSE(formatter.characterSet()->contains(U'x'));
  EXPECT_TRUE(formatter.characterSet()->contains(U'a'));
  // Removing one set removes the other too, which leaves a formatter that checks length alone.
  formatter.setCharacterSet(std::nullopt);
  EXPECT_FALSE(formatter.invertedCharacterSet());
}

TEST(AssistantFieldFormatters, TypingIntoAnAttachedFieldStopsAtTheLimitWithABeepPerRefusedKey) {
  QLineEdit field;
  // With no attacher registered, attaching must fail and leave the field without a validator. This
  // relies on nothing earlier in the process having left one set.
  EXPECT_FALSE(AssistantFieldFormatters_Attach(&field, AssistantFieldFormatter::WBRadioNameFormatter));
  EXPECT_EQ(field.validator(), nullptr);

  WVFormatter_RegisterAssistantFormatters();
  ASSERT_TRUE(AssistantFieldFormatters_Attach(&field, AssistantFieldFormatter::WBRadioNameFormatter));
  RecordingUIHost host;
  // Thirty letters and one "é" make 32 bytes, exactly the limit, so one key is refused and one
  // beep is expected.
  TypeText(&field, Repeat(QStringLiteral("n"), 30) + kTwoByte + kTwoByte);
  EXPECT_EQ(field.text(), Repeat(QStringLiteral("n"), 30) + kTwoByte);  // 32 bytes; the second é would make 34
  EXPECT_EQ(host.beeps, 1);

  // A second attach replaces the first formatter: the password rule now refuses the é typed before.
  ASSERT_TRUE(AssistantFieldFormatters_Attach(&field, AssistantFieldFormatter::WBSimpleDevicePasswordFormatter));
  // Counts the field's child validators, which shows that attach deleted the first one and did not
  // merely replace it.
  EXPECT_EQ(field.findChildren<WVFormatterValidator*>().size(), 1);
  // The change signal makes the empty text the accepted one, so the typing below starts from
  // nothing.
  field.clear();
  TypeText(&field, QStringLiteral("ab") + kTwoByte + QStringLiteral("c"));
  // Refusing the "é" leaves "ab" and its caret in place, so the "c" typed next lands right after
  // the "b".
  EXPECT_EQ(field.text(), QStringLiteral("abc"));
  // The attacher is shared by the whole process; left set, it would break the first check of this
  // test on a repeated run.
  AssistantFieldFormatters_SetAttacher(nullptr);
}

}  // namespace
