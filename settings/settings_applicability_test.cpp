// Which settings a raw read shows, by the device's state, over the
// dual-band, single-radio and legacy fixtures.
#include "settings/settings_values.h"

#include "device/bsref/bs_property_codes.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using wb::settings_testing::BaseStationRecord;
using wb::settings_testing::ContextPtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::SetEditingFlag;
using wb::settings_testing::TableFolder;
using wb::settings_testing::Target;

constexpr const char* kFixtures[] = {"basestation_dualband", "basestation_wipl", "basestation_legacy"};

// The value delegate of a settings screen: it knows the connection
// statistics and the connected clients, nothing else.
MXPStatus ScreenDelegate(void*, uint32_t selector, const wb::Dictionary* params, wb::ValuePtr* outValue) {
  const std::string key = params->get(kSettingsCallbackParamKey_SettingKey)->asString()->str();
  if (key.starts_with("connectionStats.")) {
    *outValue = wb::MakeNumber(70);
    return kMXPStatus_NoError;
  }
  if (key == "connectedClients") {
    wb::Ref<wb::Dictionary> clients = wb::Dictionary::create();
    clients->set("00:11:22:33:44:aa", wb::Dictionary::create());
    clients->set("00:11:22:33:44:bb", wb::Dictionary::create());
    *outValue = clients;
    return kMXPStatus_NoError;
  }
  return kMXPStatus_NotFound;
}

enum State : unsigned { kRead = 1, kEditing = 2, kTask = 4, kLevel3 = 8, kOneRadioRecord = 16 };

struct Case {
  const char* key;
  unsigned state;
  std::vector<const char*> features;                  // added to the device's capabilities
  std::vector<std::pair<const char*, wb::ValuePtr>> values;  // changed values at these paths
  const char* shown;                                  // per fixture: dual-band, single-radio, legacy
};

wb::ValuePtr Int(int64_t value) { return wb::MakeNumber(value); }
wb::ValuePtr Bool(bool value) { return wb::MakeBoolean(value); }
wb::ValuePtr Text(const char* text) { return wb::MakeString(text); }

// One context per case and fixture, in the state the case names.
std::string Shown(const Case& c) {
  TableFolder folder;
  folder.load("table_levels");
  std::string shown;
  for (const char* fixture : kFixtures) {
    Target target;
    target.setRecord(BaseStationRecord(120, !(c.state & kOneRadioRecord)).get());
    target.load(fixture);
    for (const char* feature : c.features) BSAddFeature(target.ref(), BSGetPropertyCodeFromString(feature));
    for (const auto& [path, value] : c.values) EXPECT_EQ(BSSetPropertyCF(target.ref(), path, value.get()), 0) << path;
    if (c.state & kRead) target.markRead();
    ContextPtr context = MakeContext(kSettingsDeviceKind_BaseStation);
    SettingsContext_SetConfiguration(context.get(), target.configuration());
    SettingsContext_SetValueDelegate(context.get(), ScreenDelegate, nullptr);
    if (c.state & kLevel3) SettingsContext_SetLevel(context.get(), 3);
    SetEditingFlag(context.get(), (c.state & kEditing) != 0);
    if (c.state & kTask) target.setTaskState(1);
    wb::ValuePtr value;
    const MXPStatus status = SettingsContext_CopyRawValueForSettingKey(context.get(), c.key, &value);
    EXPECT_TRUE(status == kMXPStatus_NoError || status == kMXPStatus_NotFound) << fixture << ": " << status;
    EXPECT_EQ(status == kMXPStatus_NoError, value != nullptr) << fixture;
    shown += status == kMXPStatus_NoError ? 'Y' : '-';
    target.setTaskState(0);
  }
  return shown;
}

