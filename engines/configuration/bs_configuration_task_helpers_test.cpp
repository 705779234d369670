// The helpers the long tasks share: their reports, adopting a device found
// again, keeping a typed password, and the phase lines.
#include "engines/configuration/bs_configuration_internal.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_test_support.h"
#include "host/keychain/keychain_backend.h"
#include "host/keychain/keychain_fake.h"
#include "host/syslog/system_log.h"

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

constexpr char kSecret[] = "typed-secret-5k2q";

std::string Text(const Value* value) {
  const String* text = value ? value->asString() : nullptr;
  return text ? text->str() : std::string("<none>");
}

int64_t Int(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->asNumber() ? value->asNumber()->int64Value() : -1;
}

// The category at its chattiest while it lives.
struct ChattiestConfigLog {
  // The destructor sets a fixed level, notice, and does not bring back the one that was in force
  // before, so two of these should not overlap.
  ChattiestConfigLog() { LogUtils_ApplyConfigString("bs_config:level=0"); }
  ~ChattiestConfigLog() { LogUtils_ApplyConfigString("bs_config:level=notice"); }
};

class TaskHelperTest : public ConfigurationTest {};

// Four calls are made but three reports expected, in call order, which is why the checks below can
// index them as 0, 1 and 2.
TEST_F(TaskHelperTest, TaskReportsCarryTheStateTheCodeAndTheDiskEntry) {
  _BSConfiguration_NotifyTaskStart(m_context, eBSConfigurationTaskState_DiskTask, kMXPTaskCode_EraseDisk, false);
  Ref<Dictionary> entry = Dictionary::create();
  entry->set("deSt", Dictionary::create());
  _BSConfiguration_NotifyTaskComplete(m_context, eBSConfigurationTaskState_DiskTask, entry.get(), -6723);
  _BSConfiguration_NotifyTaskComplete(m_context, eBSConfigurationTaskState_UploadFirmware, nullptr, 0);
  _BSConfiguration_NotifyTaskStart(nullptr, 3, 0, true);  // nothing for a bad context
  // One 27 for the good start and a 28 for each completion; a report for the null context would
  // show up as a second 27.
  ASSERT_EQ(reportSelectors(), (std::vector<uint32_t>{27, 28, 28}));
  const auto reports = m_script.reports();

  const Value* start = reports[0].params->get(kBSAssistantProgressKey_DictionaryParameter);
  ASSERT_TRUE(start && start->asDictionary());
  EXPECT_EQ(Int(start->asDictionary(), kBSConfigurationTaskStart_TaskState), 6);
  EXPECT_EQ(Int(start->asDictionary(), kBSConfigurationTaskStart_DiskTaskCode), kMXPTaskCode_EraseDisk);
  const Value* isNew = start->asDictionary()->get(kBSConfigurationTaskStart_TaskNewTask);
  ASSERT_TRUE(isNew && isNew->asBoolean());
  // The value is first asserted to exist as a boolean, so a false flag is told apart from one that
  // was left out.
  EXPECT_FALSE(isNew->asBoolean()->value());

  const Value* disk = reports[1].params->get(kBSAssistantProgressKey_DictionaryParameter);
  EXPECT_EQ(reports[1].status, -6723);
  EXPECT_EQ(Int(disk->asDictionary(), kBSConfigurationTaskComplete_TaskState), 6);
  // Compared by content, since the report holds a deep copy and not the entry itself.
  EXPECT_TRUE(ValueEquals(disk->asDictionary()->get(kBSConfigurationTaskComplete_DiskTaskDict), entry.get()));
  const Value* firmware = reports[2].params->get(kBSAssistantProgressKey_DictionaryParameter);
  EXPECT_EQ(Int(firmware->asDictionary(), kBSConfigurationTaskComplete_TaskState), 5);
  // A null disk entry must leave the key out altogether.
  EXPECT_FALSE(firmware->asDictionary()->contains(kBSConfigurationTaskComplete_DiskTaskDict));
}

