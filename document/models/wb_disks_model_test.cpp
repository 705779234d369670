/*
 * Runs WBDisksModel against a scripted controller and checks what it loads, announces, validates
 * and writes. Most tests load first, edit the model or the script, then load or save again and
 * compare the model with the controller's stored values or its write log. The fixture's data is
 * shared by all tests, so the expected counts and names follow from SetUp. A save changes what the
 * fake returns, and a later load in the same test reads that back.
 */
#include "document/models/wb_disks_model.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "host/syslog/system_log.h"
#include "testing/document_setup/disk_settings.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace disk_settings;

namespace {

// A model over a scripted controller that holds one built-in disk with one
// partition, an external disk with two, file sharing on and two accounts.
class DisksModelTest : public ::testing::Test {
 protected:
  // Flattened disk by disk, the partitions are "Vault" at 0, "Photos" at 1 and "Music" at 2; the
  // tests below rely on these positions. Security method 0 is set although a shared password
  // exists, so tests of method 1 must switch to it themselves.
  void SetUp() override {
    fake = FakeSetupController::create();
    fake->setValueForCode('MaSt', Disks({Disk(true, {Partition("Vault", 1000, 400, 1)}),
                                         Disk(false, {Partition("Photos", 500, 100, 2), Partition("Music", 500, 50, 3)})}));
    fake->setValueForCode('usrd', Users({Account("anna", "a-pass", 1, true), Account("ben", "b-pass", 0, true)}));
    fake->setValueForCode('bsFS', wb::MakeBoolean(true));
    fake->setValueForCode('bsRF', wb::MakeBoolean(false));
    fake->setValueForCode('bsFM', wb::MakeNumber(0));
    fake->setValueForCode('fssp', wb::MakeString("shared-pass"));
    model.setSetupController(fake);
  }
  void load() {
    // The flag is down while loadData runs the setters and up again afterwards. The tests expect
    // modelChanged() to be false after this and true once something is edited.
    model.setDataLoaded(false);
    model.loadData();
    model.setDataLoaded(true);
  }
  // The codes saveData wrote, in order.
  std::vector<std::string> writtenCodes() const {
    std::vector<std::string> codes;
    // Values are dropped on purpose: comparing codes alone checks which settings were written and
    // in what order.
    for (const auto& write : fake->writeLog()) codes.push_back(write.key);
    return codes;
  }

  // Declared before the model and so destroyed after it, which keeps the fixture's reference to
  // the controller until the model is gone.
  std::shared_ptr<FakeSetupController> fake;
  WBDisksModel model;
};

}  // namespace

TEST_F(DisksModelTest, LoadsDisksPartitionsAndAccountsOnceEach) {
  load();
  load();  // a second read replaces the lists instead of adding to them
  ASSERT_EQ(model.diskList().size(), 2u);
  // One built-in partition plus two external ones. A reload that only appended would give 6.
  ASSERT_EQ(model.partitionList().size(), 3u);
  ASSERT_EQ(model.accountList().size(), 2);
  EXPECT_EQ(model.partitionList()[1]->partitionName(), "Photos");
  // Compares addresses, not contents: after the second load the partition must point at the disk
  // the model owns now, not at one from the first load.
  EXPECT_EQ(model.partitionList()[1]->disk(), model.diskList()[1].get());
  EXPECT_TRUE(model.partitionList()[0]->builtInDisk());
  EXPECT_FALSE(model.partitionList()[2]->builtInDisk());
  EXPECT_EQ(model.indexOfInternalPartition(), 0);
  EXPECT_EQ(model.internalDiskName(), "Vault");
  EXPECT_EQ(model.accountList()[0]->accountName(), "anna");
  // The script gives one password per account; the confirmation field has to be filled from it, or
  // an untouched account would look mismatched.
  EXPECT_EQ(model.accountList()[0]->verifyPassword(), "a-pass");
  EXPECT_EQ(model.accountList()[0]->fileSharingAccess(), 1);
  EXPECT_EQ(model.diskPasswordVerify(), "shared-pass");
  EXPECT_EQ(model.diskSecurityMethodValues().size(), 3);
  EXPECT_EQ(model.diskSecurityMethodValues()[2].toMap().value("value").toInt(), 2);
  // Each method is titled by what it means: 0 accounts, 1 one disk password.
  for (const QVariant& item : model.diskSecurityMethodValues()) {
    const QVariantMap entry = item.toMap();
    const int value = entry.value("value").toInt();
    if (value == 0) EXPECT_EQ(entry.value("name").toString(), "With accounts");
    if (value == 1) EXPECT_EQ(entry.value("name").toString(), "With a disk password");
  }
  // Two loads have run all the setters by now, and none of that may count as an edit.
  EXPECT_FALSE(model.modelChanged());

  // A bound menu sets the method by key path, as the number it holds.
  ASSERT_TRUE(KeyValue_SetValueForKeyPath(&model, "diskSecurityMethod", QVariant(qint64(2))));
  EXPECT_EQ(model.diskSecurityMethod().toInt(), 2);
  EXPECT_TRUE(model.modelChanged());
}

