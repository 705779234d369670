/*
 * Checks how AssistantCallbackController answers the engine's questions about change logs and
 * stored passwords, and how its class operations store, look up and remove them, against a fake
 * keychain. Questions are put through the fixture's ask(), and answerOf() gives the status they
 * were answered with; results are read from the question's own parameters. Synchronous operations
 * run through OnWorker because they refuse the main thread. Asynchronous ones need the main loop
 * to be spun, since their results are posted to it. Several tests end by checking that the
 * keychain was not called on the main thread.
 */
#include "setup/controllers/assistant_callback_controller.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "core/platform/config_change_logs.h"
#include "core/wifi/wifi_shim.h"
#include "device/discovery/bs_utilities.h"
#include "host/syslog/system_log.h"
#include "setup/controllers/assistant_callback_test_support.h"

#include <thread>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::KeychainFake;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::String;
using Ask = ScriptedUser::Ask;

// Throw-away passwords; no log line may show one.
constexpr char kBasePassword[] = "base-pw-5r8t";
// Differs from kBasePassword so that a test can tell which of two accounts supplied the answer.
constexpr char kOtherBasePassword[] = "base-pw-2w6n";
constexpr char kNetworkPassword[] = "net-pw-9c4h";

Ref<Array> Strings(std::initializer_list<const char*> texts) {
  auto list = Array::create();
  for (const char* text : texts) list->append(MakeString(text));
  return list;
}

// A browse record with the given addresses ("waMA", "raMA", ...).
Ref<Dictionary> BrowseRecord(std::initializer_list<std::pair<const char*, const char*>> addresses) {
  // With no addresses given the record still has its name but no keychain account, which is the
  // case where collecting accounts fails with kMXPStatus_NotFound.
  auto record = Dictionary::create();
  record->set("name", MakeString("Office Box"));
  for (const auto& [key, address] : addresses) record->set(key, MakeString(address));
  return record;
}

// Blocking keychain work runs off the main thread.
template <class Work>
auto OnWorker(Work work) {
  // Joining before the return makes it safe for `work` to capture the caller's locals by reference
  // and for `result` to be read without a lock. The result type must be default-constructible. The
  // main loop does not run during the wait, so `work` must not depend on it.
  decltype(work()) result{};
  std::thread([&] { result = work(); }).join();
  return result;
}

std::string Stored(const char* macAddress) {
  return OnWorker([macAddress] {
    std::optional<wb::KeychainSecret> secret = KeychainWrapper::keychainPasswordForMACAddress(macAddress);
    return secret ? std::string(secret->text()) : std::string("<none>");
  });
}

// A device whose change log the program writes.
class LoggedDevice final : public ConfigChangeLogDevice {
 public:
  LoggedDevice(const char* name, const char* macAddress) : m_name(name), m_macAddress(macAddress) {}
  // Only the name and one address are known; any other code is answered with kMXPStatus_Absent, as
  // by a device that lacks the property.
  MXPStatus copyPropertyByCode(uint32_t code, wb::ValuePtr* outValue) const override {
    if (code == MXPCode("syNm")) *outValue = MakeString(m_name);
    else if (code == MXPCode("raMA")) *outValue = MakeString(m_macAddress);
    else return kMXPStatus_Absent;
    return kMXPStatus_NoError;
  }
  MXPStatus appendConfigChangeLog(Dictionary* log) const override {
    // An empty list is enough, because the test looks only at which devices have a log.
    log->set("entries", Array::create());
    return kMXPStatus_NoError;
  }

 private:
  std::string m_name, m_macAddress;
};

