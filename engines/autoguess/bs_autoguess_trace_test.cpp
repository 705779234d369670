/*
 * Exercises the trace loggers through a notification observer, and the title formatter on its own.
 * The fixture keeps the user info of each announcement, so a test can compare what was announced
 * with what the trace holds. The loggers are called with a null context, which works on the main
 * thread because the direct post needs no gate.
 */
#include "engines/autoguess/bs_autoguess_trace.h"

#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "host/notify/notification_center.h"
#include "host/values/utf8.h"

#include <cstring>
#include <thread>

namespace {

using namespace autoguess_test;

// Entries made on the main thread are announced at once.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_observer = wb::NotificationCenter::Default().addObserver(
        kBSAutoGuess_DebugProgressNotification, nullptr, {},
        [this](const wb::Notification& note) { m_announced.push_back(note.userInfo); });
  }
  // The observer captures `this`, so it must be gone before the fixture is destroyed.
  void TearDown() override { wb::NotificationCenter::Default().removeObserver(m_observer); }

  wb::NotificationObserverToken m_observer = 0;
  std::vector<Ref<Dictionary>> m_announced;
  Ref<Array> m_trace = Array::create();
};

TEST_F(TraceTest, AnEntryWithoutTitleOrSignatureIsNeitherStoredNorAnnounced) {
  struct Case {
    const char* title;
    const char* signature;
  } cases[] = {{nullptr, "SIG"}, {"", "SIG"}, {"(1) Title", nullptr}, {"(1) Title", ""}};
  // Each row spoils one argument and goes through both loggers, so passing a value does not rescue
  // an incomplete entry.
  for (const Case& c : cases) {
    LogUnconfigGuessCriterionTrue(nullptr, m_trace.get(), c.title, c.signature);
    LogUnconfigGuessCriterionTrueWithInt32Value(nullptr, m_trace.get(), c.title, c.signature, 3);
  }
  LogUnconfigGuessCriterionTrue(nullptr, nullptr, "(1) Title", "SIG");
  EXPECT_EQ(m_trace->count(), 0u);
  EXPECT_TRUE(m_announced.empty());
}

TEST_F(TraceTest, EachEntryIsAnnouncedWithTheWholeTrace) {
  LogUnconfigGuessCriterionTrue(nullptr, m_trace.get(), "(1) First", "SIG_ONE");
  LogUnconfigGuessCriterionTrueWithInt32Value(nullptr, m_trace.get(), "(2) Second", "SIG_TWO", -7);
  ASSERT_EQ(m_trace->count(), 2u);
  const Dictionary* valued = m_trace->at(1)->asDictionary();
  EXPECT_EQ(Text(valued, kAutoGuessTraceKey_Title), "(2) Second");
  EXPECT_EQ(Text(valued, kAutoGuessTraceKey_Signature), "SIG_TWO");
  EXPECT_TRUE(valued->get(kAutoGuessTraceKey_Valid)->asBoolean()->value());
  EXPECT_EQ(valued->get(kAutoGuessTraceKey_Value)->asNumber()->int64Value(), -7);
  // Without a value the key is absent, not set to 0.
  EXPECT_FALSE(m_trace->at(0)->asDictionary()->contains(kAutoGuessTraceKey_Value));

  ASSERT_EQ(m_announced.size(), 2u);
  EXPECT_TRUE(wb::ValueEquals(m_announced[1]->get(kBSAutoGuess_StateTrace), m_trace.get()));
  // The first snapshot still holds one entry after the trace has grown to two, which shows that
  // the list was copied.
  EXPECT_EQ(m_announced[0]->get(kBSAutoGuess_StateTrace)->asArray()->count(), 1u);
}

TEST(AutoGuessStepTitle, ALongTitleIsCutWithoutSplittingACharacter) {
  // "(1) " and filler so that the last character starts at byte 998 and
  // ends past the 999 bytes a title holds.
  for (const char* last : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\xB6"}) {
    SCOPED_TRACE(std::strlen(last));
    // 4 + 994 = 998 bytes come before the last character; even the 2-byte one would need 1000, so
    // it is dropped whole and 998 remain.
    const std::string text = std::string(994, 'a') + last + "tail";
    AutoGuessStepTitle title;
    const char* formatted = _AutoGuessStepTitle(&title, "(%d) %s", 1, text.c_str());
    EXPECT_EQ(std::strlen(formatted), 998u);
    EXPECT_TRUE(UTF8_IsValid(formatted));
  }
  AutoGuessStepTitle title;
  // 4 + 993 + 2 = 999 bytes fill the buffer exactly, with the NUL in its last place.
  const std::string fits = std::string(993, 'b') + "\xC3\xA9";  // ends at byte 999
  EXPECT_EQ(std::strlen(_AutoGuessStepTitle(&title, "(%d) %s", 1, fits.c_str())), 999u);
  EXPECT_STREQ(_AutoGuessStepTitle(&title, "(%d) Name \"%@\".", 101, wb::MakeString("Box").get()),
               "(101) Name \"Box\".");
}

TEST(AutoGuessStepTitle, EnginesOnTwoWorkersFormatTheirOwnTitles) {
  auto format = [](int state, bool* outSame) {
    *outSame = true;
    // Many rounds make it likely that the threads overlap; with a shared buffer, one could then
    // read the other's state number, 101 or 801.
    for (int i = 0; i < 2000; ++i) {
      AutoGuessStepTitle title;
      const std::string expected = "(" + std::to_string(state) + ") step " + std::to_string(i);
      if (expected != _AutoGuessStepTitle(&title, "(%d) step %d", state, i)) *outSame = false;
    }
  };
  bool sameA = false, sameB = false;
  // Each thread writes its own flag, and both flags are read only after the joins, so they need no
  // lock.
  std::thread a(format, 101, &sameA), b(format, 801, &sameB);
  a.join();
  b.join();
  EXPECT_TRUE(sameA);
  EXPECT_TRUE(sameB);
}

}  // namespace
