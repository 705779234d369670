/*
 * Runs the model against a fake controller: a test stores a list of entry dictionaries, loads it,
 * and then looks at the entries, at the model's validity or at what a save wrote back. The base
 * and Network models are real objects, so the tests can see whether a save marked the network as
 * changed. Edits go through the entries and their rules or through the record list functions,
 * which also puts the observation chain from rule to entry to model under test.
 */
#include "document/models/wb_access_control_model.h"

#include "document/models/model_values.h"
#include "document/records/wb_access_control_entry.h"
#include "document/records/wb_wireless_access_time.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// `extra` is copied first, so the three named fields win over equal keys in it.
QVariantMap Entry(const char* mac, const char* name, QStringList rules, QVariantMap extra = {}) {
  QVariantMap entry = extra;
  entry.insert("macAddress", mac);
  entry.insert("description", name);
  entry.insert("wirelessAccessTimes", QVariant(rules));
  return entry;
}

// Members are destroyed in reverse order, so the model, declared last, goes while the controller
// and the models it points to still exist.
class AccessControlModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.setSetupController(controller);
    base.setNetwork(&network);
    model.setBaseModel(&base);
  }
  void Store(const QVariantList& entries) {
    // Puts the list straight into the controller, past saveData, so loading does not touch the
    // Network model's changed mark.
    controller->setValueForCode(kAccessControlSetting, ModelValue_FromVariant(QVariantMap{{"entries", entries}}));
    model.loadData();
  }
  QVariantMap Written() const {
    return ModelValue_ToVariant(controller->valueForCode(kAccessControlSetting)).toMap();
  }
  std::shared_ptr<FakeSetupController> controller = FakeSetupController::create();
  WBDataModel network;
  WBBaseModel base;
  WBAccessControlModel model;
};

TEST_F(AccessControlModelTest, TheDefaultEntryIsValidAndShowsTheEveryoneElseForm) {
  Store({Entry(kAccessControlDefaultEntryMACAddress, "Kids", {"t=0-0"})});
  ASSERT_EQ(model.entries().size(), 1);
  WBAccessControlEntry* entry = model.entries().first();
  EXPECT_TRUE(entry->isDefaultEntry());
  EXPECT_TRUE(entry->isValid());
  EXPECT_TRUE(model.isValid());
  EXPECT_EQ(entry->tableCellDescription(), "Kids Everyone else");
  EXPECT_EQ(entry->explanation(), "Everyone else");
}

// The cases sit on the borders: 9 to 9:01 is the shortest span tried and passes, 9 to 9 fails, yet
// 0 to 0 passes because it means the whole day. An address has 17 characters, so 16 and 18 are
// both tried, and one of the right length with letters that are not hexadecimal.
TEST_F(AccessControlModelTest, AnEntryIsValidOnlyWithNameAddressAndRulesThatStartBeforeTheyEnd) {
  struct {
    const char* what;
    const char* mac;
    const char* name;
    QStringList rules;
    bool valid;
  } cases[] = {
      {"nine to one past nine", "00:11:22:33:44:55", "Tablet", {"t=9-9:01"}, true},
      {"all day", "00:11:22:33:44:55", "Tablet", {"t=0-0", "days=-----ss;t=8-24"}, true},
      {"nine to nine", "00:11:22:33:44:55", "Tablet", {"t=9-9"}, false},
      {"five to nine", "00:11:22:33:44:55", "Tablet", {"t=17-9"}, false},
      {"second rule wrong", "00:11:22:33:44:55", "Tablet", {"t=9-17", "t=17-9"}, false},
      {"16 characters", "00:11:22:33:44:5", "Tablet", {"t=9-17"}, false},
      {"18 characters", "00:11:22:33:44:555", "Tablet", {"t=9-17"}, false},
      {"not an address", "00:11:22:33:44:zz", "Tablet", {"t=9-17"}, false},
      {"no rule", "00:11:22:33:44:55", "Tablet", {}, false},
      {"no name", "00:11:22:33:44:55", "", {"t=9-17"}, false},
  };
  for (const auto& c : cases) {
    // The default entry in front is valid, so the entry at index 1 alone decides the validity of
    // the model.
    Store({Entry(kAccessControlDefaultEntryMACAddress, "All", {"t=0-0"}), Entry(c.mac, c.name, c.rules)});
    WBAccessControlEntry* entry = model.entries().value(1);
    ASSERT_NE(entry, nullptr) << c.what;
    EXPECT_EQ(entry->isValid(), c.valid) << c.what;
    // Read through the meta-object as well, as a bound control would.
    EXPECT_EQ(entry->property("valid").toBool(), c.valid) << c.what;
    EXPECT_EQ(model.isValid(), c.valid) << c.what;
    wb::Ref<wb::Array> errors = model.errors();
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->count(), c.valid ? 0u : 1u) << c.what;
  }
}

