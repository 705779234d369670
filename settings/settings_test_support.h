#pragma once
// Test code only: a resource folder of the test's own that holds a settings
// table from testdata/ beside the program's string tables, and a
// configuration context whose target is a base station filled from one of
// the device fixtures.
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "engines/configuration/bs_configuration.h"
#include "settings/settings_context.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_table.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace wb::settings_testing {

// While it lives the settings protocol reads its table from this folder;
// the string tables are the program's own. Starts with no table file and
// the process-wide table dropped.
class TableFolder {
 public:
  TableFolder() {
    std::filesystem::create_directory_symlink(WB_SOURCE_DIR "/resources/strings", m_dir.filePath("strings").toStdString());
    LocString_SetResourceFolder(m_dir.path().toUtf8().constData());
    SettingsProtocol_Finalize();
  }
  ~TableFolder() {
    SettingsProtocol_Finalize();
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  }
  std::string tablePath() const { return m_dir.filePath(kSettingsTable_ResourceFile).toStdString(); }
  // testdata/<name>.plist becomes the table file.
  void install(const char* name) {
    std::filesystem::copy_file(std::string(WB_TEST_DATA_DIR "/") + name + ".plist", tablePath(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void write(std::string_view bytes) { std::ofstream(tablePath(), std::ios::binary | std::ios::trunc) << bytes; }
  void remove() { std::filesystem::remove(tablePath()); }
  // The table installed and loaded.
  void load(const char* name) {
    install(name);
    SettingsProtocol_Finalize();
    SettingsProtocol_Initialize();
  }

 private:
  QTemporaryDir m_dir;
};

// A browse record as discovery makes it: the TXT values under "txt" (and
// at the top level, where a device handle takes them from).
inline Ref<Dictionary> BaseStationRecord(uint32_t productID, bool twoRadios = true) {
  Ref<Dictionary> txt = Dictionary::create();
  txt->set("syVs", MakeString("7.9.1"));
  txt->set("syWV", MakeNumber(productID));
  txt->set("raMA", MakeString("00:11:22:33:44:05"));
  if (twoRadios) txt->set("raM2", MakeString("00:11:22:33:44:02"));
  txt->set("waMA", MakeString("00:11:22:33:44:00"));
  txt->set("raNm", MakeString("Advertised"));
  Ref<Dictionary> record = Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", MakeString("Recorded Name"));
  return record;
}

// A configuration context with a target made from a browse record; the
// target's model optionally filled from a device fixture.
class Target {
 public:
  Target() { EXPECT_EQ(BSConfiguration_Create(&m_configuration), kMXPStatus_NoError); }
  ~Target() { BSConfiguration_Release(m_configuration); }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  BSConfigurationContextRef configuration() const { return m_configuration; }
  BSRef ref() const {
    BSRef target = nullptr;
    BSConfiguration_GetTargetBSRef(m_configuration, &target);
    return target;
  }
  void setRecord(const Dictionary* record) {
    ASSERT_EQ(BSConfiguration_SetTargetBase(m_configuration, record), kMXPStatus_NoError);
  }
  // The fixture's values as the device's, as a read stores them.
  void load(const char* fixture) {
    ASSERT_NE(ref(), nullptr);
    ASSERT_EQ(wb::testing::LoadFixtureIntoModel(fixture, ref()->model, true, nullptr), kMXPStatus_NoError) << fixture;
  }
  // Only a completed device read marks the model as read.
  void markRead() { ref()->model->SetReadSettingsDone(); }
  void setTaskState(uint32_t state) { BSConfiguration_SetTaskState(m_configuration, state); }

 private:
  BSConfigurationContextRef m_configuration = nullptr;
};

struct ContextDeleter {
  void operator()(SettingsContext* context) const { SettingsContext_Release(context); }
};
using ContextPtr = std::unique_ptr<SettingsContext, ContextDeleter>;

inline ContextPtr MakeContext(uint32_t kind) {
  SettingsContextRef context = nullptr;
  EXPECT_EQ(SettingsContext_Create(&context, kind), kMXPStatus_NoError);
  return ContextPtr(context);
}

// The editing flag as the controller left it, also where edit mode would
// not let it be turned on now.
inline void SetEditingFlag(SettingsContextRef context, bool editing) {
  std::lock_guard<std::mutex> lock(context->lock);
  context->editing = editing;
}

// A base-station context whose target is the dual-band fixture, read.
class ReadDualBandContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.load("table_levels");
    m_context = MakeContext(kSettingsDeviceKind_BaseStation);
    ASSERT_TRUE(m_context);
    m_target.setRecord(BaseStationRecord(120).get());
    m_target.load("basestation_dualband");
    m_target.markRead();
    SettingsContext_SetConfiguration(context(), m_target.configuration());
  }
  SettingsContextRef context() const { return m_context.get(); }
  BSRef target() const { return m_target.ref(); }
  void set(const char* path, ValuePtr value) {
    ASSERT_EQ(BSSetPropertyCF(target(), path, value.get()), kMXPStatus_NoError) << path;
  }

  TableFolder m_folder;
  Target m_target;
  ContextPtr m_context;
};

}  // namespace wb::settings_testing