TEST_F(DisksModelTest, ListChangesAreAnnouncedInPlace) {
  load();
  struct Recorder : KeyValueObserving {
    std::vector<std::pair<KeyValueChangeKind, QList<int>>> changes;
    void observeValueForKeyPath(const QString&, QObject*, const KeyValueChange& change, void*) override {
      changes.emplace_back(change.kind, change.indexes);
    }
  } recorder;
  // Added after the first load, so three partitions are already in place and the next read must
  // announce their removal before anything new.
  KeyValue_AddObserver(&model, &recorder, "partitions", kKeyValueObservingOption_New);
  model.loadData();
  // One removal covering {0, 1, 2}, then insertions at {0}, {1} and {2}. A removal sent per record
  // would make six changes.
  ASSERT_EQ(recorder.changes.size(), 4u);
  EXPECT_EQ(recorder.changes[0].first, KeyValueChangeKind::Removal);
  EXPECT_EQ(recorder.changes[0].second, (QList<int>{0, 1, 2}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(recorder.changes[static_cast<size_t>(i) + 1].first, KeyValueChangeKind::Insertion);
    EXPECT_EQ(recorder.changes[static_cast<size_t>(i) + 1].second, QList<int>{i});
  }
}

TEST_F(DisksModelTest, BuiltInDiskWithoutPartitionsGetsAPlaceholder) {
  // An external disk without partitions gets none.
  fake->setValueForCode('MaSt', Disks({Disk(true, {}), Disk(false, {})}));
  load();
  ASSERT_EQ(model.partitionList().size(), 1u);
  const WBDiskPartition& placeholder = *model.partitionList()[0];
  // No name has been set yet, so the localized default is used, and the binding carries the same
  // text into the model.
  EXPECT_EQ(placeholder.partitionName(), "Internal disk");
  EXPECT_EQ(model.internalDiskName(), "Internal disk");
  // No size is known, which must show as an invalid value and not as zero bytes free.
  EXPECT_FALSE(placeholder.sizeFree().isValid());
  EXPECT_EQ(placeholder.uuid(), QByteArray(16, '\0'));
  EXPECT_EQ(placeholder.disk(), model.diskList()[0].get());
  // Renamed, it keeps the new name through a read, as a partition of the device does.
  model.partitionList()[0]->setPartitionName("Attic");
  load();
  EXPECT_EQ(model.partitionList()[0]->partitionName(), "Attic");
  EXPECT_EQ(model.internalDiskName(), "Attic");
  // The message of a mismatch names the setting.
  EXPECT_EQ(LocString_ValidationErrorText("gErJ")->str(), "%@ and its confirmation don’t match.");
}

TEST_F(DisksModelTest, RenamingTheBuiltInPartitionRenamesTheDisk) {
  load();
  model.partitionList()[0]->setPartitionName("Archive");
  EXPECT_EQ(model.internalDiskName(), "Archive");
  EXPECT_TRUE(model.modelChanged());
  model.partitionList()[1]->setPartitionName("Elsewhere");  // an external partition is not the disk's name
  EXPECT_EQ(model.internalDiskName(), "Archive");

  load();  // a read before the write keeps the user's name, not the device's "Vault"
  EXPECT_EQ(model.partitionList()[0]->partitionName(), "Archive");
  EXPECT_EQ(model.internalDiskName(), "Archive");
  // The edit "Elsewhere" is lost by the read: only the built-in partition's name is carried over,
  // while external ones return to what the device reports.
  EXPECT_EQ(model.partitionList()[1]->partitionName(), "Photos");

  ASSERT_TRUE(model.saveData());
  ASSERT_NE(fake->valueForCode('bsDN'), nullptr);
  EXPECT_EQ(fake->valueForCode('bsDN')->asString()->str(), "Archive");

  // The binding follows the new partition: the old one is gone.
  model.partitionList()[0]->setPartitionName("Third");
  EXPECT_EQ(model.internalDiskName(), "Third");
  EXPECT_TRUE(model.internalDiskNameIsBound());
  model._unbindAndRemoveObserverForInternalDiskName();
  // With the binding ended, the partition takes the new name and the model stays at "Third".
  model.partitionList()[0]->setPartitionName("Fourth");
  EXPECT_EQ(model.internalDiskName(), "Third");
}

// Each row sets the sharing switch, the method and the two password fields,
// and names what saveData writes and what validation says.
TEST_F(DisksModelTest, SavesAndValidatesBySecurityMethod) {
  // The written and error columns are independent, because saveData does not validate. Rows that
  // fail validation still expect a full, successful save.
  struct Case {
    const char* what;
    bool sharing;
    int method;
    const char* password;  // null: no value
    const char* verify;
    std::vector<std::string> written;
    const char* error;  // null: valid
  };
  // The codes stand in write order. The three lists differ only in the method and password, which
  // depend on sharing being on and on method 1.
  const std::vector<std::string> withPassword = {"bsFS", "bsRF", "bsFM", "fssp", "bsDN", "usrd"};
  const std::vector<std::string> withoutPassword = {"bsFS", "bsRF", "bsFM", "bsDN", "usrd"};
  const std::vector<std::string> sharingOff = {"bsFS", "bsRF", "bsDN", "usrd"};
  const Case cases[] = {
      {"sharing off: no method, no password, any passwords pass", false, 1, "", "x", sharingOff, nullptr},
      {"accounts", true, 0, "", "", withoutPassword, nullptr},
      {"device password", true, 2, "a", "b", withoutPassword, nullptr},
      {"shared password, matching", true, 1, "pw", "pw", withPassword, nullptr},
      {"shared password, both empty", true, 1, "", "", withPassword, "gErE"},
      {"shared password, both missing", true, 1, nullptr, nullptr, withPassword, "gErE"},
      {"shared password, confirmation empty", true, 1, "pw", "", withPassword, "gErJ"},
      {"shared password, password empty", true, 1, "", "pw", withPassword, "gErJ"},
      {"shared password, missing against typed", true, 1, nullptr, "pw", withPassword, "gErJ"},
      {"shared password, differing", true, 1, "pw", "wp", withPassword, "gErJ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reads back what the previous row saved, not the values from SetUp. Each row therefore sets
    // all four fields itself and does not lean on what was loaded.
    load();
    // Leaves only this row's writes in the log; without it the codes of earlier rows would pile
    // up.
    fake->clearWriteLog();
    model.setEnableFileSharing(c.sharing);
    model.setDiskSecurityMethod(c.method);
    // Keeps null and "" apart on the way in. Both empty or both null gives "gErE", whereas null
    // against "pw" gets past that test and ends as "gErJ".
    model.setDiskPassword(c.password ? QString::fromUtf8(c.password) : QString());
    model.setDiskPasswordVerify(c.verify ? QString::fromUtf8(c.verify) : QString());
    EXPECT_TRUE(model.saveData());
    EXPECT_EQ(writtenCodes(), c.written);
    EXPECT_EQ(model.valid(), c.error == nullptr);
    wb::Ref<wb::Array> errors = model.errors();
    // The error list has to exist even for a valid row, where its count is 0.
    ASSERT_NE(errors, nullptr);
    ASSERT_EQ(errors->count(), c.error ? 1u : 0u);
    if (c.error) {
      const wb::Dictionary* error = errors->at(0)->asDictionary();
      EXPECT_EQ(error->get(kValidationErrorKey_ErrFormat)->asString()->str(), c.error);
      EXPECT_EQ(error->get(kValidationErrorKey_BSSetting)->asString()->str(), "fssp");
    }
  }
  // A missing password is written as the empty text.
  load();
  model.setDiskSecurityMethod(1);
  model.setDiskPassword(QString());
  // Sharing is on here because the last row of the table saved it so, and without it the password
  // would not be written at all.
  ASSERT_TRUE(model.saveData());
  EXPECT_EQ(fake->valueForCode('fssp')->asString()->str(), "");
}

TEST_F(DisksModelTest, TheFirstFailingWriteEndsTheSave) {
  load();
  fake->clearWriteLog();
  // The failure is set on the second write so that one success comes before it. That first value
  // stays written: a failed save is not rolled back.
  fake->injectStatus(FakeSetupController::Operation::SetBSSetting, kMXPStatus_BadArgument, "bsRF");
  EXPECT_FALSE(model.saveData());
  // The refused write is the last: neither the name nor the accounts follow.
  EXPECT_EQ(writtenCodes(), (std::vector<std::string>{"bsFS", "bsRF"}));
}

TEST_F(DisksModelTest, AccountsSaveOnlyWhatTheyHave) {
  // One account read without a password: its access level and identifier
  // must survive the write, or the device would lose them.
  fake->setValueForCode('usrd', Users({Account("anna", nullptr, 2, true), Account("ben", "b-pass", 1, true)}));
  load();
  auto made = std::make_unique<WBFileSharingAccount>();
  made->setAccountName("cleo");
  made->setAccountPassword("c-pass");
  made->setVerifyPassword("c-pass");
  made->setFileSharingAccess(1);
  // release() hands the account over, and the parent check that follows confirms that the model
  // has adopted it. Index 2 is the end of a list of two.
  ASSERT_TRUE(WBRecordList_Insert(&model, "fileSharingAccounts", 2, made.release()));
  EXPECT_EQ(model.accountList()[2]->parent(), &model);
  ASSERT_TRUE(model.saveData());

  const wb::Value* saved = fake->valueForCode('usrd');
  ASSERT_NE(saved, nullptr);
  const wb::Array* users = saved->asDictionary()->get("users")->asArray();
  ASSERT_EQ(users->count(), 3u);
  const wb::Dictionary* anna = users->at(0)->asDictionary();
  // The key must be absent, not present with an empty text, so that an unknown password is not
  // written as a blank one.
  EXPECT_FALSE(anna->contains("password"));
  EXPECT_EQ(anna->get("fileSharingAccess")->asNumber()->int64Value(), 2);
  EXPECT_TRUE(anna->get("uuid")->equals(*Uuid(0xA0)));
  const wb::Dictionary* ben = users->at(1)->asDictionary();
  EXPECT_EQ(ben->get("password")->asString()->str(), "b-pass");
  EXPECT_TRUE(ben->contains("uuid"));
  const wb::Dictionary* cleo = users->at(2)->asDictionary();
  EXPECT_EQ(cleo->get("name")->asString()->str(), "cleo");
  // An account made here has no identifier yet, so the key is left out, unlike those read from the
  // device.
  EXPECT_FALSE(cleo->contains("uuid"));
  std::vector<std::string> keys;
  // Walks the dictionary itself, so the order of the keys is checked along with their presence.
  for (const auto& entry : *ben) keys.push_back(entry.key->asString()->str());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "password", "fileSharingAccess", "uuid"}));

  // Copies carry everything the sheet edits, and a partition's stays on its disk.
  auto copied = model.accountList()[1]->copySubproperty();  // as the entry sheet copies
  auto* copy = qobject_cast<WBFileSharingAccount*>(copied.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->accountPassword(), "b-pass");
  EXPECT_EQ(copy->verifyPassword(), "b-pass");
  EXPECT_EQ(copy->fileSharingAccess(), 1);
  EXPECT_EQ(copy->uuid(), model.accountList()[1]->uuid());
  EXPECT_EQ(copy->fileSharingAccessValues().size(), 3);
  EXPECT_EQ(copy->fileSharingAccessValues()[1], "Read only");
  auto partition = model.partitionList()[0]->copy();
  // The copy shares the original's disk pointer; the disk itself is not duplicated.
  EXPECT_EQ(partition->disk(), model.diskList()[0].get());
  EXPECT_EQ(partition->uuid(), model.partitionList()[0]->uuid());

  // Three accounts less one leaves two. Index 5 lies past the end, so the call must report false
  // and remove nothing.
  EXPECT_TRUE(WBRecordList_Remove(&model, "fileSharingAccounts", 0));
  EXPECT_FALSE(WBRecordList_Remove(&model, "fileSharingAccounts", 5));
  EXPECT_EQ(model.accountList().size(), 2);
}

