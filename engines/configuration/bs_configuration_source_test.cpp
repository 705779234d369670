#include "engines/configuration/bs_configuration_source.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "device/mxp/mxp_value_codec.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_world_test_support.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/simulated_device.h"
#include "device/bsref/bsref_internal.h"
#include "device/discovery/bs_utilities.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

bool Logged(const SystemLogCapture& log, const std::string& text) {
  const std::vector<std::string> texts = log.texts();
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The source base station of a setup in the simulated world: a dual-band
// station whose password the keychain holds, as the source record of the
// context.
class ConfigurationSourceTest : public ConfigurationWorldTest {
 protected:
  NetworkWorld::Station& addSource(StationConfig config = {}) {
    config.name = "Old Box";
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("minr"), MXPCode("AMon")};
    NetworkWorld::Station& station = m_world.addStation(config);
    // The DHCP range its factory settings are made from.
    EXPECT_EQ(station.sim->setProperty(MXPCode("dhBg"), *wb::MakeString("10.0.1.2")), kMXPStatus_NoError);
    std::unique_ptr<KeychainWrapper> keychain = KeychainWrapper::keychainWrapperWithMACAddress(config.wanMAC.c_str());
    EXPECT_TRUE(keychain);
    if (keychain) {
      EXPECT_EQ(keychain->addGenericPasswordWithLabelAndDescription(config.adminPassword, config.name, "base station"),
                kMXPStatus_NoError);
    }
    return station;
  }
  // The station becomes the context's source in `mode`.
  Ref<Dictionary> sourceStation(const NetworkWorld::Station& station, uint32_t mode) {
    Ref<Dictionary> record = browsedRecord(station);
    EXPECT_TRUE(record);
    EXPECT_EQ(BSConfiguration_SetModeSourceBaseAndSettings(m_context, mode, record.get(), nullptr), kMXPStatus_NoError);
    return record;
  }
  bool phaseLogged(const std::string& phase) {
    const std::vector<std::string> phases = Phases(m_log);
    return std::find(phases.begin(), phases.end(), phase) != phases.end();
  }
  // The device's own value of a code, decoded; null when it has none.
  static wb::ValuePtr deviceValue(const NetworkWorld::Station& station, MXPPropertyCode code) {
    const std::vector<uint8_t> bytes = station.sim->propertyBytes(code);
    wb::ValuePtr value;
    if (bytes.empty() || MXPPropertyValue_CreateCFFromBytes(code, bytes.data(), bytes.size(), true, &value) != 0)
      return nullptr;
    return value;
  }
  BSRef source() { return _BSConfiguration_GetSourceRef(m_context); }
  // A source without a DNS-SD seed as the context's source in mode 6, with
  // a change that renames it; the capture starts.
  NetworkWorld::Station& unseededSource(Ref<Dictionary>* outChanges) {
    StationConfig config;
    config.seed = 0;
    NetworkWorld::Station& station = addSource(config);
    sourceStation(station, eBSConfigurationSettingsMode_ExtendWirelessly);
    *outChanges = Dictionary::create();
    (*outChanges)->set("syNm", wb::MakeString("Garden"));
    startCapture(".*:level=trace");
    return station;
  }
  // Whether the write came to its pause for a source without a seed and
  // waits on the clock there.
  bool pausing(const Worker& write) {
    return SpinMainLoopPollingUntil([&] { return write.done() || phaseLogged("+ No hailnet seed pause"); },
                                    kDeviceBound) &&
           !write.done() && ManualClock::waitForWaiters(1, std::chrono::milliseconds(5000));
  }
};

// The source read takes the read list, or everything, into a handle the
// context keeps; the keychain gives the source's password.
TEST_F(ConfigurationSourceTest, TheReadTakesTheListOrEverythingIntoTheContextsHandle) {
  NetworkWorld::Station& station = addSource();
  sourceStation(station, eBSConfigurationSettingsMode_ExtendWirelessly);
  for (const bool everything : {false, true}) {
    SCOPED_TRACE(everything);
    Worker read([&] { return _ReadSettingsForSourceDevice(m_context, everything); });
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return read.done(); }, kDeviceBound));
    EXPECT_EQ(read.result(), kMXPStatus_NoError);
    ASSERT_TRUE(source());
    wb::ValuePtr value;
    EXPECT_EQ(BSCopyPropertyCFOrig(source(), "WiFi.radios.[1].raNm", &value), kMXPStatus_NoError);
    EXPECT_EQ(Text(value.get()), "Box Network");
    // "waCV" (the device's 2565) is not on the list.
    int32_t wanConfiguration = 0;
    BSGetPropertyInt(source(), "waCV", &wanConfiguration);
    EXPECT_EQ(wanConfiguration == 2565, everything) << wanConfiguration;
  }
}