// Nothing is reloaded between the steps, so each new result has to arrive through the
// notifications.
TEST_F(AccessControlModelTest, ValidityFollowsEditsOfTheEntriesAndOfTheirRules) {
  Store({Entry("00:11:22:33:44:55", "Tablet", {"t=9-17"})});
  WBAccessControlEntry* entry = model.entries().first();
  ASSERT_TRUE(model.isValid());
  entry->setDescription("");
  EXPECT_FALSE(model.isValid());
  entry->setDescription("Tablet");
  EXPECT_TRUE(model.isValid());
  WBWirelessAccessTime* rule = entry->accessTimes().first();
  // The rule starts at 9, so an end at 8 lies before its start.
  rule->setEndTime(WBWirelessAccessTime::dateWithDailyHourMinuteSecond(8, 0, 0));
  EXPECT_FALSE(model.isValid());
  // Choosing coarse selection 0 replaces the wrong times, and the rule is valid again.
  rule->setCoarseTimeSelection(0);
  EXPECT_TRUE(model.isValid());
  // A new entry has no name or address yet.
  auto added = std::make_unique<WBAccessControlEntry>();
  // The raw pointer goes into the list. The insertion makes the model observe the new entry and
  // recompute, with no call from here.
  ASSERT_TRUE(WBRecordList_Insert(&model, "accessControlEntries", 1, added.release()));
  EXPECT_FALSE(model.isValid());
  ASSERT_TRUE(WBRecordList_Remove(&model, "accessControlEntries", 1));
  // The invalid entry no longer counts once it has left the list.
  EXPECT_TRUE(model.isValid());
}

TEST_F(AccessControlModelTest, SavingMarksTheNetworkModelOnlyWhenTheListChangedAndKeepsUnknownKeys) {
  Store({Entry("00:11:22:33:44:55", "Tablet", {"days=mtwtf--;t=9-17"}, {{"expiryTime", -1}, {"vendorKey", 7}}),
         Entry("00:11:22:33:44:66", "Phone", {"days=m-w-f--;t=7-8"})});
  ASSERT_TRUE(model.saveData());
  // Both entries come back out equal to what was stored, so the comparison in saveData finds no
  // difference.
  EXPECT_FALSE(network.modelChanged());
  const QVariantList entries = Written().value("entries").toList();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].toMap().value("vendorKey").toInt(), 7);
  EXPECT_EQ(entries[0].toMap().value("expiryTime").toInt(), -1);
  // A rule the menu cannot show goes back as it was read.
  EXPECT_EQ(entries[1].toMap().value("wirelessAccessTimes").toList(), QVariantList{"days=m-w-f--;t=7-8"});

  // Only the days change, from "mtwtf--" to "-----ss"; the hours 9-17 must stay as they are.
  model.entries().first()->accessTimes().first()->setDaySelection(WBWirelessAccessTime::kWeekendIndex);
  ASSERT_TRUE(model.saveData());
  EXPECT_TRUE(network.modelChanged());
  const QVariantMap first = Written().value("entries").toList().value(0).toMap();
  EXPECT_EQ(first.value("wirelessAccessTimes").toList(), QVariantList{"days=-----ss;t=9-17"});
  // The unknown key has to survive a save after an edit too, not just an untouched one.
  EXPECT_EQ(first.value("vendorKey").toInt(), 7);
}

TEST_F(AccessControlModelTest, AWriteTheControllerRefusesFails) {
  Store({Entry("00:11:22:33:44:55", "Tablet", {"t=9-17"})});
  // Injected after loading, so that only the write meets the error.
  controller->injectStatus(FakeSetupController::Operation::SetBSSetting, kMXPStatus_BadArgument);
  EXPECT_FALSE(model.saveData());
}

