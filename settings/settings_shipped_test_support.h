#pragma once
// Test code only: the settings table the program ships, the device fixtures
// its tests build it on, and a base-station context over it whose target is
// one of them in a given state.
#include "core/values/property_list_file.h"
#include "host/syslog/system_log.h"
#include "settings/settings_screens.h"
#include "settings/settings_test_support.h"
#include "testing/fixtures/busy_basestation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wb::settings_testing {

// resources/Settings_Table.plist as the program reads it.
inline Ref<Dictionary> ReadShippedTable() {
  ValuePtr value;
  const std::string path = std::string(WB_SOURCE_DIR "/resources/") + kSettingsTable_ResourceFile;
  EXPECT_EQ(CFPropertyListReadFromFile(path.c_str(), Mutability::Immutable, &value), kMXPStatus_NoError) << path;
  if (!value || !value->asDictionary()) return nullptr;
  return Ref<Dictionary>::retain(value->asDictionary());
}

struct ShippedFixture {
  const char* label;
  const char* name;
  uint32_t productID;
  bool twoRadios;
  bool busy;  // with the features and lists of a busy device, "sOnc" and "MSto" among them
};
inline constexpr ShippedFixture kShippedBusyDualBand = {"busy dual band", "basestation_dualband", 108, true, true};
inline constexpr ShippedFixture kShippedFixtures[] = {
    {"legacy", "basestation_legacy", 3, true, false},
    {"product 102", "basestation_product102", 102, true, false},
    {"single radio", "basestation_wipl", 106, false, false},
    {"dual band", "basestation_dualband", 108, true, false},
    kShippedBusyDualBand,
};

enum class ShippedDeviceState { NotRead, Read, WritingSettings, DiskTask };
inline const char* ShippedDeviceStateName(ShippedDeviceState state) {
  switch (state) {
    case ShippedDeviceState::NotRead: return "not read";
    case ShippedDeviceState::Read: return "read";
    case ShippedDeviceState::WritingSettings: return "writing settings";
    case ShippedDeviceState::DiskTask: return "disk task";
  }
  return "?";
}

// The context's settings of its level as the screens get them; every
// failure line ("### ") logged while they are built, each a lost section,
// goes to `outFailures`.
inline Ref<Dictionary> CopyAllSettingsNotingFailures(SettingsContextRef context, std::vector<std::string>* outFailures) {
  SystemLogCapture log;
  Ref<Dictionary> settings;
  EXPECT_EQ(SettingsContext_CopyAllSettings(context, &settings), kMXPStatus_NoError);
  for (const std::string& line : log.texts())
    if (line.find("### ") != std::string::npos) outFailures->push_back(line);
  return settings;
}

// A base-station context on the shipped table (loaded from the program's
// resources) whose target is a fixture in the given state, with a value
// delegate for what the device model does not hold.
class ShippedScreen {
 public:
  ShippedScreen(const ShippedFixture& fixture, ShippedDeviceState state, settings_callback_t delegate, void* refcon) {
    // Devices with profiles are prepared only once the program named its
    // default profile, as the application does at start-up.
    BSSetDefaultProfileName("Profile 1");
    SettingsProtocol_Finalize();
    SettingsProtocol_Initialize();
    m_context = MakeContext(kSettingsDeviceKind_BaseStation);
    if (!m_context) return;
    SettingsContext_SetValueDelegate(context(), delegate, refcon);
    m_target.setRecord(BaseStationRecord(fixture.productID, fixture.twoRadios).get());
    if (state != ShippedDeviceState::NotRead) {
      m_target.load(fixture.name);
      if (fixture.busy) {
        EXPECT_EQ(wb::testing::FillBusyBaseStation(m_target.ref()), kMXPStatus_NoError);
      }
      m_target.markRead();
    }
    if (state == ShippedDeviceState::WritingSettings) m_target.setTaskState(eBSConfigurationTaskState_WriteSettings);
    if (state == ShippedDeviceState::DiskTask) m_target.setTaskState(eBSConfigurationTaskState_DiskTask);
    SettingsContext_SetConfiguration(context(), m_target.configuration());
  }
  ~ShippedScreen() { SettingsProtocol_Finalize(); }
  ShippedScreen(const ShippedScreen&) = delete;
  ShippedScreen& operator=(const ShippedScreen&) = delete;

  SettingsContextRef context() const { return m_context.get(); }
  bool hasFeature(MXPPropertyCode feature) const { return BSHasFeature(m_target.ref(), feature); }

  // The level built with the editing flag as given; the failure lines go
  // to `outFailures`.
  Ref<Dictionary> build(uint32_t level, bool editing, std::vector<std::string>* outFailures) {
    EXPECT_EQ(SettingsContext_SetLevel(context(), level), kMXPStatus_NoError);
    SetEditingFlag(context(), editing);
    return CopyAllSettingsNotingFailures(context(), outFailures);
  }

 private:
  Target m_target;
  ContextPtr m_context;
};

}  // namespace wb::settings_testing