// Changes are applied to the source found again and read whole, except one
// whose key path is longer than 255 bytes; the source is written and, as
// its record has no DNS-SD seed, waited for only after an 8-second pause.
TEST_F(ConfigurationSourceTest, TheWriteSkipsOverlongKeysAndPausesWithoutASeed) {
  Ref<Dictionary> changes;
  NetworkWorld::Station& station = unseededSource(&changes);
  changes->set(std::string(256, 'k'), wb::MakeString("ignored"));

  bool gone = true;
  Worker write([&] { return _WriteSettingsToSourceDevice(m_context, changes.get(), &gone); });
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return write.done() || reported(eBSConfigurationProgressSelector_WriteComplete); },
                                       kDeviceBound));
  ASSERT_FALSE(write.done()) << write.result();
  ASSERT_TRUE(pausing(write));
  m_world.advance(std::chrono::seconds(7));
  EXPECT_FALSE(phaseLogged("- No hailnet seed pause"));
  m_world.advance(std::chrono::seconds(1));
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return phaseLogged("+ Waiting for source base"); }));
  ASSERT_TRUE(advanceUntil([&] { return write.done(); }));
  EXPECT_EQ(write.result(), kMXPStatus_NoError);
  EXPECT_FALSE(gone);
  EXPECT_EQ(Text(deviceValue(station, MXPCode("syNm")).get()), "Garden");
  EXPECT_EQ(Phases(m_log), (std::vector<std::string>{"+ Write source settings", "- Write source settings",
                                                     "+ No hailnet seed pause", "- No hailnet seed pause",
                                                     "+ Waiting for source base", "- Waiting for source base"}));
  const std::vector<uint32_t> found = selectors();
  const auto start = std::find(found.begin(), found.end(), eBSConfigurationProgressSelector_WriteStart);
  ASSERT_NE(start, found.end());
  EXPECT_EQ(*std::next(start), eBSConfigurationProgressSelector_WriteComplete);
  EXPECT_FALSE(Logged(m_log, station.config.adminPassword));
}

// A cancel in the pause ends the write with -6723 before the source is
// waited for.
TEST_F(ConfigurationSourceTest, ACancelInThePauseEndsTheWrite) {
  Ref<Dictionary> changes;
  unseededSource(&changes);
  ASSERT_EQ(BSAssistant_SetToRunningState(m_assistant), kMXPStatus_NoError);  // as the write task runs it
  Worker write([&] { return _WriteSettingsToSourceDevice(m_context, changes.get(), nullptr); });
  ASSERT_TRUE(pausing(write));
  EXPECT_EQ(BSAssistant_Cancel(m_assistant), kMXPStatus_AssistantCancelled);
  ASSERT_TRUE(write.waitDone());
  EXPECT_EQ(write.result(), kMXPStatus_Cancelled);
  EXPECT_FALSE(phaseLogged("+ Waiting for source base"));
}