TEST_F(DisksModelTest, CapabilitiesComeFromTheDevice) {
  load();  // no device handle
  EXPECT_FALSE(model.supportsEraseInternalDisk());
  EXPECT_FALSE(model.supportsArchiveInternalDisk());

  auto record = wb::Dictionary::create();
  record->set("syWV", wb::MakeNumber(120));
  record->set("syVs", wb::MakeString("7.9.1"));
  BSRef handle = nullptr;
  ASSERT_EQ(BSCreateWithRecord(&handle, record.get()), kMXPStatus_NoError);
  fake->setDeviceHandle(handle);
  load();  // a device without either capability
  EXPECT_FALSE(model.supportsEraseInternalDisk());
  EXPECT_FALSE(model.supportsArchiveInternalDisk());
  // Changes the handle the fake already holds. The model shows the feature only after the next
  // load, since it reads features nowhere else.
  BSAddFeature(handle, 'EraI');
  load();
  EXPECT_TRUE(model.supportsEraseInternalDisk());
  // Checked while just one feature is present, which would expose the two flags being mixed up.
  EXPECT_FALSE(model.supportsArchiveInternalDisk());
  BSAddFeature(handle, 'ArcI');
  load();
  EXPECT_TRUE(model.supportsArchiveInternalDisk());
  // The fake lets go of the handle before it is released, so it is not left holding a dead one.
  fake->setDeviceHandle(nullptr);
  BSRelease(handle);
}