// After a restart the device answers to the password just written to it, or,
// when none was, to the one the model logged in with.
TEST_F(TaskHelperTest, AdoptingTheDeviceAgainLogsInWithItsNewPassword) {
  Ref<Dictionary> found = ConfigurationTest_BrowseRecord("Box", "02:10:00:00:00:01");
  // This extra property has to survive adoption too, as the whole record is compared below.
  found->set("hlSd", wb::MakeNumber(2));
  EXPECT_EQ(_BSConfiguration_UpdateTargetBaseAfterRestart(m_context, found.get()), kMXPStatus_BadArgument);  // no handle
  // The check for a missing handle has to come before this call. The null record is tried after
  // it, so that the record alone is the reason for the refusal.
  startTarget();
  EXPECT_EQ(_BSConfiguration_UpdateTargetBaseAfterRestart(m_context, nullptr), kMXPStatus_BadArgument);

  // An empty "syPW" must leave "admin-password" as the login, while "new-pw" must replace it.
  struct Case { const char* written; const char* login; } cases[] = {{"", "admin-password"}, {"new-pw", "new-pw"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // Both properties are set again in each round, because adoption itself rewrites "bsDP" and the
    // rounds must start alike.
    ASSERT_EQ(BSSetPropertyCFByCode(target(), MXPCode("syPW"), wb::MakeString(c.written).get()), 0);
    ASSERT_EQ(BSSetPropertyCFByCode(target(), MXPCode("bsDP"), wb::MakeString("admin-password").get()), 0);
    const BSRef before = target();
    EXPECT_EQ(_BSConfiguration_UpdateTargetBaseAfterRestart(m_context, found.get()), kMXPStatus_NoError);
    // Adoption must keep the same handle, not put a new one in its place.
    EXPECT_EQ(target(), before);
    const Dictionary* record = nullptr;
    ASSERT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), 0);
    EXPECT_TRUE(ValueEquals(record, found.get()));
    wb::ValuePtr login;
    ASSERT_EQ(BSCopyPropertyCFByCode(target(), MXPCode("bsDP"), &login), 0);
    EXPECT_EQ(Text(login.get()), c.login);
  }
}