// Bad arguments are refused before anything is asked or read.
TEST_F(ConfigurationSourceTest, TheStepsRefuseWhatTheyCannotWorkWith) {
  Ref<Dictionary> changes = Dictionary::create();
  changes->set("syNm", wb::MakeString("Garden"));
  Ref<Dictionary> nameless = Dictionary::create();
  nameless->set("raMA", wb::MakeString("02:10:00:00:00:01"));
  EXPECT_EQ(_WriteSettingsToSourceDevice(nullptr, changes.get(), nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(_WriteSettingsToSourceDevice(m_context, Dictionary::create().get(), nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(_WriteSettingsToSourceDevice(m_context, changes.get(), nullptr), kMXPStatus_BadArgument);  // no source
  EXPECT_EQ(_ReadSettingsForSourceDevice(m_context, true), kMXPStatus_BadArgument);
  BSConfiguration_SetModeSourceBaseAndSettings(m_context, 6, nameless.get(), nullptr);
  EXPECT_EQ(_WriteSettingsToSourceDevice(m_context, changes.get(), nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(_RestoreDefaultsAndOptionallyWaitForDevice(m_context, nameless.get(), nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(_RestoreDefaultsAndOptionallyWaitForDevice(m_context, nullptr, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(m_script.questionCount(), 0u);
}

// A source the host reaches by wire while it is on another network is
// restored, and the step returns right after the restore.
TEST_F(ConfigurationSourceTest, RestoringASourceOffTheHostsNetworkEndsAfterTheRestore) {
  m_world.addNetwork("Cafe", "02:20:00:00:00:01", "", "10.88.0.20");
  ASSERT_EQ(m_world.joinHost("Cafe", ""), 0);
  StationConfig config;
  config.reach = StationConfig::Reach::Wired;
  NetworkWorld::Station& station = addSource(config);
  const Ref<Dictionary> record = sourceStation(station, eBSConfigurationSettingsMode_Replace);
  ASSERT_TRUE(record);
  startCapture(".*:level=trace");

  Worker restore([&] { return _RestoreDefaultsAndOptionallyWaitForDevice(m_context, record.get(), nullptr); });
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return restore.done(); }, kDeviceBound));
  EXPECT_EQ(restore.result(), kMXPStatus_NoError);
  // The device restarts once its reply is out; the report reaches the main loop after the step.
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return station.sim->restartCount() == 1; }));
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return reported(eBSConfigurationProgressSelector_WriteComplete); }));
  EXPECT_EQ(Text(deviceValue(station, MXPCode("syNm")).get()), "Dual Band");  // the fixture's factory name
  EXPECT_EQ(asked(eAssistantCallback_Disassociate), 0u);
  EXPECT_EQ(asked(eAssistantCallback_ClearScanCache), 0u);
  EXPECT_EQ(asked(eAssistantCallback_DirectedScan), 0u);
  EXPECT_EQ(m_world.hostNetwork(), "Cafe");
  EXPECT_FALSE(source());  // the step's own handle is gone with it
}

// With the host on the source's network, the restore is followed by the
// host leaving it, forgetting its scans and scanning until it is gone.
TEST_F(ConfigurationSourceTest, RestoringTheSourceOfTheHostsNetworkWaitsUntilItIsGone) {
  NetworkWorld::Station& station = addSource();
  const Ref<Dictionary> record = sourceStation(station, eBSConfigurationSettingsMode_Replace);
  ASSERT_TRUE(record);
  startCapture(".*:level=trace");

  Worker restore([&] { return _RestoreDefaultsAndOptionallyWaitForDevice(m_context, record.get(), nullptr); });
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return restore.done() || reported(eBSConfigurationProgressSelector_WriteComplete); },
                                       kDeviceBound));
  ASSERT_TRUE(advanceUntil([&] { return restore.done(); }));
  EXPECT_EQ(restore.result(), kMXPStatus_NoError);
  EXPECT_EQ(station.sim->restartCount(), 1);
  EXPECT_TRUE(Logged(m_log, "networkWillGoAway"));
  EXPECT_EQ(asked(eAssistantCallback_Disassociate), 1u);
  EXPECT_EQ(asked(eAssistantCallback_ClearScanCache), 1u);
  EXPECT_GE(asked(eAssistantCallback_DirectedScan), 1u);
  // The scans look for the network the host was on, not the one the source comes back with.
  const auto questions = m_script.questions();
  for (size_t i = m_questionsBefore; i < questions.size(); ++i) {
    if (questions[i].selector == eAssistantCallback_DirectedScan) {
      EXPECT_EQ(Text(questions[i].params->get(kBSAssistantCallback_String)), "Box Network");
    }
  }
  EXPECT_EQ(m_world.hostNetwork(), "");
  EXPECT_TRUE(m_world.scanRecord("Box Network") == nullptr);
}

}  // namespace

