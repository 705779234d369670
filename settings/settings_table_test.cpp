/*
 * Exercises how the process-wide settings table is loaded, kept, dropped and reloaded, and what
 * level lookup and context creation make of it. Every case but the last works in a TableFolder,
 * which drops the process-wide table when it is made and again when it is destroyed, so no table
 * carries over between those cases. The last case reads the program's own resources and therefore
 * drops the table itself, before and after.
 */
#include "settings/settings_table.h"

#include "host/syslog/system_log.h"
#include "settings/settings_context.h"
#include "settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wb::settings_testing::ContextPtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::TableFolder;

// Creates a context only for its status and releases it at once, so that no context keeps a table
// alive beyond the call.
MXPStatus CreateStatus(uint32_t kind) {
  SettingsContextRef context = nullptr;
  const MXPStatus status = SettingsContext_Create(&context, kind);
  SettingsContext_Release(context);
  return status;
}

// The level element of the table at `index` of the kind's "levels".
const wb::Dictionary* LevelElement(const char* kind, size_t index) {
  // The local reference goes at return, so the returned pointer is borrowed: it stays valid only
  // while the process-wide table or some context still holds the same table. The kind must be
  // present with a "levels" array that reaches `index`.
  const wb::Ref<wb::Dictionary> table = SettingsProtocol_CopyTable();
  const wb::Value* levels = table->get(kind)->asDictionary()->get("levels");
  return levels->asArray()->at(index)->asDictionary();
}

TEST(SettingsTable, InitialisingTwiceReadsTheFileOnce) {
  TableFolder folder;
  folder.load("table_levels");
  const wb::Ref<wb::Dictionary> loaded = SettingsProtocol_CopyTable();
  ASSERT_TRUE(loaded);
  // The file now differs from what is loaded, so a second read would show up as another table.
  folder.install("table_one_level");
  SettingsProtocol_Initialize();
  EXPECT_EQ(SettingsProtocol_CopyTable(), loaded);
  // With the file gone a second read would fail; the table must outlive its file.
  folder.remove();
  SettingsProtocol_Initialize();
  EXPECT_EQ(SettingsProtocol_CopyTable(), loaded);
  EXPECT_EQ(CreateStatus(kSettingsDeviceKind_BaseStation), kMXPStatus_NoError);
}

TEST(SettingsTable, FinalisingAndInitialisingReloadsWhileOlderContextsKeepTheirTable) {
  TableFolder folder;
  folder.load("table_levels");
  ContextPtr before = MakeContext(kSettingsDeviceKind_BaseStation);
  ASSERT_TRUE(before);

  // Replacing the file changes nothing by itself. The table goes with Finalize, and until
  // Initialize runs new contexts fail, although `before` still holds the old table.
  folder.install("table_one_level");
  SettingsProtocol_Finalize();
  EXPECT_EQ(CreateStatus(kSettingsDeviceKind_BaseStation), kMXPStatus_NotInitialized);
  SettingsProtocol_Initialize();
  ContextPtr after = MakeContext(kSettingsDeviceKind_BaseStation);
  ASSERT_TRUE(after);

  // Only the first table has a level 3; only the second's level 1 has edit mode.
  EXPECT_EQ(SettingsContext_SetLevel(after.get(), 3), kMXPStatus_NotFound);
  EXPECT_TRUE(SettingsContext_HasEditMode(after.get()));
  // `before` is still at level 1 of the first table; moving it to level 3 below shows that the
  // whole old table is usable, not just the level it started with.
  EXPECT_FALSE(SettingsContext_HasEditMode(before.get()));
  EXPECT_EQ(SettingsContext_SetLevel(before.get(), 3), kMXPStatus_NoError);
  EXPECT_TRUE(SettingsContext_HasEditMode(before.get()));
}

