// The settings cache of a guess against simulated base stations: what the
// engine reads of a device, where the password comes from, and that a base
// station is read at most once per guess.
#include "engines/autoguess/bs_autoguess_facts.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "device/mxp/mxp_element.h"
#include "device/mxp/mxp_header.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "host/byte_order.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/network_world/network_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::testing::BaseStationSim;
using wb::testing::NetworkWorld;
using wb::testing::SimConfig;

// Throw-away passwords of the simulated devices.
constexpr char kAtticPassword[] = "attic-admin-4k7w";
constexpr char kLoftPassword[] = "loft-admin-9d2e";

const std::vector<std::string> kNeededCodes = {
    "raMA", "laMA", "waMA", "WiFi", "raNA", "raDS", "waCV", "Prof", "dhBg", "dhEn", "syLR", "waIP",
    "laIP", "ntSV", "tACL", "snAF", "seFl", "raSR", "usbF", "PHYS", "syPW", "syFl", "sySt", "syIg"};

// The codes of each get request the device received, in order.
std::vector<std::vector<std::string>> GetRequests(const BaseStationSim& sim) {
  std::vector<std::vector<std::string>> found;
  for (const auto& request : sim.requests()) {
    if (request.command != kMXPCommand_GetProperties) continue;
    std::vector<std::string> codes;
    for (size_t offset = 0; offset + kMXPElementHeaderSize <= request.body.size();
         offset += kMXPElementHeaderSize) {
      codes.emplace_back(request.body.begin() + offset, request.body.begin() + offset + 4);
    }
    found.push_back(codes);
  }
  return found;
}

Ref<Dictionary> Answer(const char* key, wb::ValuePtr value) {
  auto answer = Dictionary::create();
  answer->set(key, std::move(value));
  return answer;
}

class SettingsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    BSSetDefaultProfileName(
        "Default");  // as the application names it at start; a device with profiles needs it
    ASSERT_EQ(BSAutoGuess_Create(&m_guess), kMXPStatus_NoError);
    m_guess->settingsCache = Dictionary::create();
    ASSERT_EQ(m_script.attach(m_guess->assistant), kMXPStatus_NoError);
    m_world.act(m_script);  // keychain questions go to the world's keychain
    ASSERT_EQ(BSAssistant_SetToRunningState(m_guess->assistant), kMXPStatus_NoError);
  }
  void TearDown() override {
    if (m_guess) { EXPECT_EQ(BSAutoGuess_Release(m_guess), kMXPStatus_NoError); }
    m_world.tearDown();
  }

  // A configured base station of product 120 that reports `mac` as its
  // radio MAC address.
  BaseStationSim& addDevice(const char* password, const char* mac, SimConfig config = {}) {
    config.password = password;
    auto sim = std::make_unique<BaseStationSim>(config);
    // With the capabilities behind every setting the engine reads.
    const MXPPropertyCode features[] = {MXPCode("802n"), MXPCode("tACL"), MXPCode("NTP-"),
                                        MXPCode("Prof")};
    Ref<Dictionary> fixture =
        wb::testing::SimFixture_CopyWithFeatures("basestation_wipl", features);
    EXPECT_TRUE(fixture);
    if (fixture) { EXPECT_EQ(sim->loadFixture(*fixture), kMXPStatus_NoError); }
    EXPECT_EQ(sim->setProperty(MXPCode("raMA"), *wb::MakeString(mac)), kMXPStatus_NoError);
    EXPECT_EQ(sim->start(), kMXPStatus_NoError);
    m_sims.push_back(std::move(sim));
    return *m_sims.back();
  }
  // The device's browse record, seen on the wired network; its radio MAC
  // address in the text form given.
  static Ref<Dictionary> record(const BaseStationSim& sim, const char* name, const char* mac) {
    auto txt = Dictionary::create();
    txt->set("syVs", wb::MakeString("7.9.1"));
    txt->set("syWV", wb::MakeNumber(120));
    txt->set("syFl", wb::MakeNumber(0));
    txt->set("raMA", wb::MakeString(mac));
    auto record = Dictionary::create();
    for (const auto& entry : *txt) record->set(entry.key, entry.value);
    record->set("txt", txt);
    record->set("name", wb::MakeString(name));
    auto service = Dictionary::create();
    service->set("domain", wb::MakeString("local."));
    service->set("dnsName", wb::MakeString(sim.address()));
    auto services = wb::Array::create();
    services->append(service);
    record->set("services", services);
    return record;
  }
  static void storePassword(const char* mac, const char* password) {
    std::unique_ptr<KeychainWrapper> item = KeychainWrapper::keychainWrapperWithMACAddress(mac);
    ASSERT_TRUE(item);
    ASSERT_EQ(
        item->addGenericPasswordWithLabelAndDescription(password, "Attic", "base station password"),
        kMXPStatus_NoError);
  }

  // Runs `work` on a worker while the main loop answers its questions.
  MXPStatus onWorker(std::function<MXPStatus()> work) {
    Worker worker(std::move(work));
    for (int step = 0; step < 600 && !worker.done(); ++step) {
      if (SpinMainLoopPollingUntil([&] { return worker.done(); }, std::chrono::milliseconds(50)))
        break;
      m_world.advance(std::chrono::seconds(1));
    }
    EXPECT_TRUE(worker.waitDone());
    return worker.result();
  }
  MXPStatus cached(const Dictionary* browse, bool prompt, Ref<Dictionary>* outSettings) {
    return onWorker([=, this] {
      return _GetCachedSettingsForBaseStation(m_guess, browse, prompt, outSettings);
    });
  }
  size_t asked(eAssistantCallback selector) {
    size_t count = 0;
    for (const auto& question : m_script.questions()) count += question.selector == selector;
    return count;
  }
  const Dictionary* entry(const char* key) {
    const wb::Value* value = m_guess->settingsCache->get(key);
    return value ? value->asDictionary() : nullptr;
  }

  NetworkWorld m_world;
  ScriptedAssistant m_script;
  std::vector<std::unique_ptr<BaseStationSim>> m_sims;
  AutoGuessContextRef m_guess = nullptr;
};

