/*
 * Writes a configuration change log from a device handle and reads it back through the listing
 * functions. The fixture clears the log folder and registers the device services before each test,
 * since the listing depends on both. One test covers argument statuses; the other follows edited
 * settings into the file, the listing and the captured log lines, and checks that passwords appear
 * in none of them.
 */
#include "device/bsref/bsref_change_log.h"

#include "core/log/log.h"
#include "device/bsref/bs_device_services.h"
#include "device/bsref/bsref_internal.h"
#include "host/syslog/system_log.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using wb::Dictionary;
using wb::Ref;

// Releases the handle at scope end, so it must outlive the BSConfigChangeLogDevice that borrows
// it.
struct Handle {
  BSRef ref = nullptr;
  ~Handle() { BSRelease(ref); }
};

void SettingsHandle(Handle* handle) {
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &handle->ref), kMXPStatus_NoError);
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel("basestation_dualband", handle->ref->model, true, nullptr),
            kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyCFOrig(handle->ref, "ctim", wb::MakeNumber(86400).get()), kMXPStatus_NoError);
}

std::string Text(const wb::Value* value) { return value && value->isString() ? value->asString()->str() : "<none>"; }

class HandleChangeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leftover files from an earlier run would otherwise appear in the listings.
    std::filesystem::remove_all(ConfigChangeLogs::folderPath());
    BSDeviceServices_Register();  // registers the reducer of listings, as at start-up
  }
  // The reducer is global state, so it is taken out again before other tests run.
  void TearDown() override { ConfigChangeLogs_SetCurrentValuesReducer(nullptr); }
};

TEST_F(HandleChangeLogTest, AppendStatuses) {
  Ref<Dictionary> log = Dictionary::create();
  EXPECT_EQ(BSAppendConfigChangeLog(nullptr, log.get()), kMXPStatus_MissingOrWrongType);
  Handle handle;
  SettingsHandle(&handle);
  EXPECT_EQ(BSAppendConfigChangeLog(handle.ref, nullptr), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSAppendConfigChangeLog(handle.ref, log.get()), kMXPStatus_NoError);
  EXPECT_TRUE(log->get("Configurations"));
}

// A written configuration leaves its file, listed with its newest values;
// at the chattiest log level no password reaches a line or the file.
TEST_F(HandleChangeLogTest, WrittenLogIsListedWithItsValuesAndNoPassword) {
  Handle handle;
  SettingsHandle(&handle);
  ASSERT_EQ(BSSetPropertyCF(handle.ref, "syNm", wb::MakeString("Loft").get()), kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyCF(handle.ref, "syPW", wb::MakeString("base-pw-31").get()), kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyCF(handle.ref, "WiFi.radios.[1].bsGP", wb::MakeString("guest-pw-31").get()),
            kMXPStatus_NoError);

  // Capturing starts before the level is raised, so the lines of the whole write and both listings
  // are collected.
  SystemLogCapture log;
  ASSERT_EQ(LogUtils_ApplyConfigString(":level=all"), 0);
  const BSConfigChangeLogDevice device(handle.ref);
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);
  Ref<wb::Array> keys = wb::Array::create();
  keys->append(wb::MakeString("syNm"));
  keys->append(wb::MakeString("syPW"));
  // The first listing is limited to the two named keys, the second takes all keys. Asking for
  // "syPW" by name is deliberate: it must still be missing from the entry.
  const auto listing = ConfigChangeLogs::configChangeLogFilesIncludingAllKeysOrSpecificKeys(false, keys.get());
  const auto all = ConfigChangeLogs::configChangeLogFilesIncludingAllKeysOrSpecificKeys(true, nullptr);
  LogUtils_ApplyConfigString(":level=off");

  // "raMA" read by code is a radio setting: the 2.4 GHz radio's address.
  const wb::Value* entry = listing->get("00:11:22:33:44:41");
  ASSERT_TRUE(entry);
  EXPECT_EQ(Text(entry->asDictionary()->get("device")), "Loft");
  EXPECT_EQ(Text(entry->asDictionary()->get("syNm")), "Loft");
  EXPECT_FALSE(entry->asDictionary()->get("syPW"));
  const Dictionary* everything = all->get("00:11:22:33:44:41")->asDictionary();
  EXPECT_TRUE(everything->get("WiFi"));
  EXPECT_TRUE(everything->get("raMA"));

  std::ifstream in(Text(entry->asDictionary()->get("path")));
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stops the test if the file could not be read; an empty text would pass every password check
  // below. The check that lines were captured serves the same purpose.
  ASSERT_NE(file.find("Loft"), std::string::npos);
  const std::vector<std::string> lines = log.texts();
  EXPECT_FALSE(lines.empty());
  // Besides the two passwords set above, further strings are searched for, each in the file and in
  // every captured line.
  for (const char* secret : {"base-pw-31", "guest-pw-31", "radio-pass", "cmFkaW8tcGFzcw", "guest-pass", "Z3Vlc3QtcGFzcw"}) {
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    for (const std::string& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

}  // namespace
