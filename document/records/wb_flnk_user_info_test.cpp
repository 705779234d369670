/*
 * Exercises the user record on its own: validity and its notification, the saved dictionary in its
 * token-bag and password forms, and change tracking. Each test builds its own record on the stack,
 * so no state passes from one to the next.
 */
#include "document/records/wb_flnk_user_info.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace {

TEST(FLNKUserInfo, ValidOnlyWithNameAndPasswordAndNotifiesValid) {
  WBFLNKUserInfo user;
  int validNotifications = 0;
  QObject::connect(&user, &WBSubproperty::validChanged, [&] { ++validNotifications; });
  EXPECT_FALSE(user.isValid());
  user.setVantoID("ann@example.com");
  EXPECT_FALSE(user.isValid());
  user.setPassword("pw");
  EXPECT_TRUE(user.isValid());
  EXPECT_TRUE(user.storedValid());
  user.setPassword("");
  EXPECT_FALSE(user.isValid());
  // The flag turns true with the password and false again when it is cleared, hence at least two;
  // the bound leaves room for further signals.
  EXPECT_GE(validNotifications, 2);
  EXPECT_TRUE(WBFLNKUserInfo().description().isNull());
  EXPECT_EQ(user.description(), "ann@example.com");
}

// Saved entries name the account under "vantoID", the key the device's
// list uses for reading as well.
TEST(FLNKUserInfo, SavedDictionaryCarriesTheTokenBagOrElseThePassword) {
  WBFLNKUserInfo user;
  user.setVantoID("ann@example.com");
  user.setPassword("typed");
  // The status is set to show that it stays out of the entry: the count below is still two.
  user.setStatus(0);
  wb::Ref<wb::Dictionary> withPassword = user.copySavedDictionary();
  EXPECT_EQ(withPassword->count(), 2u);
  EXPECT_EQ(withPassword->get("vantoID")->asString()->str(), "ann@example.com");
  EXPECT_EQ(withPassword->get("password")->asString()->str(), "typed");
  EXPECT_EQ(withPassword->get("name"), nullptr);

  user.setNcBagInfo(QVariantMap{{"nimFLNKInfiniteToken", "t"}});
  wb::Ref<wb::Dictionary> withBag = user.copySavedDictionary();
  EXPECT_EQ(withBag->count(), 2u);
  EXPECT_NE(withBag->get("ncBag"), nullptr);
  EXPECT_EQ(withBag->get("password"), nullptr);
  EXPECT_NE(user.copySavedDictionary(false)->get("password"), nullptr);
}

TEST(FLNKUserInfo, EditsCountOnlyOnceLoaded) {
  WBFLNKUserInfo user;
  // Set before the record counts as loaded, this is no edit; the setter call after
  // setDataLoaded(true) is one.
  user.setVantoID("a");
  EXPECT_FALSE(user.modelChanged());
  user.setDataLoaded(true);
  user.setStatusMessage("x");
  EXPECT_TRUE(user.modelChanged());
}

}  // namespace