// A configured base station is read for the settings the engine needs, with
// its password from the keychain, once: the cache is keyed by its MAC
// address in lower-case colon form, and a record that names it by its
// second radio's address finds the entry.
TEST_F(SettingsCacheTest, AConfiguredBaseStationIsReadOnceWithItsKeychainPassword) {
  BaseStationSim& attic = addDevice(kAtticPassword, "02:AB:CD:00:00:01");
  storePassword("02:ab:cd:00:00:01", kAtticPassword);
  Ref<Dictionary> browse = record(attic, "Attic", "02:AB:CD:00:00:01");

  Ref<Dictionary> settings;
  ASSERT_EQ(cached(browse.get(), false, &settings), kMXPStatus_NoError);
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->get("WiFi"));
  EXPECT_TRUE(settings->get("feat")) << "the capabilities come with every read";
  const auto reads = GetRequests(attic);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back(), kNeededCodes);
  EXPECT_EQ(asked(eAssistantCallback_GetKeychainPassword), 1u);
  EXPECT_EQ(asked(eAssistantCallback_AskUserForPassword), 0u);
  ASSERT_EQ(m_guess->settingsCache->count(), 1u);
  EXPECT_EQ(entry("02:ab:cd:00:00:01"), settings.get());

  // Other text forms of the address, and the second radio's address, find the entry.
  const int connections = attic.connectionCount();
  Ref<Dictionary> dashed = record(attic, "Attic", "02-ab-cd-00-00-01");
  dashed->set("raMA", wb::MakeString("02-ab-cd-00-00-01"));
  Ref<Dictionary> second = record(attic, "Attic", "02:10:00:00:00:99");
  second->set("raMA", wb::MakeString("02:10:00:00:00:99"));
  second->set("raM2", wb::MakeString("02:AB:CD:00:00:01"));
  for (const Dictionary* again : {browse.get(), dashed.get(), second.get()}) {
    Ref<Dictionary> found;
    EXPECT_EQ(cached(again, true, &found), kMXPStatus_NoError);
    EXPECT_EQ(found.get(), settings.get());
  }
  EXPECT_EQ(attic.connectionCount(), connections);
  EXPECT_EQ(m_guess->settingsCache->count(), 1u);
}

// Without a stored password the user is asked when the prompt is allowed.
TEST_F(SettingsCacheTest, WithoutAStoredPasswordTheUserIsAsked) {
  BaseStationSim& loft = addDevice(kLoftPassword, "02:ab:cd:00:00:02");
  m_script.script(eAssistantCallback_AskUserForPassword,
                  ScriptedAssistant::Reply(
                      0, Answer(kBSAssistantCallback_String, wb::MakeString(kLoftPassword))));
  Ref<Dictionary> settings;
  ASSERT_EQ(cached(record(loft, "Loft", "02:ab:cd:00:00:02").get(), true, &settings),
            kMXPStatus_NoError);
  EXPECT_TRUE(entry("02:ab:cd:00:00:02"));
  EXPECT_EQ(asked(eAssistantCallback_GetKeychainPassword), 1u);
  ASSERT_EQ(asked(eAssistantCallback_AskUserForPassword), 1u);
  for (const auto& question : m_script.questions()) {
    if (question.selector != eAssistantCallback_AskUserForPassword) continue;
    const wb::Value* name = question.params->get(kBSAssistantCallback_KeychainDeviceName);
    EXPECT_EQ(name && name->asString() ? name->asString()->str() : "", "Loft");
  }
}

