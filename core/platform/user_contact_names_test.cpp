/*
 * Drives the process-wide name store through its load, read and release cycle, with a substitute
 * source in place of the account database, and checks the name splitter separately. Loads that
 * should succeed run on a worker thread, because the main thread is refused.
 */
#include "core/platform/user_contact_names.h"

#include "core/platform/user_contact_names_internal.h"

#include <gtest/gtest.h>

#include <future>

class UserContactNamesTest : public testing::Test {
 protected:
  // The store and the source outlive a test, so both are reset here; otherwise a later Load would
  // find the names already loaded.
  void TearDown() override {
    UserContactNames_Release();
    _UserContactNames_SetSourceForTesting(nullptr);
  }
  // The async policy forces a separate thread, and get() waits for it, so the load has ended when
  // this returns.
  static MXPStatus LoadOnWorker() { return std::async(std::launch::async, UserContactNames_Load).get(); }
};

TEST_F(UserContactNamesTest, RefusesTheMainThread) {
  EXPECT_EQ(UserContactNames_Load(), kMXPStatus_OnMainThread);
  const std::string* given = nullptr;
  EXPECT_FALSE(UserContactNames_Get(&given, nullptr, nullptr));
}

TEST_F(UserContactNamesTest, LoadsOnceAndLendsTheNames) {
  int reads = 0;
  // The counter is captured by reference to show how often the source is really consulted.
  _UserContactNames_SetSourceForTesting([&reads] {
    ++reads;
    return UserContactCard{"Ada", "Lovelace", "Countess"};
  });
  ASSERT_EQ(LoadOnWorker(), kMXPStatus_NoError);
  // This call returns at the loaded flag, leaving the count at 1.
  ASSERT_EQ(LoadOnWorker(), kMXPStatus_NoError);
  EXPECT_EQ(reads, 1);
  const std::string *given = nullptr, *family = nullptr, *nickname = nullptr;
  ASSERT_TRUE(UserContactNames_Get(&given, &family, &nickname));
  EXPECT_EQ(*given, "Ada");
  EXPECT_EQ(*family, "Lovelace");
  EXPECT_EQ(*nickname, "Countess");
  EXPECT_FALSE(UserContactNames_Get(nullptr, nullptr, nullptr));

  UserContactNames_Release();
  EXPECT_FALSE(UserContactNames_Get(&given, nullptr, nullptr));
}

TEST_F(UserContactNamesTest, AMissingCardLoadsAsAbsent) {
  _UserContactNames_SetSourceForTesting([] { return UserContactCard{}; });
  ASSERT_EQ(LoadOnWorker(), kMXPStatus_NoError);
  // Starts as a non-null value that is never dereferenced, so the last check proves that Get wrote
  // nullptr.
  const std::string* given = reinterpret_cast<const std::string*>(1);
  // False here means the card holds no name, although the load succeeded.
  EXPECT_FALSE(UserContactNames_Get(&given, nullptr, nullptr));
  EXPECT_EQ(given, nullptr);
}

TEST(UserContactCard, FromFullNames) {
  struct {
    const char* fullName;
    const char* given;   // nullptr: absent
    const char* family;
  } cases[] = {
      {"Ada Lovelace", "Ada", "Lovelace"},
      {"  Ada   King  Lovelace ", "Ada", "Lovelace"},
      {"Ada", "Ada", nullptr},
      {"", nullptr, nullptr},
      {"Zo\xc3\xab Saldana", "Zo\xc3\xab", "Saldana"},
  };
  // In the last row the bytes above 0x7f form one UTF-8 letter; splitting at space bytes alone
  // keeps it whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fullName);
    UserContactCard card = _UserContactNames_CardFromFullName(c.fullName);
    // The placeholder tells an absent name from an empty one.
    EXPECT_EQ(card.givenName.value_or("<none>"), c.given ? c.given : "<none>");
    EXPECT_EQ(card.familyName.value_or("<none>"), c.family ? c.family : "<none>");
    EXPECT_FALSE(card.nickname);
  }
}
