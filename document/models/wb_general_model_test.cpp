/*
 * Exercises WBGeneralModel against a fake setup controller. A test typically puts values in by
 * setting code, calls loadData, edits or saves, then checks the properties, the fake's write log
 * or its stored values. GeneralFixture supplies a configured station, while FakeDeviceHandle
 * decides which optional features the device reports. Tests that hand out a device handle take it
 * back before they end, and the log levels one test raises are lowered again.
 */
#include "document/models/wb_general_model.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/model_values.h"
#include "document/records/wb_flnk_user_info.h"
#include "host/syslog/system_log.h"
#include "testing/document_setup/fake_device_handle.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fetches the expected text from the same string table as the model, so the tests do not depend on
// its wording.
QString Settings(const char* key) {
  const wb::Ref<wb::String> text = LocString_FromTable(key, kStringTable_WaveboxSettings);
  return QString::fromStdString(text->str());
}

// Builds one user as the device lists it. A null pointer or missing status leaves the key out
// altogether, which differs from storing an empty value.
wb::Ref<wb::Dictionary> User(const char* name, const char* password, wb::ValuePtr bag = nullptr,
                             std::optional<int> status = std::nullopt) {
  auto user = wb::Dictionary::create();
  if (name) user->set("vantoID", wb::MakeString(name));
  if (password) user->set("password", wb::MakeString(password));
  if (bag) user->set("ncBag", bag);
  if (status) user->set("status", wb::MakeNumber(*status));
  return user;
}

// Builds the "stat" value. The data goes in as a byte array, not as text, so that loading takes
// the byte-by-byte conversion; a null identifier leaves "anonUUID" out.
wb::Ref<wb::Dictionary> Stats(std::vector<std::pair<const char*, QByteArray>> entries, const char* identifier) {
  auto list = wb::Array::create();
  for (const auto& [title, data] : entries) {
    auto entry = wb::Dictionary::create();
    entry->set("title", wb::MakeString(title));
    entry->set("data", ModelValue_FromVariant(data));
    list->append(entry);
  }
  auto stats = wb::Dictionary::create();
  stats->set("entries", list);
  if (identifier) stats->set("anonUUID", wb::MakeString(identifier));
  return stats;
}

// A model joined to a fake controller with a name, a password, the WAN switch and a configuration
// stamp. It does not load, so a test can change device values first or set properties directly.
struct GeneralFixture {
  GeneralFixture() : fake(FakeSetupController::create()) {
    // The codes are multi-character literals, whose value is up to the compiler; the tests rely on
    // it being the value MXPCode gives for the same four letters.
    fake->setValueForCode('syNm', wb::MakeString("Office"));
    fake->setValueForCode('syPW', wb::MakeString("device-pw"));
    fake->setValueForCode('bsWC', wb::MakeBoolean(true));
    fake->setValueForCode('ctim', wb::MakeNumber(1700000000));
    model.setSetupController(fake);
  }
  // The keys in the order they were written, so one comparison checks both what was saved and the
  // sequence.
  std::vector<std::string> writtenKeys() const {
    std::vector<std::string> keys;
    for (const auto& write : fake->writeLog()) keys.push_back(write.key);
    return keys;
  }
  // Declared before the model, so it is built first and destroyed last, and the model's destructor
  // still has a live controller.
  std::shared_ptr<FakeSetupController> fake;
  WBGeneralModel model;
};