TEST_F(AssistantCallbackTest, ConfigurationChangeLogs) {
  // Asked before any log is written, so it covers the empty store; moving it below the writes
  // would change its answer.
  AskedQuestion& none = ask(eAssistantCallback_ConfigChangeLogs);
  EXPECT_EQ(answerOf(none), kMXPStatus_NotFound);
  const LoggedDevice office("Office", "00:1A:2B:3C:4D:5E"), lab("Lab", "00:1A:2B:3C:4D:60");
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&office), 0);
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&lab), 0);
  struct Row {
    const char* name;
    const char* macAddress;  // null: none in the question
    MXPStatus status;
    std::vector<std::string> devices;
  } rows[] = {{"every log", nullptr, kMXPStatus_NoError, {"Office", "Lab"}},
              {"one device's log, by an address in lower case", "00:1a:2b:3c:4d:60", kMXPStatus_NoError, {"Lab"}},
              {"a device without a log", "00:1a:2b:3c:4d:99", kMXPStatus_NotFound, {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto params = Params({{kBSAssistantCallback_StringList, Strings({"syNm"})}});
    // Without this parameter the question covers every device. With "00:1a:2b:3c:4d:60" it must
    // find the log written for "00:1A:2B:3C:4D:60", so the comparison has to ignore case.
    if (row.macAddress) params->set(kBSAssistantCallback_String, MakeString(row.macAddress));
    AskedQuestion& asked = ask(eAssistantCallback_ConfigChangeLogs, params);
    EXPECT_EQ(answerOf(asked), row.status);
    const wb::Value* logs = asked.params()->get(kBSAssistantCallback_ConfigChangeLogs);
    std::multiset<std::string> devices;
    // A question answered without logs has no array; the empty span then stands in, and the row
    // expects an empty set.
    for (const wb::ValuePtr& log : logs && logs->asArray() ? logs->asArray()->items() : std::span<const wb::ValuePtr>())
      devices.insert(TextOf(log->asDictionary(), "device"));
    // Multisets leave the order of the logs open but would still show a log returned twice.
    EXPECT_EQ(devices, std::multiset<std::string>(row.devices.begin(), row.devices.end()));
  }
}

// Look-ups run off the main thread and are answered on it; the first
// account with a password wins.
TEST_F(AssistantCallbackTest, StoredPasswordLookUps) {
  // Only the second address of the first row gets a password, so that row passes only if the
  // look-up goes on past an account without one.
  ASSERT_EQ(OnWorker([] {
              return AssistantCallbackController::updateKeychainBasePasswordForMACAddressWithBaseName(
                  MakeString(kBasePassword).get(), MakeString("02:10:00:00:00:02").get(), MakeString("Box").get());
            }),
            0);
  ASSERT_EQ(WiFiShim_KeychainPasswordSet(MakeString("Home").get(), MakeString(kNetworkPassword).get()), 0);
  // Taken after the set-up, which calls the Wi-Fi shim directly on this thread, so the comparison
  // at the end measures only what follows.
  const int mainCallsBefore = m_keychain.mainThreadCalls();
  // Builds the scan record a network look-up starts from; the network's name is all these rows
  // need.
  auto scanRecord = [](const char* name) {
    auto record = Dictionary::create();
    record->set("SSID_STR", MakeString(name));
    return record;
  };
  struct Row {
    const char* name;
    const char* type;
    Ref<Array> accounts;
    Ref<Dictionary> scanRecord;
    MXPStatus status;
    const char* password;
  } rows[] = {
      {"the second account holds it", kBSAssistant_KeychainBaseStationType,
       Strings({"02:10:00:00:00:01", "02:10:00:00:00:02"}), nullptr, 0, kBasePassword},
      {"no account holds one", kBSAssistant_KeychainBaseStationType, Strings({"02:10:00:00:00:07"}), nullptr,
       kMXPStatus_NotFound, nullptr},
      {"no accounts given", kBSAssistant_KeychainBaseStationType, nullptr, nullptr, kMXPStatus_NotFound, nullptr},
      {"a network's password", kBSAssistant_KeychainNetworkType, nullptr, scanRecord("Home"), 0, kNetworkPassword},
      {"a network without one", kBSAssistant_KeychainNetworkType, nullptr, scanRecord("Cafe"), kMXPStatus_NotFound,
       nullptr},
      {"no service type", nullptr, Strings({"02:10:00:00:00:02"}), nullptr, kMXPStatus_NotFound, nullptr},
  };
  // Null fields leave their parameter out. "no accounts given" and "no account holds one" both end
  // in kMXPStatus_NotFound but by different ways: the first fails while the parameters are read,
  // the second after a worker has searched.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto params = Dictionary::create();
    if (row.type) params->set(kBSAssistantCallback_KeychainServiceType, MakeString(row.type));
    if (row.accounts) params->set(kBSAssistantCallback_KeychainAccounts, row.accounts);
    if (row.scanRecord) params->set(kBSAssistantCallback_ScanInfo, row.scanRecord);
    AskedQuestion& asked = ask(eAssistantCallback_GetKeychainPassword, params);
    EXPECT_EQ(answerOf(asked), row.status);
    // A failed look-up must also leave the password parameter unset, not merely return a failing
    // status.
    EXPECT_EQ(TextOf(asked.params().get(), kBSAssistantCallback_String), row.password ? row.password : "<none>");
  }
  // Both accounts hold one: the first wins.
  ASSERT_EQ(OnWorker([] {
              return AssistantCallbackController::updateKeychainBasePasswordForMACAddressWithBaseName(
                  MakeString(kOtherBasePassword).get(), MakeString("02:10:00:00:00:01").get(), MakeString("Box").get());
            }),
            0);
  // The same two accounts as in the first row. That row gave the second account's password; now
  // that the first holds one too, the first account's must come back.
  AskedQuestion& both = ask(eAssistantCallback_GetKeychainPassword,
                            Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainBaseStationType)},
                                    {kBSAssistantCallback_KeychainAccounts, Strings({"02:10:00:00:00:01", "02:10:00:00:00:02"})}}));
  EXPECT_EQ(answerOf(both), 0);
  EXPECT_EQ(TextOf(both.params().get(), kBSAssistantCallback_String), kOtherBasePassword);
  EXPECT_EQ(m_keychain.mainThreadCalls(), mainCallsBefore);
  EXPECT_FALSE(m_controller->pendingQuestion());  // look-ups never take the slot
}

