/*
 * Checks the settings context against a table with levels 1 and 3 and a simulated base station
 * whose record, read state and task state the tests control. The fixture loads the table, makes a
 * context at level 1 and leaves it detached; attachTarget then connects the device where a test
 * needs one. The single-threaded tests change one condition at a time and look at the answer or at
 * the state a refused call leaves behind. The last two run a second thread against the context, to
 * cover the locking of its fields.
 */
#include "settings/settings_context.h"

#include "settings/settings_context_internal.h"
#include "settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using wb::settings_testing::BaseStationRecord;
using wb::settings_testing::ContextPtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::TableFolder;
using wb::settings_testing::Target;

// A base-station context (at `level` of the table with levels 1 and 3, 3
// with edit mode) over the dual-band fixture as the target.
class SettingsContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table has to be loaded first, since a context cannot be created without it.
    m_folder.load("table_levels");
    m_context = MakeContext(kSettingsDeviceKind_BaseStation);
    ASSERT_TRUE(m_context);
  }
  // The target's record names `recordProduct`; the model holds the
  // fixture's "syWV" (108) unless `productID` replaces it.
  void attachTarget(bool read, uint32_t productID = 0, uint32_t recordProduct = 104) {
    m_target.setRecord(BaseStationRecord(recordProduct).get());
    m_target.load("basestation_dualband");
    // A failed assertion here returns from this helper but does not stop the test that called it;
    // the test body runs on with the failure recorded.
    if (productID) { ASSERT_EQ(BSSetPropertyIntByCode(m_target.ref(), MXPCode("syWV"), int32_t(productID)), 0); }
    // Marking the device as read is what moves the product from the browse record to "syWV" and
    // lets levels and edit mode become available.
    if (read) m_target.markRead();
    ASSERT_EQ(SettingsContext_SetConfiguration(context(), m_target.configuration()), kMXPStatus_NoError);
  }
  SettingsContextRef context() const { return m_context.get(); }

  TableFolder m_folder;
  Target m_target;
  // Declared last so that it is destroyed first: the context borrows the target's configuration,
  // which must outlive it.
  ContextPtr m_context;
};

// The table has no level 2, so that request is refused and the level is still 1 afterwards; level
// 3 exists and is taken.
TEST_F(SettingsContextTest, ANewContextIsAtLevelOneWithoutEditingOrSnapshotState) {
  EXPECT_EQ(SettingsContext_GetLevel(context()), 1u);
  EXPECT_FALSE(SettingsContext_IsEditing(context()));
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Unknown);
  EXPECT_EQ(SettingsContext_SetLevel(context(), 2), kMXPStatus_NotFound);
  EXPECT_EQ(SettingsContext_GetLevel(context()), 1u);
  EXPECT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
  EXPECT_EQ(SettingsContext_GetLevel(context()), 3u);

  // A missing context.
  EXPECT_EQ(SettingsContext_GetLevel(nullptr), 0u);
  EXPECT_FALSE(SettingsContext_HasLevel(nullptr, 1));
  EXPECT_FALSE(SettingsContext_HasEditMode(nullptr));
  EXPECT_FALSE(SettingsContext_IsEditing(nullptr));
  EXPECT_EQ(SettingsContext_SetLevel(nullptr, 1), kMXPStatus_BadArgument);
  // Even turning editing off, which otherwise succeeds in every state, needs a context.
  EXPECT_EQ(SettingsContext_SetEditing(nullptr, false), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_Release(nullptr), kMXPStatus_BadArgument);
}

