/*
 * Checks the Boolean read against a preferences store in a temporary folder that holds a true, a
 * false, a string and a number, plus a second domain. A table of lookups then compares both the
 * result and the out flag.
 */
#include "core/values/preferences_boolean.h"

#include "host/notify/notification_center.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(PreferencesGetBoolean, TrueOnlyForTheBooleanTrue) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  wb::NotificationCenter center;
  wb::Preferences preferences(folder.path().toStdString(), "app.domain", &center);
  ASSERT_EQ(preferences.setValue("on", wb::MakeBoolean(true).get()), kMXPStatus_NoError);
  ASSERT_EQ(preferences.setValue("off", wb::MakeBoolean(false).get()), kMXPStatus_NoError);
  ASSERT_EQ(preferences.setValue("text", wb::MakeString("true").get()), kMXPStatus_NoError);
  ASSERT_EQ(preferences.setValue("one", wb::MakeNumber(1).get()), kMXPStatus_NoError);
  // The default domain holds true under this key, so a read that ignored `application` would
  // return the wrong value.
  ASSERT_EQ(preferences.setDomainValue("other.domain", "on", wb::MakeBoolean(false).get()), kMXPStatus_NoError);
  struct {
    const char* key;
    const char* application;
    bool expected;
    bool isBoolean;
  } cases[] = {
      {"on", nullptr, true, true},          {"off", nullptr, false, true},
      {"text", nullptr, false, false},      {"one", nullptr, false, false},
      {"missing", nullptr, false, false},   {"on", "other.domain", false, true},
      {"on", "no.such.domain", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Starts as the opposite of the expected flag, so a call that left it unwritten would fail
    // below.
    bool isBoolean = !c.isBoolean;
    EXPECT_EQ(Preferences_GetBoolean(preferences, c.key, c.application, &isBoolean), c.expected);
    EXPECT_EQ(isBoolean, c.isBoolean);
  }
  EXPECT_TRUE(Preferences_GetBoolean(preferences, "on", nullptr, nullptr));
}

}  // namespace