TEST(SettingsTable, LevelLookupTakesTheFirstMatchAndStopsAtAnElementWithoutLevelNumber) {
  TableFolder folder;
  folder.load("table_levels");
  ContextPtr context = MakeContext(kSettingsDeviceKind_BaseStation);
  ASSERT_TRUE(context);
  // The expected pointers are borrowed from the very table the context retains, so comparing them
  // tells which of two elements with the same number was found.
  struct {
    uint32_t level;
    const wb::Dictionary* expected;
  } cases[] = {
      {1, LevelElement("baseStation", 0)},
      {3, LevelElement("baseStation", 1)},  // listed twice: the first wins
      {4, nullptr},                          // its "levelId" is a string: the search ends there
      {5, nullptr},                          // after that element
      {2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(SettingsTable_GetLevelDict(context.get(), c.level), c.expected);
  }
  const wb::Ref<wb::Dictionary> table = SettingsProtocol_CopyTable();
  EXPECT_EQ(SettingsTable_FindLevel(table.get(), kSettingsDeviceKind_Internet, 1), nullptr);
  // Neither 0 nor 9 is a listed device kind, so no name leads to an entry of the table.
  EXPECT_EQ(SettingsTable_FindLevel(table.get(), 0, 1), nullptr);
  EXPECT_EQ(SettingsTable_FindLevel(table.get(), 9, 1), nullptr);
  EXPECT_EQ(SettingsTable_GetLevelDict(nullptr, 1), nullptr);
}

TEST(SettingsTable, CreationStatusesByKind) {
  TableFolder folder;
  // A new folder has no table file and nothing loaded, so even a good kind fails.
  EXPECT_EQ(CreateStatus(kSettingsDeviceKind_BaseStation), kMXPStatus_NotInitialized);
  folder.load("table_levels");
  // Kind 0 is refused as an argument, while the unlisted 9 is merely not found. A listed kind
  // needs a level 1 that the search can reach.
  struct {
    uint32_t kind;
    MXPStatus expected;
  } cases[] = {
      {0, kMXPStatus_BadArgument},
      {kSettingsDeviceKind_BaseStation, kMXPStatus_NoError},
      {kSettingsDeviceKind_Internet, kMXPStatus_NotFound},        // its first level has no number
      {kSettingsDeviceKind_Network, kMXPStatus_NotFound},         // no level 1
      {kSettingsDeviceKind_NonVantoRouter, kMXPStatus_NotFound},  // no levels
      {kSettingsDeviceKind_Connection, kMXPStatus_NoError},
      {9, kMXPStatus_NotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(CreateStatus(c.kind), c.expected);
  }
  EXPECT_EQ(SettingsContext_Create(nullptr, kSettingsDeviceKind_BaseStation), kMXPStatus_BadArgument);
}

TEST(SettingsTable, AMissingOrUndecodableFileLogsOneErrorAndLeavesNoTable) {
  struct {
    const char* name;
    const char* bytes;  // null: no file
  } cases[] = {
      {"missing", nullptr},
      {"not a property list", "settings"},
      {"no dictionary", "<plist version=\"1.0\"><array/></plist>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableFolder folder;
    // Without bytes the folder stays as it was made, with no table file.
    if (c.bytes) folder.write(c.bytes);
    SystemLogCapture log;
    SettingsProtocol_Initialize();
    // Gathered before CreateStatus runs, so that nothing logged by that call is counted; lines on
    // other subjects are left out.
    std::vector<SystemLogCapture::Line> lines;
    for (const SystemLogCapture::Line& line : log.lines()) {
      if (line.text.find("settings table") != std::string::npos) lines.push_back(line);
    }
    EXPECT_EQ(CreateStatus(kSettingsDeviceKind_BaseStation), kMXPStatus_NotInitialized);
    // Must stop the case on failure, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, SystemLogType::Error);
    // Searching backwards from position 0 can match only at the very start of the line.
    EXPECT_EQ(lines[0].text.rfind("### settings table", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find(kSettingsTable_ResourceFile), std::string::npos) << lines[0].text;
  }
}

TEST(SettingsTable, TheShippedTableHasLevelOneForItsKindsAndAnEditableLevelThree) {
  // Initialize keeps a table that is already loaded, so the drop has to come first for the file to
  // be read.
  SettingsProtocol_Finalize();
  SettingsProtocol_Initialize();
  for (uint32_t kind : {kSettingsDeviceKind_BaseStation, kSettingsDeviceKind_Internet, kSettingsDeviceKind_Connection}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(CreateStatus(kind), kMXPStatus_NoError);
  }
  ContextPtr context = MakeContext(kSettingsDeviceKind_BaseStation);
  ASSERT_TRUE(context);
  ASSERT_EQ(SettingsContext_SetLevel(context.get(), 3), kMXPStatus_NoError);
  EXPECT_TRUE(SettingsContext_HasEditMode(context.get()));
  SettingsProtocol_Finalize();
}

}  // namespace