// Each row is one store question. Bad parameters are answered before any work is queued, while the
// refused store fails on the worker and comes back through the completion.
TEST_F(AssistantCallbackTest, StoringPasswords) {
  struct Row {
    const char* name;
    const char* type;
    const char* account;
    const char* deviceName;
    KeychainFake::Call failing;  // with kKeychainStatus_Internal; Search: none fails
    MXPStatus status;
  } rows[] = {
      {"an upper-case MAC account", kBSAssistant_KeychainBaseStationType, "02:10:00:00:0A:BC", "Box",
       KeychainFake::Call::Search, 0},
      {"an account that is no MAC address", kBSAssistant_KeychainBaseStationType, "Office", "Box",
       KeychainFake::Call::Search, kMXPStatus_BadArgument},
      {"a base station without its name", kBSAssistant_KeychainBaseStationType, "02:10:00:00:0A:BD", nullptr,
       KeychainFake::Call::Search, kMXPStatus_NotFound},
      {"a keychain that refuses the store", kBSAssistant_KeychainBaseStationType, "02:10:00:00:0A:BE", "Box",
       KeychainFake::Call::Add, wb::kKeychainStatus_Internal},
      {"an unknown service type", "keychainDiskType", "Disk", "Box", KeychainFake::Call::Search,
       kMXPStatus_BadArgument},
      {"a network's password", kBSAssistant_KeychainNetworkType, "Home", nullptr, KeychainFake::Call::Search, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The failure is armed just before the question that should meet it. Search serves as the mark
    // for "nothing fails", so it must not be armed here.
    if (row.failing != KeychainFake::Call::Search) m_world.keychain().failNext(row.failing, wb::kKeychainStatus_Internal);
    auto params = Params({{kBSAssistantCallback_KeychainServiceType, MakeString(row.type)},
                          {kBSAssistantCallback_KeychainAccount, MakeString(row.account)},
                          {kBSAssistantCallback_String, MakeString(kBasePassword)}});
    // Left out for the base station without a name, which must then fail with kMXPStatus_NotFound,
    // and for the network, which does not need it.
    if (row.deviceName) params->set(kBSAssistantCallback_KeychainDeviceName, MakeString(row.deviceName));
    AskedQuestion& asked = ask(eAssistantCallback_SetKeychainPassword, params);
    EXPECT_EQ(answerOf(asked), row.status);
  }
  std::vector<std::string> accounts;
  for (const KeychainFake::Item& item : m_world.keychain().copyItems()) accounts.push_back(*item.attributes.account);
  // One account remains from six rows: "02:10:00:00:0A:BC", stored in lower case. The four failing
  // rows must leave nothing behind, and the network's password is not among these items.
  EXPECT_EQ(accounts, std::vector<std::string>{"02:10:00:00:0a:bc"});
  // The device name from the question becomes the label of the keychain item.
  EXPECT_EQ(m_world.keychain().copyItems()[0].attributes.label, "Box");
  Ref<String> network;
  auto home = Dictionary::create();
  home->set("SSID_STR", MakeString("Home"));
  // The network's password is read back by name through the Wi-Fi shim, since the item list above
  // does not show it.
  ASSERT_EQ(WiFiShim_KeychainPasswordCopy(home.get(), &network), 0);
  EXPECT_EQ(network->str(), kBasePassword);
  EXPECT_EQ(m_keychain.mainThreadCalls(), 0);
}

// At the chattiest level the passwords of questions 13 to 15 and of the
// user's answer stay out of the log.
TEST_F(AssistantCallbackTest, PasswordsStayOutOfTheLog) {
  // Capturing starts before the level is raised and the questions are asked, so their lines are
  // all within reach of the search below.
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=all");
  // Scripted before the question is asked, so that the reply is ready when the delegate is called.
  m_user.script(Ask::Password, ScriptedUser::Reply(0, kNetworkPassword, kAssistantCallbackRemember_Yes));
  AskedQuestion& typed = ask(eAssistantCallback_AskUserForPassword,
                             Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainNetworkType)},
                                     {kBSAssistantCallback_KeychainDeviceName, MakeString("Home")}}));
  EXPECT_EQ(answerOf(typed), 0);
  // Stores under the address that the next question looks up, so the same password travels into
  // the keychain and back out while everything is logged.
  AskedQuestion& store = ask(eAssistantCallback_SetKeychainPassword,
                             Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainBaseStationType)},
                                     {kBSAssistantCallback_KeychainAccount, MakeString("02:10:00:00:00:05")},
                                     {kBSAssistantCallback_KeychainDeviceName, MakeString("Box")},
                                     {kBSAssistantCallback_String, MakeString(kBasePassword)}}));
  EXPECT_EQ(answerOf(store), 0);
  AskedQuestion& lookUp = ask(eAssistantCallback_GetKeychainPassword,
                              Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainBaseStationType)},
                                      {kBSAssistantCallback_KeychainAccounts, Strings({"02:10:00:00:00:05"})}}));
  EXPECT_EQ(answerOf(lookUp), 0);
  // Shows that the password really passed through the question; otherwise its absence from the log
  // would prove little.
  EXPECT_EQ(TextOf(lookUp.params().get(), kBSAssistantCallback_String), kBasePassword);
  // Turned down again so that later tests do not run at the chattiest level.
  LogUtils_ApplyConfigString(".*:level=notice");
  const std::vector<std::string> lines = log.texts();
  // Guards against an empty success: if the parameters of question 15 were not logged at all, the
  // search below would pass without having checked anything.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("inSelector: 15 params:") != std::string::npos; }));
  for (const std::string& line : lines) {
    // Every captured line is searched for both passwords, and an offending line is printed with
    // the failure.
    for (const char* secret : {kNetworkPassword, kBasePassword}) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

// --- Class operations ---

class KeychainReceiver final : public AssistantCallbackKeychainResponse {
 public:
  // With false the receiver declines the operation, so a finished look-up must be dropped instead
  // of delivered.
  explicit KeychainReceiver(bool implemented) : m_implemented(implemented) {}
  bool implementsKeychainPassword() const override {
    // Counted apart from `answers`, so a test can see that a look-up came as far as this check
    // even when nothing is delivered.
    ++asked;
    return m_implemented;
  }
  void assistantCallbackKeychainPasswordForBaseStation(const wb::KeychainSecret* password,
                                                       const Dictionary* record) override {
    ++answers;
    onMainThread = MainLoop_IsMainThread();
    // Copied into a string because the pointer is valid only during the call.
    this->password = password ? std::string(password->text()) : "<none>";
    name = TextOf(record, "name");
  }
  mutable int asked = 0;  // main thread
  int answers = 0;
  bool onMainThread = false;
  std::string password, name;

 private:
  bool m_implemented;
};

TEST_F(AssistantCallbackTest, TheDelegateLookUpAnswersOnTheMainThread) {
  ASSERT_EQ(OnWorker([] {
              return AssistantCallbackController::updateKeychainBasePasswordForMACAddressWithBaseName(
                  MakeString(kBasePassword).get(), MakeString("02:10:00:00:00:03").get(), MakeString("Box").get());
            }),
            0);
  // Only the second address has a password, so the look-up must try more than one of the record's
  // addresses.
  const Ref<Dictionary> record = BrowseRecord({{"waMA", "02:10:00:00:00:09"}, {"raMA", "02:10:00:00:00:03"}});
  auto receiver = std::make_shared<KeychainReceiver>(true);
  AssistantCallbackController::keychainPasswordForBaseStationDelegate(record.get(), receiver);
  // The answer is posted to the main loop, which is this thread's own; without spinning it would
  // never arrive.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return receiver->answers == 1; }));
  EXPECT_TRUE(receiver->onMainThread);
  EXPECT_EQ(receiver->password, kBasePassword);
  EXPECT_EQ(receiver->name, "Office Box");

  auto unknown = std::make_shared<KeychainReceiver>(true);
  AssistantCallbackController::keychainPasswordForBaseStationDelegate(BrowseRecord({{"raMA", "02:10:00:00:00:04"}}).get(),
                                                                      unknown);
  // Finding nothing is still an answer: the receiver is called once, with a null password.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return unknown->answers == 1; }));
  EXPECT_EQ(unknown->password, "<none>");

  // Nothing without a record, keys, a living delegate or the operation.
  auto silent = std::make_shared<KeychainReceiver>(false);
  // The first three calls return before any work is queued. The fourth runs the whole look-up and
  // stops only at implementsKeychainPassword().
  AssistantCallbackController::keychainPasswordForBaseStationDelegate(nullptr, receiver);
  AssistantCallbackController::keychainPasswordForBaseStationDelegate(BrowseRecord({}).get(), receiver);
  AssistantCallbackController::keychainPasswordForBaseStationDelegate(record.get(), std::weak_ptr<KeychainReceiver>());
  AssistantCallbackController::keychainPasswordForBaseStationDelegate(record.get(), silent);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return silent->asked == 1; }));
  // Runs whatever is still posted, so an answer delivered by mistake would show in the counts
  // below.
  DrainMainLoop();
  // Still 1, from the first look-up: neither the call without a record nor the one without
  // addresses reached the receiver.
  EXPECT_EQ(receiver->asked, 1);
  EXPECT_EQ(receiver->answers, 1);
  EXPECT_EQ(silent->answers, 0);
  EXPECT_EQ(AssistantCallbackController::keychainPasswordForBaseStation(record.get()), std::nullopt);  // main thread
  // Only the size comes back from the worker; it is enough to show that a password was found where
  // the main-thread call gave none.
  EXPECT_EQ(OnWorker([&] { return AssistantCallbackController::keychainPasswordForBaseStation(record.get())->size(); }),
            std::string(kBasePassword).size());
}