// A base station whose password is neither stored nor typed, or whose
// stored password is wrong, is cached empty and never read again in the guess.
TEST_F(SettingsCacheTest, AnUnreadableBaseStationIsCachedEmptyAndNotReadAgain) {
  BaseStationSim& attic = addDevice(kAtticPassword, "02:ab:cd:00:00:01");
  BaseStationSim& loft = addDevice(kLoftPassword, "02:ab:cd:00:00:02");
  storePassword("02:ab:cd:00:00:02", "a-stale-password");
  Ref<Dictionary> atticRecord = record(attic, "Attic", "02:ab:cd:00:00:01");
  Ref<Dictionary> loftRecord = record(loft, "Loft", "02:ab:cd:00:00:02");

  Ref<Dictionary> settings;
  EXPECT_EQ(cached(atticRecord.get(), false, &settings), kMXPStatus_NotFound);
  EXPECT_EQ(attic.connectionCount(), 0);
  EXPECT_EQ(cached(loftRecord.get(), false, &settings), kMXPStatus_NotFound);
  EXPECT_GT(loft.connectionCount(), 0);
  for (const char* key : {"02:ab:cd:00:00:01", "02:ab:cd:00:00:02"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(entry(key));
    EXPECT_TRUE(entry(key)->empty());
  }

  const int loftConnections = loft.connectionCount();
  const size_t questions = m_script.questionCount();
  for (const Dictionary* again : {atticRecord.get(), loftRecord.get()}) {
    EXPECT_EQ(cached(again, true, &settings), kMXPStatus_NotFound);
  }
  EXPECT_EQ(attic.connectionCount(), 0);
  EXPECT_EQ(loft.connectionCount(), loftConnections);
  EXPECT_EQ(m_script.questionCount(), questions)
      << "neither the keychain nor the user is asked again";
  EXPECT_FALSE(settings);
}

// A device that knows no secure login refuses the read with -6768: the
// security flag is set and the settings count as unreadable.
TEST_F(SettingsCacheTest, TheSecureLoginErrorSetsTheSecurityFlag) {
  SimConfig config;
  config.loginRefusal = -7;
  BaseStationSim& old = addDevice(kAtticPassword, "02:ab:cd:00:00:03", config);
  storePassword("02:ab:cd:00:00:03", kAtticPassword);
  Ref<Dictionary> browse = record(old, "Old", "02:ab:cd:00:00:03");
  bool securityError = false;
  Ref<Dictionary> settings;
  EXPECT_EQ(onWorker([&] {
              return _CopyAllNeededSettingsFromBaseStation(m_guess, browse.get(), false,
                                                           &securityError, &settings);
            }),
            kMXPStatus_NotFound);
  EXPECT_TRUE(securityError);
  EXPECT_FALSE(settings);
  bool reported = false;
  onWorker([&] {
    reported = _IsSecurityErrorWithBase(m_guess, browse.get());
    return kMXPStatus_NoError;
  });
  EXPECT_TRUE(reported);
  EXPECT_EQ(cached(browse.get(), false, &settings), kMXPStatus_NotFound);
  ASSERT_TRUE(entry("02:ab:cd:00:00:03"));
  EXPECT_TRUE(entry("02:ab:cd:00:00:03")->empty());

  // A wrong password is no security error.
  BaseStationSim& loft = addDevice(kLoftPassword, "02:ab:cd:00:00:02");
  storePassword("02:ab:cd:00:00:02", "a-stale-password");
  Ref<Dictionary> loftRecord = record(loft, "Loft", "02:ab:cd:00:00:02");
  onWorker([&] {
    reported = _IsSecurityErrorWithBase(m_guess, loftRecord.get());
    return kMXPStatus_NoError;
  });
  EXPECT_FALSE(reported);
}

// An unconfigured base station is read whole with the default password,
// without asking the keychain; a record with "connectionTypes" is never read.
TEST_F(SettingsCacheTest, UnconfiguredAndRemoteRecords) {
  BaseStationSim& fresh = addDevice(MXPDefaultDevicePassword().c_str(), "02:ab:cd:00:00:04");
  Ref<Dictionary> browse = record(fresh, "New", "02:ab:cd:00:00:04");
  browse->get("txt")->asDictionary()->set("syFl", wb::MakeNumber(kBSAutoGuessTXTFlag_Unconfigured));
  Ref<Dictionary> settings;
  ASSERT_EQ(cached(browse.get(), false, &settings), kMXPStatus_NoError);
  EXPECT_TRUE(settings->get("syNm")) << "every setting is read";
  EXPECT_EQ(asked(eAssistantCallback_GetKeychainPassword), 0u);

  Ref<Dictionary> remote = record(fresh, "Remote", "02:ab:cd:00:00:05");
  remote->set("connectionTypes", wb::Array::create());
  const int connections = fresh.connectionCount();
  EXPECT_EQ(cached(remote.get(), false, &settings), kMXPStatus_NotFound);
  EXPECT_EQ(fresh.connectionCount(), connections);

  // A list fills the cache, passing over what cannot be read.
  auto list = wb::Array::create();
  list->append(remote);
  list->append(browse);
  EXPECT_EQ(onWorker([&] { return _CacheNeededSettingsForBaseStationList(m_guess, list.get()); }),
            kMXPStatus_NoError);
  list->append(wb::MakeString("no record"));
  EXPECT_EQ(onWorker([&] { return _CacheNeededSettingsForBaseStationList(m_guess, list.get()); }),
            kMXPStatus_NoMemory);
}

}  // namespace