TEST(SettingsApplicability, ByKeyEditingReadTaskFeaturesAndDeviceModes) {
  const Case cases[] = {
      // Passwords and the device password only while editing; the legacy
      // device's open network has no key.
      {"bsSK", kRead, {}, {}, "---"},
      {"bsSK", kRead | kEditing, {}, {}, "YY-"},
      {"wifiPassword", kRead, {}, {}, "---"},
      {"wifiPassword", kRead | kEditing, {}, {}, "YY-"},
      {"bsDP", kRead, {}, {}, "---"},
      {"bsDP", kRead | kEditing, {}, {}, "YYY"},
      // The 5 GHz network name (dual-band devices only): outside editing
      // only while the 5 GHz network has a name of its own ("bs5N").
      {"bs5S", kRead, {}, {}, "Y--"},
      {"bs5S", kRead, {}, {{"WiFi.radios.[0].raNm", Text("Dual Net")}}, "---"},
      {"bs5S", kRead | kEditing, {}, {{"WiFi.radios.[0].raNm", Text("Dual Net")}}, "Y--"},
      // Status and version need the device at rest; the version also a read.
      {"syVs", kRead, {}, {}, "YYY"},
      {"syVs", kRead | kTask, {}, {}, "---"},
      {"syVs", 0, {}, {}, "---"},
      {"sySt", kRead, {}, {}, "YYY"},
      {"sySt", kRead | kTask, {}, {}, "---"},
      {"problemCodes", kRead, {}, {}, "YYY"},
      {"problemCodes", kRead | kTask, {}, {}, "---"},
      {"syNm.summary", kRead, {}, {}, "YYY"},
      {"syNm.summary", kRead | kTask, {}, {}, "---"},
      // Radio addresses and channels by the dual-band feature; before the
      // read the browse record answers.
      {"raMA", kRead, {}, {}, "-YY"},
      {"raMA", kOneRadioRecord, {}, {}, "YYY"},
      {"raMA", 0, {}, {}, "---"},  // the record has two radio addresses
      {"bs5M", kRead, {}, {}, "Y--"},
      {"bs5M", 0, {}, {}, "YYY"},
      {"raCh", kRead, {}, {}, "-YY"},
      {"raCh", 0, {}, {}, "---"},
      {"80211Mode5GHz", kRead, {"RaMS"}, {}, "Y--"},
      {"80211Mode5GHz", 0, {"RaMS"}, {}, "---"},
      {"radioChannel2_4GHz", kRead, {}, {}, "Y--"},
      {"radioChannel5GHz.automatic", kRead, {}, {}, "Y--"},
      // What the screens' delegate and the protocol itself answer.
      {"connectionStats.Quality", kRead, {}, {}, "YYY"},
      {"connectionStats.Quality", 0, {}, {}, "---"},
      {"connectedClientsNew", kRead, {}, {}, "YYY"},
      {"connectedClients", kRead, {}, {}, "YYY"},
      {"connectedClients", kRead | kEditing, {}, {}, "---"},
      {"connectedClientsData", kRead | kEditing, {}, {}, "---"},
      {"restartBaseStation", kRead, {}, {}, "---"},
      {"restartBaseStation", kRead | kEditing, {}, {}, "YYY"},
      {"diskArchive", kRead | kEditing, {}, {}, "---"},
      {"diskArchive", kRead | kEditing, {"ArcI"}, {}, "YYY"},
      {"diskArchive", kEditing, {}, {}, "YYY"},
      {"diskArchive", kRead, {"ArcI"}, {}, "---"},
      {"diskErase", kRead | kEditing, {"ArcI"}, {}, "---"},
      {"diskErase", kRead | kEditing, {"EraI"}, {}, "YYY"},
      {"DiagsAndUsageTitle", kRead | kEditing, {}, {}, "---"},
      {"DiagsAndUsageTitle", kRead | kEditing, {"AnSt"}, {}, "YYY"},
      {"DiagsAndUsageTitle", kRead, {"AnSt"}, {}, "---"},
      {"filesharing.label", kRead, {}, {}, "---"},
      {"filesharing.label", kRead, {"MSto"}, {}, "YYY"},
      {"filesharing.label", kRead, {"IntD"}, {}, "YYY"},
      {"renewDHCPLease", kRead, {}, {}, "---"},
      {"renewDHCPLease", kRead, {"DHRn"}, {}, "Y-Y"},  // the single-radio device's connection is not 6
      // DHCP ranges: the main one behind NAT, the guest one where the device has it.
      {"DHCPRange.selector", kRead, {}, {}, "YYY"},
      {"DHCPRange.selector", kRead, {}, {{"raNA", Bool(false)}}, "---"},
      {"DHCPGuestRange.selector", kRead, {}, {}, "Y--"},
      // Adding a client by WPS: the capability, a network mode of 0 or 20 and a WPS-capable security mode.
      {"addClientWithWPS", kRead, {}, {}, "---"},
      {"addClientWithWPS", kRead, {"WSC-"}, {}, "YY-"},
      {"addClientWithWPS.Printer", kRead, {"WSC-", "DWDS"}, {{"WiFi.radios.[*].bsNM", Int(20)}}, "YY-"},
      {"addClientWithWPS", kRead, {"WSC-"}, {{"WiFi.radios.[*].bsNM", Int(1)}}, "---"},
      {"addClientWithWPS", kRead, {"WSC-"}, {{"WiFi.radios.[*].bsSM", Int(1)}}, "---"},
      {"addClientWithWPS", kRead, {"WSC-"}, {{"WiFi.radios.[*].bsSM", Int(4)}}, "YYY"},
      // Choosing a network to join: only as a client (network mode 1 or 20).
      {"raNm.choose", kRead, {}, {}, "---"},
      {"raNm.choose", kRead, {}, {{"WiFi.radios.[*].bsNM", Int(1)}}, "YYY"},
      {"raNm.choose", kRead, {"DWDS"}, {{"WiFi.radios.[*].bsNM", Int(20)}}, "YYY"},
      // File sharing at the summary level needs a disk with a partition.
      {"bsFS", kRead, {"DisF"}, {}, "---"},
      {"bsFS", kRead | kLevel3, {"DisF"}, {}, "YYY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(c), c.shown) << c.key << " state " << c.state;
  }
}

}  // namespace