// Stores and removals report the keychain's own status, from a worker and
// through the completion on the main thread; their argument checks answer at once.
TEST_F(AssistantCallbackTest, StoresAndRemovalsReportTheKeychainsStatus) {
  const Ref<String> password = MakeString(kBasePassword);
  // In upper case on purpose: the checks below read it back as "02:10:00:00:00:0b", the normalized
  // account.
  const Ref<String> address = MakeString("02:10:00:00:00:0B");
  const Ref<String> name = MakeString("Box");
  using Controller = AssistantCallbackController;
  // The calls run on the main thread while this array is built, and the loop below compares the
  // statuses they returned at once. The synchronous call without a password gives
  // kMXPStatus_BadArgument and not kMXPStatus_OnMainThread, because arguments are checked first.
  struct Check {
    const char* name;
    MXPStatus immediate;
  } checks[] = {
      {"no password", Controller::updateKeychainBasePasswordForMACAddressWithBaseName(nullptr, address.get(), name.get())},
      {"empty address", Controller::updateKeychainBasePasswordForMACAddressWithBaseNameAsync(
                            password.get(), MakeString("").get(), name.get(), nullptr)},
      {"no name", Controller::updateKeychainBasePasswordForMACAddressWithBaseNameAsync(password.get(), address.get(),
                                                                                      nullptr, nullptr)},
      {"the placeholder of a device opened by address",
       Controller::updateKeychainBasePasswordForMACAddressWithBaseNameAsync(
           password.get(), MakeString(kBSUtilities_PlaceholderMACAddress).get(), name.get(), nullptr)},
      {"no network name", Controller::updateKeychainNetworkPasswordForNetworkNamedAsync(password.get(), nullptr, nullptr)},
      {"no record", Controller::removeKeychainPasswordForBaseStationAsync(nullptr, nullptr)},
  };
  for (const Check& check : checks) EXPECT_EQ(check.immediate, kMXPStatus_BadArgument) << check.name;
  // The synchronous removal also looks for accounts before it checks the thread, hence
  // kMXPStatus_NotFound here.
  EXPECT_EQ(Controller::removeKeychainPasswordForBaseStation(BrowseRecord({}).get()), kMXPStatus_NotFound);
  // With valid arguments only the thread is left to object to.
  EXPECT_EQ(Controller::updateKeychainBasePasswordForMACAddressWithBaseName(password.get(), address.get(), name.get()),
            kMXPStatus_OnMainThread);

  // Asynchronous forms: the completion hears the keychain's status on the main thread.
  auto completed = [](MXPStatus* out, bool* onMain) {
    // Keeps plain pointers to the test's locals, so each completion must have run before the test
    // returns; the spins below wait for that.
    return [out, onMain](MXPStatus status) {
      *out = status;
      *onMain = MainLoop_IsMainThread();
    };
  };
  // 1 marks "no completion yet", as success is 0 and the failures expected here are other values.
  // It has to be set again before each call, or the next spin would end at once on the old status.
  MXPStatus status = 1;
  bool onMain = false;
  m_world.keychain().failNext(KeychainFake::Call::Add, wb::kKeychainStatus_Internal);
  // Returns 0 although the store is going to fail: the return value covers the queueing, and the
  // keychain's status comes only through the completion.
  ASSERT_EQ(Controller::updateKeychainBasePasswordForMACAddressWithBaseNameAsync(password.get(), address.get(),
                                                                                name.get(), completed(&status, &onMain)),
            0);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return status != 1; }));
  EXPECT_EQ(status, wb::kKeychainStatus_Internal);
  EXPECT_TRUE(onMain);
  status = 1;
  // The same call once more. The armed failure was used up by the first, so this one must store
  // the password.
  ASSERT_EQ(Controller::updateKeychainBasePasswordForMACAddressWithBaseNameAsync(password.get(), address.get(),
                                                                                name.get(), completed(&status, &onMain)),
            0);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return status != 1; }));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Stored("02:10:00:00:00:0b"), kBasePassword);

  // The first address holds no password, so the armed deletion failure meets the second one, whose
  // password must still be there afterwards.
  const Ref<Dictionary> record = BrowseRecord({{"waMA", "02:10:00:00:00:0A"}, {"raMA", "02:10:00:00:00:0B"}});
  m_world.keychain().failNext(KeychainFake::Call::Delete, wb::kKeychainStatus_Internal);
  status = 1;
  ASSERT_EQ(Controller::removeKeychainPasswordForBaseStationAsync(record.get(), completed(&status, &onMain)), 0);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return status != 1; }));
  EXPECT_EQ(status, wb::kKeychainStatus_Internal);
  EXPECT_EQ(Stored("02:10:00:00:00:0b"), kBasePassword);

  // Synchronous forms on a worker, as the setup controller's keychain queue runs them.
  m_world.keychain().failNext(KeychainFake::Call::Search, wb::kKeychainStatus_Internal);
  EXPECT_EQ(OnWorker([&] { return Controller::removeKeychainPasswordForBaseStation(record.get()); }),
            wb::kKeychainStatus_Internal);
  // Succeeds although one of the two addresses has no password: an account with nothing to remove
  // is no failure.
  EXPECT_EQ(OnWorker([&] { return Controller::removeKeychainPasswordForBaseStation(record.get()); }), 0);
  EXPECT_EQ(Stored("02:10:00:00:00:0b"), "<none>");
  EXPECT_EQ(OnWorker([&] {
              return Controller::updateKeychainNetworkPasswordForNetworkNamed(password.get(), MakeString("Lab").get());
            }),
            0);
  // A null password deletes the entry stored just above, which the copy below confirms with
  // kMXPStatus_NotFound.
  EXPECT_EQ(OnWorker([&] { return Controller::updateKeychainNetworkPasswordForNetworkNamed(nullptr, MakeString("Lab").get()); }),
            0);
  auto lab = Dictionary::create();
  lab->set("SSID_STR", MakeString("Lab"));
  Ref<String> left;
  EXPECT_EQ(WiFiShim_KeychainPasswordCopy(lab.get(), &left), kMXPStatus_NotFound);
  // Holds despite the calls made on the main thread above, as those were refused or queued before
  // they touched the keychain.
  EXPECT_EQ(m_keychain.mainThreadCalls(), 0);
}