TEST_F(DisksModelTest, TheRememberFlagIsNoEditAndPasswordsStayOutOfTheTrace) {
  // Starts from false so that the later set to true is a real change and not stopped by the
  // setter's equality check.
  fake->setRememberDiskPassword(false);
  SystemLogCapture log;
  LogUtils_ApplyConfigString("model_data:level=all");
  // Loaded with the trace already at full level, so the passwords from SetUp pass through it as
  // well as the two typed below.
  load();
  EXPECT_FALSE(model.rememberPasswordInKeychain());
  model.setRememberPasswordInKeychain(true);
  EXPECT_FALSE(model.modelChanged());
  model.setDiskPassword("typed-secret");
  model.accountList()[0]->setAccountPassword("account-secret");
  model.saveData();
  // Puts the level back so that later tests do not run with full tracing.
  LogUtils_ApplyConfigString("model_data:level=notice");
  EXPECT_TRUE(model.modelChanged());
  bool traced = false;
  for (const std::string& line : log.texts()) {
    for (const char* secret : {"typed-secret", "account-secret", "shared-pass", "a-pass"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    if (line.find("diskPassword") != std::string::npos) traced = true;
  }
  // Guards against an empty pass: if the trace never mentioned diskPassword, finding no secret in
  // it would prove nothing.
  EXPECT_TRUE(traced);
}