namespace {

// The capability list "feat" of `codes`.
Ref<wb::Data> Features(std::initializer_list<const char*> codes) {
  std::string bytes;
  for (const char* code : codes) bytes += code;
  return wb::MakeData(bytes.data(), bytes.size());
}

constexpr char kSourcePassword[] = "source-secret-91";

// Carrying the source's settings into a new base station whose model was
// seeded with the dual-band fixture and the capabilities of a row.
class ConfigurationCarryOverTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BSConfiguration_Create(&m_context), kMXPStatus_NoError); }
  void TearDown() override { EXPECT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError); }

  void seedTarget(Ref<wb::Data> features) {
    Ref<Dictionary> settings = FixtureSettings();
    ASSERT_TRUE(settings);
    settings->set("feat", features);
    settings->set("syPW", wb::MakeString("target-password"));
    settings->set("syDN", wb::MakeString("new.example"));
    const Ref<Dictionary> record = wb::testing::SimDevice_CopyBrowseRecord("127.0.0.1:9");
    ASSERT_EQ(BSConfiguration_SetTargetBaseAndSettings(m_context, record.get(), settings.get()), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &m_target), kMXPStatus_NoError);
  }
  void setSource(uint32_t mode) {
    wb::testing::SimBrowseRecordFields fields;
    fields.name = "Old Box";
    fields.radioMAC = "02:10:00:00:00:51";
    const Ref<Dictionary> record = wb::testing::SimDevice_CopyBrowseRecord("127.0.0.1:10", fields);
    ASSERT_EQ(BSConfiguration_SetModeSourceBaseAndSettings(m_context, mode, record.get(), nullptr), kMXPStatus_NoError);
  }
  // The source's settings as the source preparation copies them from its
  // model once read.
  static Ref<Dictionary> SourceSettings() {
    Ref<Dictionary> settings = FixtureSettings();
    settings->set("feat", Features({"wiPL", "sbDB", "GstN", "SySt", "pSTA", "IntD", "tACL", "NTP-", "nMBR"}));
    settings->set("syNm", wb::MakeString("Old Box"));
    settings->set("syDN", wb::MakeString("old.example"));
    settings->set("syPW", wb::MakeString(kSourcePassword));
    settings->set("ntSV", wb::MakeString("time.old.example"));
    settings->set("IDNm", wb::MakeString("Old Cloud"));
    EXPECT_EQ(BSUtilities_SetRadioValueForBand(settings->get("WiFi")->asDictionary(), 0, "raNm",
                                               wb::MakeString("Old Net")),
              kMXPStatus_NoError);
    return settings;
  }
  // The dual-band fixture's settings as a model holds them once read.
  static Ref<Dictionary> FixtureSettings() {
    BSRef model = nullptr;
    Ref<Dictionary> settings;
    EXPECT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &model), kMXPStatus_NoError);
    EXPECT_EQ(wb::testing::LoadFixtureIntoModel("basestation_dualband", model->model, true, nullptr), kMXPStatus_NoError);
    EXPECT_EQ(BSCopySupportedSettings(model, &settings), kMXPStatus_NoError);
    BSRelease(model);
    // Every radio of a device reports its 802.11 mode and multicast rate.
    Ref<Dictionary> copy = Mutable(settings.get());
    EXPECT_EQ(BSUtilities_SetRadioValueForBand(copy->get("WiFi")->asDictionary(), 0, "raMd", wb::MakeNumber(3)), kMXPStatus_NoError);
    EXPECT_EQ(BSUtilities_SetRadioValueForBand(copy->get("WiFi")->asDictionary(), 0, "raMu", wb::MakeNumber(2)), kMXPStatus_NoError);
    return copy;
  }
  static Ref<Dictionary> Mutable(const Dictionary* dictionary) {
    if (!dictionary) return nullptr;
    wb::ValuePtr copy = ValueDeepCopy(dictionary, wb::Mutability::MutableContainers);
    return Ref<Dictionary>::retain(copy->asDictionary());
  }
  std::string text(const char* path) {
    wb::ValuePtr value;
    BSCopyPropertyCF(m_target, path, &value);
    return Text(value.get());
  }
  int64_t number(const char* path) {
    int32_t value = -99;
    BSGetPropertyInt(m_target, path, &value);
    return value;
  }
  bool flag(const char* path) {
    bool value = false;
    return BSGetPropertyBool(m_target, path, &value) == kMXPStatus_NoError && value;
  }

  BSConfigurationContextRef m_context = nullptr;
  BSRef m_target = nullptr;
};