// Background look-ups that finish after the controller is gone touch nothing
// of it; the engine's cancel wakes the workers.
TEST_F(AssistantCallbackTest, LookUpsFinishingAfterTheReleaseReachNobody) {
  // Four stores and four look-ups, taking turns. One parameter set serves both kinds, since each
  // handler reads only the keys it needs.
  for (int i = 0; i < 8; ++i) {
    ask(i % 2 ? eAssistantCallback_GetKeychainPassword : eAssistantCallback_SetKeychainPassword,
        Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainBaseStationType)},
                {kBSAssistantCallback_KeychainAccounts, Strings({"02:10:00:00:00:0C", "02:10:00:00:00:0D"})},
                {kBSAssistantCallback_KeychainAccount, MakeString("02:10:00:00:00:0C")},
                {kBSAssistantCallback_KeychainDeviceName, MakeString("Box")},
                {kBSAssistantCallback_String, MakeString(kBasePassword)}}));
  }
  // Waits until a worker has reached the keychain, so the release below falls while questions are
  // being worked on. The count changes on the workers, so the condition has to be polled.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_keychain.calls() > 0; }));
  // The order matters: first the engine forgets the callbacks, so no further question reaches the
  // controller, then the controller goes, and last the cancel wakes the workers that still wait
  // for an answer.
  BSAssistant_ForgetCallbacks(m_context);
  m_controller.reset();
  BSAssistant_Cancel(m_context);
  // Would time out or hang if a worker depended on an answer from the released controller.
  for (auto& asked : m_asked) ASSERT_TRUE(asked->worker->waitDone());
  // Runs the answers still posted; each finds its weak pointer expired and returns without
  // touching the question.
  DrainMainLoop();
}

}  // namespace