// The "read" row passes each condition, and the failing rows after it break one of them: a running
// task, product 103, or level 2, which is not in the table. A productID of 0 keeps the 108 from
// the loaded data.
TEST_F(SettingsContextTest, HasLevelNeedsAReadDeviceWithoutTaskFromProduct104) {
  struct {
    const char* name;
    bool attach, read;
    uint32_t taskState, productID, level;
    bool expected;
  } cases[] = {
      {"no configuration context", false, false, 0, 0, 3, false},
      {"not read", true, false, 0, 0, 3, false},
      {"read", true, true, 0, 0, 3, true},
      {"a task runs", true, true, 3, 0, 3, false},
      {"product 103", true, true, 0, 103, 3, false},
      {"product 104", true, true, 0, 104, 3, true},
      {"a level the kind lacks", true, true, 0, 0, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target target;
    // Made after the target within the loop body, so it is destroyed before the configuration it
    // borrows.
    ContextPtr context = MakeContext(kSettingsDeviceKind_BaseStation);
    if (c.attach) {
      // The record's 120 would pass the limit of 104. The "product 103" row can therefore only
      // give false if the number is taken from "syWV".
      target.setRecord(BaseStationRecord(120).get());
      target.load("basestation_dualband");
      if (c.productID) { ASSERT_EQ(BSSetPropertyIntByCode(target.ref(), MXPCode("syWV"), int32_t(c.productID)), 0); }
      if (c.read) target.markRead();
      target.setTaskState(c.taskState);
      SettingsContext_SetConfiguration(context.get(), target.configuration());
    }
    EXPECT_EQ(SettingsContext_HasLevel(context.get(), c.level), c.expected);
    target.setTaskState(0);
  }
}

TEST_F(SettingsContextTest, TheProductComesFromTheDeviceOnceReadElseFromTheBrowseRecord) {
  // The record says 103 and the model 108, so the number returned shows which source was used.
  attachTarget(false, 0, 103);
  uint32_t productID = 0;
  ASSERT_EQ(SettingsContext_GetProductID(context(), &productID), kMXPStatus_NoError);
  EXPECT_EQ(productID, 103u);
  m_target.markRead();
  ASSERT_EQ(SettingsContext_GetProductID(context(), &productID), kMXPStatus_NoError);
  EXPECT_EQ(productID, 108u);  // the fixture's "syWV"

  // Without a configuration context there is no target, and so neither source to ask.
  ContextPtr detached = MakeContext(kSettingsDeviceKind_BaseStation);
  EXPECT_EQ(SettingsContext_GetProductID(detached.get(), &productID), kMXPStatus_NotFound);
}

// Walks one context at level 3 through the states in turn: no configuration, no target, target not
// read, read, and busy. The first two allow editing because there is no device to wait for.
TEST_F(SettingsContextTest, EditModeWithAndWithoutTargetBeforeAndAfterTheReadAndDuringATask) {
  ASSERT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
  EXPECT_TRUE(SettingsContext_HasEditMode(context()));  // no configuration context

  // The context borrows this object's configuration. attachTarget below replaces it before the
  // local is destroyed at the end of the test.
  Target empty;
  SettingsContext_SetConfiguration(context(), empty.configuration());
  EXPECT_TRUE(SettingsContext_HasEditMode(context()));  // no target

  attachTarget(false);
  EXPECT_FALSE(SettingsContext_HasEditMode(context()));
  m_target.markRead();
  EXPECT_TRUE(SettingsContext_HasEditMode(context()));
  m_target.setTaskState(1);
  EXPECT_FALSE(SettingsContext_HasEditMode(context()));
  m_target.setTaskState(0);

  // Level 1 has no edit mode.
  ASSERT_EQ(SettingsContext_SetLevel(context(), 1), kMXPStatus_NoError);
  // The target is read and idle at this point, so the level alone makes the answer false.
  EXPECT_FALSE(SettingsContext_HasEditMode(context()));
}

// Covers both reasons for a refusal, a level without edit mode and a running task, and checks that
// the flag keeps its former value each time.
TEST_F(SettingsContextTest, TurningEditingOnNeedsEditModeAndTurningItOffAlwaysSucceeds) {
  attachTarget(true);
  EXPECT_EQ(SettingsContext_SetEditing(context(), true), kMXPStatus_EditModeUnavailable);  // level 1
  EXPECT_FALSE(SettingsContext_IsEditing(context()));

  ASSERT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
  ASSERT_EQ(SettingsContext_SetEditing(context(), true), kMXPStatus_NoError);
  EXPECT_TRUE(SettingsContext_IsEditing(context()));

  m_target.setTaskState(3);  // edit mode is gone while the device restarts
  EXPECT_EQ(SettingsContext_SetEditing(context(), true), kMXPStatus_EditModeUnavailable);
  // The refused call leaves editing on, because the flag is written only after the check has
  // passed.
  EXPECT_TRUE(SettingsContext_IsEditing(context()));
  EXPECT_EQ(SettingsContext_SetEditing(context(), false), kMXPStatus_NoError);
  EXPECT_FALSE(SettingsContext_IsEditing(context()));
  m_target.setTaskState(0);
}

TEST_F(SettingsContextTest, HasChangesOnlyWhileEditingABaseStation) {
  attachTarget(true);
  ASSERT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
  // The change is made before editing starts, so the model already has something pending while
  // HasChanges still says false.
  ASSERT_EQ(BSSetPropertyCFByCode(m_target.ref(), MXPCode("syNm"), wb::MakeString("Changed").get()), 0);
  EXPECT_FALSE(SettingsContext_HasChanges(context()));  // not editing
  ASSERT_EQ(SettingsContext_SetEditing(context(), true), kMXPStatus_NoError);
  EXPECT_TRUE(SettingsContext_HasChanges(context()));
  // Reverting clears the pending change while editing stays on, which shows that the flag alone is
  // not enough.
  ASSERT_EQ(BSRevertChanges(m_target.ref()), 0);
  EXPECT_FALSE(SettingsContext_HasChanges(context()));

  // Another kind, editing the same changed device.
  ASSERT_EQ(BSSetPropertyCFByCode(m_target.ref(), MXPCode("syNm"), wb::MakeString("Changed").get()), 0);
  ContextPtr connection = MakeContext(kSettingsDeviceKind_Connection);
  SettingsContext_SetConfiguration(connection.get(), m_target.configuration());
  // This context is still at level 1 of its own kind, where editing is accepted. The device has a
  // pending change again, so the false answer below comes from the kind.
  ASSERT_EQ(SettingsContext_SetEditing(connection.get(), true), kMXPStatus_NoError);
  EXPECT_FALSE(SettingsContext_HasChanges(connection.get()));
}

// Without a target the pop touches the mode alone. Automatic is pushed and Manual set: a restoring
// pop gives Automatic, while a pop without restore keeps Manual.
TEST_F(SettingsContextTest, SnapshotPopWithRestoreBringsTheAutomaticModeBack) {
  SettingsContext_SetAutomaticModeState(context(), kSettingsAutomaticMode_Automatic);
  ASSERT_EQ(SettingsContext_SnapshotPush(context()), kMXPStatus_NoError);
  SettingsContext_SetAutomaticModeState(context(), kSettingsAutomaticMode_Manual);  // as setting "80211Mode.automatic" does
  EXPECT_EQ(SettingsContext_SnapshotPop(context(), true), kMXPStatus_NoError);    // no target: 0
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Automatic);

  // A new push is needed because the pop above cleared the saved state.
  ASSERT_EQ(SettingsContext_SnapshotPush(context()), kMXPStatus_NoError);
  SettingsContext_SetAutomaticModeState(context(), kSettingsAutomaticMode_Manual);
  EXPECT_EQ(SettingsContext_SnapshotPop(context(), false), kMXPStatus_NoError);
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Manual);

  // A reset forgets the pushed state: a restoring pop then brings back "not known".
  ASSERT_EQ(SettingsContext_SnapshotPush(context()), kMXPStatus_NoError);
  ASSERT_EQ(SettingsContext_SnapshotResetAll(context()), kMXPStatus_NoError);
  EXPECT_EQ(SettingsContext_SnapshotPop(context(), true), kMXPStatus_NoError);
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Unknown);
}