// What each extend mode carries over and sets: the source's network and
// password, and the new base station's network and radio modes.
TEST_F(ConfigurationCarryOverTest, ExtendingCarriesTheNetworkAndSetsTheModes) {
  struct Case {
    const char* name;
    uint32_t mode;
    bool pSTA;
    int64_t networkMode;
    bool clientBridge;  // "bsPE"
    bool services;      // "ntSV" and the others that extending over the network carries
  };
  const Case cases[] = {
      {"extend wirelessly", eBSConfigurationSettingsMode_ExtendWirelessly, true, 20, false, true},
      {"extend over Ethernet", eBSConfigurationSettingsMode_ExtendOverEthernet, true, 0, false, true},
      {"join as a client", eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto, true, 1, true, false},
      {"join as a client without pSTA", eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto, false, 1, false, false},
  };
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=trace");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    seedTarget(c.pSTA ? Features({"wiPL", "sbDB", "GstN", "SySt", "DWDS", "pSTA", "dwNC", "NTP-"})
                      : Features({"wiPL", "sbDB", "GstN", "SySt", "DWDS", "dwNC", "NTP-"}));
    setSource(c.mode);
    ASSERT_EQ(_BSConfiguration_UpdateSettingsWithSourceSettings(m_context, SourceSettings().get()), kMXPStatus_NoError);
    EXPECT_EQ(number("WiFi.radios.[*].bsNM"), c.networkMode);
    EXPECT_EQ(number("bsRM"), 3);
    EXPECT_EQ(number("waCV"), 768);
    EXPECT_EQ(flag("WiFi.radios.[*].bsPE"), c.clientBridge);
    if (c.services) { EXPECT_TRUE(flag("bsDA")); }
    EXPECT_EQ(text("syPW"), kSourcePassword);
    EXPECT_EQ(text("ntSV") == "time.old.example", c.services);
    EXPECT_EQ(text("syNm"), "Dual Band");  // the new base keeps its name
    EXPECT_EQ(text("WiFi.radios.[1].raNm"), "Old Net");
  }
  LogUtils_ApplyConfigString(".*:level=notice");
  EXPECT_FALSE(Logged(log, kSourcePassword));
}

// A replacement takes every source setting but the device's name and "syDN",
// keeps the source's password and, with "IntD", its Internet name.
TEST_F(ConfigurationCarryOverTest, ReplacingCarriesEverythingButTheNames) {
  struct Case {
    uint32_t mode;
    bool internetName;  // the new base has "IntD"
  };
  for (const Case c : {Case{eBSConfigurationSettingsMode_Replace, true}, Case{eBSConfigurationSettingsMode_Replace, false},
                       Case{eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable, true}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.internetName);
    const bool internetName = c.internetName;
    TearDown();
    SetUp();
    seedTarget(internetName ? Features({"wiPL", "sbDB", "GstN", "SySt", "pSTA", "NTP-", "IntD"})
                            : Features({"wiPL", "sbDB", "GstN", "SySt", "pSTA", "NTP-"}));
    setSource(c.mode);
    ASSERT_EQ(_BSConfiguration_UpdateSettingsWithSourceSettings(m_context, SourceSettings().get()), kMXPStatus_NoError);
    EXPECT_EQ(text("syPW"), kSourcePassword);
    EXPECT_EQ(text("ntSV"), "time.old.example");
    EXPECT_EQ(text("syNm"), "Dual Band");
    EXPECT_EQ(text("syDN"), "new.example");
    EXPECT_EQ(text("WiFi.radios.[1].raNm"), "Old Net");
    EXPECT_EQ(text("IDNm") == "Old Cloud", internetName);
  }
}

// Carry-over outside the extend and replace modes, or without what it
// needs, changes nothing.
TEST_F(ConfigurationCarryOverTest, CarryOverInAnotherModeChangesNothing) {
  seedTarget(Features({"wiPL", "sbDB", "GstN", "SySt", "pSTA"}));
  Ref<Dictionary> before;
  ASSERT_EQ(BSCopySettingsDictionary(m_target, &before), kMXPStatus_NoError);
  const Ref<Dictionary> source = SourceSettings();
  EXPECT_EQ(_BSConfiguration_UpdateSettingsWithSourceSettings(m_context, source.get()), kMXPStatus_BadArgument);  // no source record
  for (const uint32_t mode : {eBSConfigurationSettingsMode_None, eBSConfigurationSettingsMode_CreateNetwork,
                              eBSConfigurationSettingsMode_JoinNetwork, eBSConfigurationSettingsMode_Restore}) {
    SCOPED_TRACE(mode);
    setSource(mode);
    EXPECT_EQ(_BSConfiguration_UpdateSettingsWithSourceSettings(m_context, source.get()), kMXPStatus_BadArgument);
  }
  EXPECT_EQ(_BSConfiguration_UpdateSettingsWithSourceSettings(m_context, nullptr), kMXPStatus_BadArgument);
  Ref<Dictionary> after;
  ASSERT_EQ(BSCopySettingsDictionary(m_target, &after), kMXPStatus_NoError);
  EXPECT_TRUE(after->equals(*before));
  // A source without its password is refused as well.
  setSource(eBSConfigurationSettingsMode_ExtendOverEthernet);
  source->remove("syPW");
  EXPECT_NE(_BSConfiguration_UpdateSettingsWithSourceSettings(m_context, source.get()), kMXPStatus_NoError);
  EXPECT_EQ(text("syPW"), "target-password");
}

}  // namespace