TEST(GeneralModel, PasswordAndConfirmationChecks) {
  // "pw" against "Pw" shows that the comparison respects case, and the row with two empty strings
  // that equality alone is not enough.
  const struct {
    const char* password;
    const char* verify;
    const char* problem;  // null: valid
  } rows[] = {{"", "", "gErE"}, {"pw", "", "gErJ"}, {"", "pw", "gErJ"}, {"pw", "Pw", "gErJ"}, {"pw", "pw", nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.password) + "/" + row.verify);
    WBGeneralModel model;
    model.setBaseStationPassword(row.password);
    model.setBaseStationPasswordVerify(row.verify);
    // The verdict and the error list are checked separately: a failing row must be invalid and
    // report exactly one error, a valid one none.
    EXPECT_EQ(model.valid(), row.problem == nullptr);
    wb::Ref<wb::Array> errors = model.errors();
    ASSERT_EQ(errors->count(), row.problem ? 1u : 0u);
    if (!row.problem) continue;
    const wb::Dictionary* error = errors->at(0)->asDictionary();
    EXPECT_EQ(error->get(kValidationErrorKey_ErrFormat)->asString()->str(), row.problem);
    EXPECT_EQ(error->get(kValidationErrorKey_BSSetting)->asString()->str(), "syPW");
  }
}

TEST(GeneralModel, LoadsTheDeviceValuesAndTheConfigurationStamp) {
  GeneralFixture f;
  // Without a controller loadData would choose true, so false shows that the controller was asked.
  f.fake->setRememberBasePassword(false);
  f.model.loadData();
  EXPECT_EQ(f.model.baseStationName(), "Office");
  EXPECT_EQ(f.model.baseStationPassword(), "device-pw");
  EXPECT_EQ(f.model.baseStationPasswordVerify(), "device-pw");
  EXPECT_TRUE(f.model.allowSetupOverWAN());
  EXPECT_FALSE(f.model.baseStationPasswordRememberInKeychain());
  EXPECT_FALSE(f.model.isUnconfigured());
  EXPECT_TRUE(f.model.allowMultipleFLNKUsers());
  // With the stamp gone the value reads as 0, and the second load has to turn the flag from false
  // to true.
  f.fake->setValueForCode('ctim', nullptr);
  f.model.loadData();
  EXPECT_TRUE(f.model.isUnconfigured());
}

TEST(GeneralModel, UsersFollowTheOnlineAccountCapability) {
  GeneralFixture f;
  // The handles differ only in this feature, so the differences seen below come from it.
  FakeDeviceHandle withAccounts(nullptr, {'nMBR'});
  FakeDeviceHandle without(nullptr, {});
  auto users = wb::Array::create();
  users->append(User("ann@example.com", nullptr, nullptr, 0));
  users->append(User("bob", "pw"));
  f.fake->setValueForCode('bsBT', users);
  f.fake->setDeviceHandle(withAccounts.ref());
  f.model.loadData();
  ASSERT_EQ(f.model.users().size(), 2);
  EXPECT_TRUE(f.model.showFLNKUsers());
  EXPECT_EQ(f.model.users()[0]->vantoID(), "ann@example.com");
  EXPECT_EQ(f.model.users()[1]->password(), "pw");

  // Without the capability the list stays as it was and no "bsBT" is written.
  f.fake->setDeviceHandle(without.ref());
  f.model.loadData();
  // Only the flag changes here: loadData rebuilds the records when there are users to show, so the
  // two from the first load remain.
  EXPECT_FALSE(f.model.showFLNKUsers());
  EXPECT_EQ(f.model.users().size(), 2);
  ASSERT_TRUE(f.model.saveData());
  EXPECT_EQ(f.writtenKeys(), (std::vector<std::string>{"syNm", "syPW", "bsWC"}));

  // With it and no users, "bsBT" is still written, empty.
  GeneralFixture empty;
  empty.fake->setDeviceHandle(withAccounts.ref());
  empty.model.loadData();
  EXPECT_FALSE(empty.model.showFLNKUsers());
  ASSERT_TRUE(empty.model.saveData());
  EXPECT_EQ(empty.writtenKeys(), (std::vector<std::string>{"syNm", "syPW", "bsWC", "bsBT"}));
  // The fixture puts in no "bsBT", so a value found here can only have come from the save.
  ASSERT_NE(empty.fake->valueForCode('bsBT'), nullptr);
  EXPECT_EQ(empty.fake->valueForCode('bsBT')->asArray()->count(), 0u);
  // The handles are declared after f and are therefore destroyed before it; the controller has to
  // drop its reference first.
  f.fake->setDeviceHandle(nullptr);
  empty.fake->setDeviceHandle(nullptr);
}