TEST_F(AccessControlModelTest, ExplanationsAndKeywordDescriptions) {
  const qint64 expiry = 1893456000;  // 2030-01-01 00:00 UTC
  const QString expiryText =
      QLocale::system().toString(QDateTime::fromSecsSinceEpoch(expiry).toLocalTime(), QLocale::LongFormat);
  // The key can stand in the entry itself or in one of the dictionaries under "ssids"; both places
  // must count.
  const QVariantMap keyed{{"psk", "secret"}};
  const QVariantMap keyedPerNetwork{{"ssids", QVariantList{QVariantMap{{"psk", "x"}}}}};
  // The last case has an expiry and the rule that otherwise reads as expired, but no key, and so
  // gets no explanation. The third has a key but neither an expiry nor that rule.
  struct {
    const char* what;
    QVariantMap entry;
    QString explanation;
  } cases[] = {
      {"key with expiry", Entry("00:11:22:33:44:55", "Guest", {"t=9-17"}, [&] {
         QVariantMap m = keyed;
         m.insert("expiryTime", expiry);
         return m;
       }()),
       "Expires on " + expiryText},
      {"key per network, expired", Entry("00:11:22:33:44:55", "Guest", {"days=-------;t=0-0"}, [&] {
         QVariantMap m = keyedPerNetwork;
         m.insert("expiryTime", -1);
         return m;
       }()),
       "Expired"},
      {"key, never expiring, other rule", Entry("00:11:22:33:44:55", "Guest", {"t=9-17"}, [&] {
         QVariantMap m = keyed;
         m.insert("expiryTime", -1);
         return m;
       }()),
       ""},
      {"no key, with expiry", Entry("00:11:22:33:44:55", "Guest", {"days=-------;t=0-0"}, {{"expiryTime", expiry}}),
       ""},
  };
  for (const auto& c : cases) {
    Store({c.entry});
    EXPECT_EQ(model.entries().value(0)->explanation(), c.explanation) << c.what;
  }

  Store({Entry("00:11:22:33:44:55", "FullAccess", {"t=0-0"}), Entry("00:11:22:33:44:66", "NoAccess", {"t=0-0"})});
  EXPECT_EQ(model.entries().value(0)->description(), "Always");
  EXPECT_EQ(model.entries().value(0)->tableCellDescription(), "Always");
  EXPECT_EQ(model.entries().value(1)->description(), "No access");
  ASSERT_TRUE(model.saveData());
  // The save writes the text shown to the user and not the keyword that was read.
  EXPECT_EQ(Written().value("entries").toList().value(0).toMap().value("description").toString(), "Always");
}

TEST_F(AccessControlModelTest, ACopyOfAnEntryStandsOnItsOwn) {
  Store({Entry("00:11:22:33:44:55", "Tablet", {"days=mtwtf--;t=9-17"}, {{"vendorKey", 7}})});
  WBAccessControlEntry* entry = model.entries().first();
  // The copy comes back as the base type, hence the cast; `copied` keeps ownership, so `copy` must
  // not outlive it.
  std::unique_ptr<WBSubproperty> copied = entry->copySubproperty();
  auto* copy = qobject_cast<WBAccessControlEntry*>(copied.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->entryDictionary(), entry->entryDictionary());
  // Equal dictionaries alone would not show whether the two entries share their rule objects.
  EXPECT_NE(copy->accessTimes().first(), entry->accessTimes().first());
  copy->accessTimes().first()->setDaySelection(WBWirelessAccessTime::kEveryDayIndex);
  EXPECT_EQ(entry->accessTimes().first()->description(), "days=mtwtf--;t=9-17");
}

TEST_F(AccessControlModelTest, ReloadingReplacesTheEntriesAndTheirObservations) {
  // The second entry has no name, which makes the first load invalid. The reload without it must
  // bring validity back.
  Store({Entry("00:11:22:33:44:55", "Tablet", {"t=9-17"}), Entry("00:11:22:33:44:66", "", {"t=9-17"})});
  EXPECT_FALSE(model.isValid());
  QPointer<WBAccessControlEntry> old = model.entries().first();
  EXPECT_TRUE(old->beingObserved());
  Store({Entry("00:11:22:33:44:55", "Tablet", {"t=9-17"})});
  EXPECT_TRUE(model.isValid());
  // The old entry is only scheduled for deletion and still occupies its memory, so the new one
  // cannot happen to have the same address.
  EXPECT_NE(model.entries().first(), old.data());
  // Exactly one: the reload has neither missed the new entry nor observed it twice.
  EXPECT_EQ(KeyValue_ObservationCount(model.entries().first(), &model), 1u);
  // No event loop runs in the test, so the pending deletion is delivered by hand; the QPointer
  // then turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(old, nullptr);
}

}  // namespace