// The password goes under the first real address of "waMA", "raMA", "laMA":
// a device that reports zeros for an interface must not share its item with
// every other such device, and "raM2" is no account of its own.
TEST_F(TaskHelperTest, ATypedPasswordIsKeptUnderTheFirstRealAddress) {
  wb::KeychainFake keychain;
  wb::KeychainBackend_Install(&keychain);
  // In the first three rows the account moves from "waMA" to "raMA" to "laMA" as the earlier
  // addresses turn to zeros, and 02:AB comes back in lower case as 02:ab. The last three keep
  // nothing: only "raM2" is real, the text is no address, or the record has no name.
  struct Case {
    const char* name;
    const char* waMA;
    const char* raMA;
    const char* laMA;
    const char* raM2;
    const char* account;  // null: nothing kept
  } cases[] = {
      {"Box", "02:10:00:00:00:00", "02:10:00:00:00:01", nullptr, nullptr, "02:10:00:00:00:00"},
      {"Box", "00:00:00:00:00:00", "02:10:00:00:00:01", nullptr, nullptr, "02:10:00:00:00:01"},
      {"Box", "00:00:00:00:00:00", "00:00:00:00:00:00", "02:AB:00:00:00:03", nullptr, "02:ab:00:00:00:03"},
      {"Box", "00:00:00:00:00:00", "00:00:00:00:00:00", "00:00:00:00:00:00", "02:10:00:00:00:02", nullptr},
      {"Box", "not an address", nullptr, nullptr, nullptr, nullptr},
      {nullptr, "02:10:00:00:00:00", nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Every row gives a "waMA", which std::string needs here; the account may be null and is
    // replaced by " none".
    SCOPED_TRACE(std::string(c.waMA) + (c.account ? c.account : " none"));
    Ref<Dictionary> record = Dictionary::create();
    // A null field leaves its key out of the record, so the helper meets a missing entry and not
    // an empty string.
    if (c.name) record->set("name", wb::MakeString(c.name));
    const char* keys[] = {"waMA", "raMA", "laMA", "raM2"};
    const char* values[] = {c.waMA, c.raMA, c.laMA, c.raM2};
    for (int i = 0; i < 4; ++i)
      if (values[i]) record->set(keys[i], wb::MakeString(values[i]));
    // The model is always built with the address ending in 01. The first and third rows expect
    // other accounts, which shows that the account comes from the record passed to the helper.
    Ref<Dictionary> deviceRecord = ConfigurationTest_BrowseRecord("Box", "02:10:00:00:00:01");
    BSRef ref = nullptr;
    ASSERT_EQ(BSCreateWithRecord(&ref, deviceRecord.get()), 0);
    ASSERT_EQ(BSSetPropertyCFByCode(ref, MXPCode("bsDP"), wb::MakeString(kSecret).get()), 0);
    // Counted before the call, so the rows that keep nothing can show that no item was added.
    const size_t before = keychain.copyItems().size();
    _BSConfiguration_SaveBasePasswordToKeychain(m_context, record.get(), ref);
    // Released ahead of the checks, so neither the continue nor a failed check below leaves the
    // reference behind.
    BSRelease(ref);
    if (!c.account) {
      EXPECT_EQ(keychain.copyItems().size(), before);
      continue;
    }
    auto stored = KeychainWrapper::keychainPasswordForMACAddress(c.account);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->text()), kSecret);
    // Removing the item lets the next row start without it.
    KeychainWrapper::removeKeychainPasswordForMACAddress(c.account);
  }
  // The fake is a local of this test, so it is taken out before it goes out of scope.
  wb::KeychainBackend_Install(nullptr);
}

TEST(ConfigurationPhase, PhaseLinesAreFramedAndSetOff) {
  ChattiestConfigLog chattiest;
  SystemLogCapture log;
  {
    // The phase logs its first text when it is made and its second when it is destroyed, so the
    // inner scope must close before the lines are read.
    BSConfigurationPhase phase("Final waiting for target base", "Final waiting for target base after firmware update");
  }
  const auto texts = log.texts();
  ASSERT_EQ(texts.size(), 2u);
  // The log ends each entry itself: the line's own trailing blank line is not kept.
  const std::string begin = "\n\t\t++++++++++ Config phase: \"Final waiting for target base\" ++++++++++";
  const std::string end =
      "\n\t\t---------- Config phase: \"Final waiting for target base after firmware update\" ----------";
  // Only the end is compared, which leaves out whatever the log puts in front of the message.
  EXPECT_TRUE(texts[0].ends_with(begin)) << texts[0];
  EXPECT_TRUE(texts[1].ends_with(end)) << texts[1];
}

// Records the context logs may carry secrets of the device; no line shows one.
TEST_F(TaskHelperTest, NoDevicePasswordReachesTheLog) {
  // The lowered level lets trace lines through as well, so the search for the secret covers them
  // too.
  ChattiestConfigLog chattiest;
  SystemLogCapture log;
  Ref<Dictionary> record = ConfigurationTest_BrowseRecord("Box", "02:10:00:00:00:01");
  record->set("bsDP", wb::MakeString(kSecret));
  record->set("syPW", wb::MakeString(kSecret));
  ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, record.get()), kMXPStatus_NoError);
  // The same record a second time takes the path for an equal record, which logs a line of its
  // own.
  ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, record.get()), kMXPStatus_NoError);
  bool skipped = false;
  for (const std::string& line : log.texts()) {
    EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    skipped = skipped || line.find("equal SKIPPING update for:") != std::string::npos;
  }
  // Proves that the line for the equal record was captured; otherwise the search could pass
  // without having looked at it.
  EXPECT_TRUE(skipped);
}

}  // namespace