TEST(GeneralModel, ATokenBagIsSavedWithoutThePasswordAndTheStatusIsNeverWritten) {
  GeneralFixture f;
  FakeDeviceHandle device(nullptr, {'nMBR'});
  auto bag = wb::Dictionary::create();
  bag->set("nimFLNKInfiniteToken", wb::MakeString("token-123"));
  auto users = wb::Array::create();
  // This user has both a password and a token bag, the case in which the password must be left
  // out.
  users->append(User("ann@example.com", "typed-pw", bag, 0));
  users->append(User("bob@example.com", "bob-pw", nullptr, 2));
  f.fake->setValueForCode('bsBT', users);
  f.fake->setDeviceHandle(device.ref());
  f.model.loadData();
  ASSERT_TRUE(f.model.saveData());
  const wb::Array* saved = f.fake->valueForCode('bsBT')->asArray();
  ASSERT_EQ(saved->count(), 2u);
  const wb::Dictionary* first = saved->at(0)->asDictionary();
  // Two keys are the account name and the bag, so the count also rules out the password and the
  // status.
  EXPECT_EQ(first->count(), 2u);
  EXPECT_EQ(first->get("vantoID")->asString()->str(), "ann@example.com");
  EXPECT_EQ(first->get("ncBag")->asDictionary()->get("nimFLNKInfiniteToken")->asString()->str(), "token-123");
  const wb::Dictionary* second = saved->at(1)->asDictionary();
  // Without a bag the password is kept. The count of two shows that the status 2 was left out.
  EXPECT_EQ(second->count(), 2u);
  EXPECT_EQ(second->get("password")->asString()->str(), "bob-pw");
  f.fake->setDeviceHandle(nullptr);
}

TEST(GeneralModel, StatusMessages) {
  const struct {
    // The rows lie on both sides of each limit: -1 and 2 fail, 0 and 1 do not. The specific codes
    // must win over the general failure text.
    QVariant status;
    const char* key;  // null: no message; "" the empty one
  } rows[] = {{QVariant(), nullptr},
              {-6770, "FLNKNimbraRequiresNewerFirmware"},
              {-6754, "nmPW.description"},
              {-6753, "FLNKCantConnectToNimbra"},
              {-1, "FLNKSignInFailed"},
              {0, ""},
              {1, ""},
              {2, "FLNKSignInFailed"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status.toString().toStdString());
    const QString message = WBGeneralModel::statusMessageForStatus(row.status);
    if (!row.key) {
      EXPECT_TRUE(message.isNull());
    } else if (!*row.key) {
      // Qt treats a null string and an empty one as equal, so comparing with "" would not tell
      // this case from the absent status.
      EXPECT_TRUE(!message.isNull() && message.isEmpty());
    } else {
      EXPECT_EQ(message, Settings(row.key));
      EXPECT_NE(message, row.key);  // the table has the text
    }
  }
}

TEST(GeneralModel, SaveStopsAtTheFirstFailingWriteAndWritesTheNameBySettingKey) {
  for (const char* failing : {"syNm", "syPW", "bsWC"}) {
    SCOPED_TRACE(failing);
    GeneralFixture f;
    f.model.loadData();
    // A null name is used so that the last part can check that it arrives as empty text.
    f.model.setBaseStationName(QString());
    // The name is written through a different controller call than the other two, so the failure
    // has to be injected there.
    const auto operation = std::string(failing) == "syNm" ? FakeSetupController::Operation::SetSettingKey
                                                          : FakeSetupController::Operation::SetBSSetting;
    f.fake->injectStatus(operation, kMXPStatus_BadArgument, failing);
    EXPECT_FALSE(f.model.saveData());
    const std::vector<std::string> keys = f.writtenKeys();
    ASSERT_FALSE(keys.empty());
    // The fake logs the refused write too; being last in the log, it shows that nothing was tried
    // after it.
    EXPECT_EQ(keys.back(), failing);
  }
  GeneralFixture f;
  f.model.loadData();
  f.model.setBaseStationName(QString());
  ASSERT_TRUE(f.model.saveData());
  ASSERT_EQ(f.fake->writeLog()[0].kind, FakeSetupController::Write::Kind::SettingKey);
  EXPECT_EQ(f.fake->valueForKey("syNm")->asString()->str(), "");
}