TEST_F(SettingsContextTest, SnapshotPopPopsTheTargetsSnapshotWithTheSameFlag) {
  attachTarget(true);
  // The status comes from the device model and is handed through unchanged, although the mode was
  // already handled.
  EXPECT_EQ(SettingsContext_SnapshotPop(context(), true), kMXPStatus_NotFound);  // the device model has none
  // The snapshot is pushed on the device model directly, since SettingsContext_SnapshotPush saves
  // only the mode. The name is changed after it, so restoring must leave nothing pending.
  ASSERT_EQ(BSSnapshotPush(m_target.ref()), 0);
  ASSERT_EQ(BSSetPropertyCFByCode(m_target.ref(), MXPCode("syNm"), wb::MakeString("Changed").get()), 0);
  ASSERT_EQ(SettingsContext_SnapshotPop(context(), true), kMXPStatus_NoError);
  bool dirty = true;
  ASSERT_EQ(BSIsDirty(m_target.ref(), &dirty), 0);
  EXPECT_FALSE(dirty);
}

TEST_F(SettingsContextTest, TheNewestFirmwareVersionIsHandedOutAsACopy) {
  wb::Ref<wb::String> copy;
  EXPECT_EQ(SettingsContext_CopyNewestFirmwareVersion(nullptr, &copy), kMXPStatus_NotInitialized);
  EXPECT_EQ(SettingsContext_CopyNewestFirmwareVersion(context(), nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyNewestFirmwareVersion(context(), &copy), kMXPStatus_NotFound);

  // Created as changeable, which makes the setter store a copy instead of keeping a reference to
  // this object.
  wb::Ref<wb::String> version = wb::String::create("7.9.1", true);
  ASSERT_EQ(SettingsContext_SetNewestFirmwareVersion(context(), version.get()), kMXPStatus_NoError);
  ASSERT_EQ(SettingsContext_CopyNewestFirmwareVersion(context(), &copy), kMXPStatus_NoError);
  // Changing the original after both calls must reach neither the copy already handed out nor the
  // stored text that the next call reads.
  ASSERT_TRUE(version->setText("8.0"));
  EXPECT_EQ(copy->str(), "7.9.1");
  wb::Ref<wb::String> again;
  ASSERT_EQ(SettingsContext_CopyNewestFirmwareVersion(context(), &again), kMXPStatus_NoError);
  EXPECT_EQ(again->str(), "7.9.1");  // the caller's later change does not reach the stored version
  // Two calls give two separate strings, so one caller cannot alter what another holds.
  EXPECT_NE(again.get(), copy.get());

  ASSERT_EQ(SettingsContext_SetNewestFirmwareVersion(context(), nullptr), kMXPStatus_NoError);
  EXPECT_EQ(SettingsContext_CopyNewestFirmwareVersion(context(), &copy), kMXPStatus_NotFound);
}

// The setter swaps two texts 2000 times while this thread copies. A copy must be one of the two in
// full, which would not be certain if the stored string could be released during the copy.
TEST_F(SettingsContextTest, TheNewestFirmwareVersionIsCopiedWhileAnotherThreadChangesIt) {
  std::atomic<bool> done{false};
  std::thread setter([&] {
    const wb::Ref<wb::String> versions[] = {wb::String::create("7.9.1"), wb::String::create("7.10.0")};
    for (int i = 0; i < 2000; ++i) SettingsContext_SetNewestFirmwareVersion(context(), versions[i % 2].get());
    done = true;
  });
  int copies = 0;
  // The setter may finish before the first copy succeeds, so the loop also waits for one. It ends
  // because the last text set, "7.10.0" at i = 1999, stays stored.
  while (!done || copies == 0) {
    wb::Ref<wb::String> copy;
    // Nothing is stored until the setter's first call, so a failure here just means trying again.
    if (SettingsContext_CopyNewestFirmwareVersion(context(), &copy) != kMXPStatus_NoError) continue;
    ++copies;
    ASSERT_TRUE(copy->str() == "7.9.1" || copy->str() == "7.10.0") << copy->str();
  }
  setter.join();
}

// Serves as a callback that is not null, so that installing and removing a delegate can alternate
// below.
MXPStatus NoValue(void*, uint32_t, const wb::Dictionary*, wb::ValuePtr*) { return kMXPStatus_NotFound; }

// What a settings copy reads of a context on its own thread, while the
// main thread moves between levels, edits, and fills the caches.
TEST_F(SettingsContextTest, ACopyThreadReadsTheContextWhileTheMainThreadChangesIt) {
  // With a target that counts as read, HasEditMode at level 3 goes on to the configuration context
  // and device model from the second thread too.
  attachTarget(true);
  std::atomic<bool> done{false};
  std::thread copier([&] {
    while (!done) {
      const uint32_t level = SettingsContext_GetLevel(context());
      // The main thread sets just these two levels, so another number would mean a damaged read.
      // The other results are dropped, as their values depend on timing.
      EXPECT_TRUE(level == 1 || level == 3) << level;
      SettingsContext_IsEditing(context());
      SettingsContext_HasEditMode(context());
      SettingsContext_GetAutomaticModeState(context());
      SettingsContext_CopyCachedGuestNetworkName(context());
      SettingsContext_GetValueDelegate(context());
    }
  });
  // Even rounds go to level 1 with editing off, odd rounds to level 3 with editing on. The level
  // is set first because level 1 would refuse editing. Round 1, for example, ends at level 3,
  // editing, Manual, with the name "Guest 1" and a delegate.
  for (int i = 0; i < 500; ++i) {
    SettingsContext_SetLevel(context(), i % 2 ? 3 : 1);
    SettingsContext_SetEditing(context(), i % 2 == 1);
    SettingsContext_SetAutomaticModeState(context(), i % 2 ? kSettingsAutomaticMode_Manual : kSettingsAutomaticMode_Automatic);
    SettingsContext_SetCachedGuestNetworkName(context(), wb::MakeString("Guest " + std::to_string(i)));
    SettingsContext_SetValueDelegate(context(), i % 2 ? NoValue : nullptr, nullptr);
  }
  done = true;
  // The thread uses the context, so it must end before the test's teardown destroys it.
  copier.join();
}

}  // namespace