TEST(GeneralModel, StatisticsTree) {
  GeneralFixture f;
  // With this feature the device counts "sttE" as applicable, which loadData requires before it
  // builds the tree.
  FakeDeviceHandle device(nullptr, {'AnSt'});
  f.fake->setDeviceHandle(device.ref());
  f.fake->setValueForCode('sttE', wb::MakeBoolean(false));
  // The last literal is split because "\xffb" would be read as a single hex escape, swallowing the
  // "b".
  f.fake->setValueForCode('stat', Stats({{"Uptime", "3 days\nsince boot"}, {"Empty", ""}, {"Odd", "a\xff" "b"}},
                                        "ID-42"));
  int insertions = 0;
  // Watches the tree from outside and counts insertions, which reveals a rebuild that the final
  // contents would hide.
  struct Counter : KeyValueObserving {
    int* count;
    void observeValueForKeyPath(const QString&, QObject*, const KeyValueChange& change, void*) override {
      if (change.kind == KeyValueChangeKind::Insertion) ++*count;
    }
  } counter;
  counter.count = &insertions;
  KeyValue_AddObserver(&f.model, &counter, "anonymousStats", kKeyValueObservingOption_New);
  f.model.loadData();
  f.model.loadData();  // the same entries: the tree stands
  // One identifier row and three entries make four. A rebuild by the second load would have made
  // it eight.
  EXPECT_EQ(insertions, 4);
  EXPECT_TRUE(f.model.canShowAnonymousStatsUI());
  // Sending is off and the tree has rows, the two conditions for the message.
  EXPECT_TRUE(f.model.showAnonymousDataNotSentMessage());
  const QVariantList tree = f.model.anonymousStats();
  ASSERT_EQ(tree.size(), 4);
  const QVariantMap identifier = tree[0].toMap();
  EXPECT_FALSE(identifier.contains("children"));
  EXPECT_TRUE(identifier.value("title").toString().contains("ID-42"));
  EXPECT_EQ(tree[1].toMap().value("title").toString(), "Uptime");
  EXPECT_EQ(tree[1].toMap().value("children").toList()[0].toMap().value("title").toString(), "3 days\nsince boot");
  const QVariantList empty = tree[2].toMap().value("children").toList();
  ASSERT_EQ(empty.size(), 1);
  EXPECT_EQ(empty[0].toMap().value("title").toString(), "");
  EXPECT_EQ(tree[3].toMap().value("children").toList()[0].toMap().value("title").toString(),
            QString("a") + QChar(QChar::ReplacementCharacter) + "b");

  // New entries without an identifier: no identifier row.
  f.fake->setValueForCode('stat', Stats({{"Uptime", "4 days"}}, nullptr));
  f.model.loadData();
  // A single row shows that the four old ones were removed and not added to.
  ASSERT_EQ(f.model.anonymousStats().size(), 1);
  EXPECT_EQ(f.model.anonymousStats()[0].toMap().value("title").toString(), "Uptime");

  // Sending on hides the not-sent message; off again shows it.
  f.model.setSendAnonymousStatsToVanto(true);
  // No load happens in between, so the message can only have followed through the model's
  // observation of its own property.
  EXPECT_FALSE(f.model.showAnonymousDataNotSentMessage());
  f.model.setSendAnonymousStatsToVanto(false);
  EXPECT_TRUE(f.model.showAnonymousDataNotSentMessage());
  // The counter is destroyed before the model, so it must be unregistered while both exist.
  KeyValue_RemoveObserver(&f.model, &counter, "anonymousStats");
  f.fake->setDeviceHandle(nullptr);
}

TEST(GeneralModel, TheRememberAndStatsRequestFlagsNeverMarkTheModel) {
  GeneralFixture f;
  f.model.loadData();
  f.model.setDataLoaded(true);
  f.model.setBaseStationPasswordRememberInKeychain(false);
  f.model.setShowAnonymousStatsUI(true);
  EXPECT_FALSE(f.model.modelChanged());
  // The counter-check: the fixture loads true, so this is a real edit, and it shows that change
  // tracking was active when the two flags above left the model unmarked.
  f.model.setAllowSetupOverWAN(false);
  EXPECT_TRUE(f.model.modelChanged());
}

TEST(GeneralModel, InitialDNSHostName) {
  // The rows follow the order of the sources: stored domain name, label from the name, then
  // product kind and address. An empty name stays empty despite a known address, and "!!!" without
  // an address has nothing left to use.
  const struct {
    const char* domainName;
    const char* name;
    const char* mac;
    bool internalDisk;
    const char* expected;
  } rows[] = {
      {"office-host", "Office", "00:11:22:33:44:55", false, "office-host"},
      {nullptr, "Ann's Office Base", "00:11:22:33:44:55", false, "Anns-Office-Base"},
      {nullptr, "", "00:11:22:33:44:55", false, ""},
      {nullptr, "!!!", "00:11:22:aa:bb:cc", false, "Base-Station-aabbcc"},
      {nullptr, "!!!", "00:11:22:aa:bb:cc", true, "Wavebox-Vaultbox-aabbcc"},
      {nullptr, "!!!", nullptr, false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    GeneralFixture f;
    if (row.domainName) f.fake->setValueForCode('syDN', wb::MakeString(row.domainName));
    if (row.mac) f.fake->setValueForCode('raMA', wb::MakeString(row.mac));
    f.fake->setFeature('IntD', row.internalDisk);
    // The name is set directly and nothing is loaded, so the fixture's "Office" does not enter the
    // result.
    f.model.setBaseStationName(row.name);
    EXPECT_EQ(f.model.getInitialDNSHostname(), row.expected);
  }
}

TEST(GeneralModel, NoSecretOfAUserReachesTheTrace) {
  SystemLogCapture log;
  // Opens the three categories fully; at their usual level the trace messages would not be written
  // and there would be nothing to search.
  LogUtils_ApplyConfigString("model_data:level=all,model_general:level=all,flnk_user_info:level=all");
  {
    // The inner block ends the model's life while the log is still captured, so messages from its
    // destructor are searched as well.
    GeneralFixture f;
    FakeDeviceHandle device(nullptr, {'nMBR'});
    auto bag = wb::Dictionary::create();
    bag->set("nimFLNKInfiniteToken", wb::MakeString("token-secret-1"));
    auto users = wb::Array::create();
    users->append(User("ann@example.com", "pw-secret-2", bag, 0));
    f.fake->setValueForCode('bsBT', users);
    f.fake->setDeviceHandle(device.ref());
    f.model.loadData();
    f.model.setDataLoaded(true);
    WBFLNKUserInfo* user = f.model.users()[0];
    user->setDataLoaded(true);
    // New secrets are set after loading is marked as done, so messages about edits are covered in
    // addition to those about the load.
    user->setPassword("pw-secret-3");
    user->setNcBagInfo(QVariantMap{{"nimFLNKInfiniteToken", "token-secret-4"}});
    f.model.saveData();
    f.fake->setDeviceHandle(nullptr);
  }
  LogUtils_ApplyConfigString("model_data:level=notice,model_general:level=notice,flnk_user_info:level=notice");
  // Guards against a pass that means nothing: an empty log would satisfy the search below.
  ASSERT_FALSE(log.texts().empty());
  for (const std::string& line : log.texts()) {
    // The two tokens and two passwords used above all contain "secret", so one search finds any of
    // them.
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

}  // namespace
