/*
 * Checks the fake setup controller as a document would use it: values and injected statuses go in
 * through the fake, calls are made on it, and results are read back from the values, the write log
 * or a Listener. Settings changes and progress are expected only once the main loop runs, so those
 * tests call _DrainMainLoop before reading the Listener. Password questions are expected to be
 * answered inside the call. Each test builds its own fake, so no state passes between them.
 */
#include "testing/document_setup/fake_setup_controller.h"

#include "device/bsref/bsref.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

// Runs the main loop for five passes without blocking, so that work queued by a call is delivered
// and work queued by its handlers gets a later pass. Call it after the action and before reading
// what a Listener heard.
void _DrainMainLoop() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A document's side of the delegates: what it heard, in order.
class Listener : public SetupUIDelegate, public SettingsUIDelegate, public AssistantCallbackUIDelegate {
 public:
  // Each implements overload claims a single operation of its interface, the one whose effect the
  // tests read.
  bool implements(SetupUIDelegate::Operation operation) const override {
    return operation == SetupUIDelegate::Operation::ProgressUpdated;
  }
  bool implements(SettingsUIDelegate::Operation operation) const override {
    return operation == SettingsUIDelegate::Operation::SettingsChanged;
  }
  bool implements(AssistantCallbackUIDelegate::Operation operation) const override {
    return operation == AssistantCallbackUIDelegate::Operation::AskUserForPassword;
  }
  void setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus status, const wb::Dictionary*,
                                                        WBSetupController* controller) override {
    // Appended rather than overwritten, so a repeated delivery shows up as a second entry.
    progress.push_back({selector, status});
    from = controller;
  }
  void settingsChangedStatus(const wb::Dictionary* settings, MXPStatus status) override {
    // Only the presence of the dictionary is kept, so the pointer is not held after the call.
    settingsHeard.push_back({settings != nullptr, status});
  }
  MXPStatus callbackAskCancel() override { return kMXPStatus_NoError; }
  MXPStatus callbackAskUserForPasswordParamForController(int32_t, const wb::String* name,
                                                         AssistantCallbackController* controller) override {
    asked = name ? name->str() : "";
    // Answers from inside the question, so the last test can read the answer without draining the
    // main loop.
    controller->callbackAskUserForPasswordResultPasswordRemember(kMXPStatus_NoError, wb::MakeString("pw").get(), 1);
    return kMXPStatus_NoError;
  }
  std::vector<std::pair<uint32_t, MXPStatus>> progress;
  std::vector<std::pair<bool, MXPStatus>> settingsHeard;
  WBSetupController* from = nullptr;
  std::string asked;
};

TEST(FakeSetupController, AnswersValuesByCodePathAndKeyWithInjectedStatuses) {
  auto fake = FakeSetupController::create();
  fake->setValueForCode('syNm', wb::MakeString("Office"));
  fake->setValueForPath("WiFi.radios.[*].bsRC", wb::MakeNumber(1000));
  fake->setValueForKey("bsNM", wb::MakeNumber(0));
  WBSetupController& controller = *fake;  // as the document holds it

  wb::ValuePtr value;
  EXPECT_EQ(controller.copyValueForBSSetting(&value, 'syNm'), kMXPStatus_NoError);
  EXPECT_EQ(value->asString()->str(), "Office");
  // value still holds "Office" here, so the null below also shows that the call clears the output
  // instead of leaving it as it was.
  EXPECT_EQ(controller.copyValueForBSSetting(&value, 'syPW'), kMXPStatus_NoError);
  EXPECT_EQ(value, nullptr);  // absent: none, like the device model
  EXPECT_EQ(controller.copyValueForSettingPath(&value, "WiFi.radios.[*].bsRC"), kMXPStatus_NoError);
  EXPECT_EQ(value->asNumber()->int64Value(), 1000);
  // A missing key is an error in this call, unlike the missing code above, which gives success and
  // no value.
  EXPECT_EQ(controller.getValueForSettingKey(&value, "missing"), kMXPStatus_NotFound);
  EXPECT_EQ(controller.getValueForSettingKey(nullptr, "bsNM"), kMXPStatus_BadArgument);

  // The last argument limits the injection to one use: the first read of syNm fails and the second
  // succeeds, with the stored value untouched.
  fake->injectStatus(FakeSetupController::Operation::GetBSSetting, kMXPStatus_NotInitialized, "syNm", 1);
  EXPECT_EQ(controller.copyValueForBSSetting(&value, 'syNm'), kMXPStatus_NotInitialized);
  EXPECT_EQ(controller.copyValueForBSSetting(&value, 'syNm'),
            kMXPStatus_NoError);  // counted: used up

  // Given with the key bsWC, this refusal leaves the syNm write below alone.
  fake->injectStatus(FakeSetupController::Operation::SetBSSetting, kMXPStatus_BadArgument, "bsWC");
  EXPECT_EQ(controller.setValueForBSSetting(wb::MakeBoolean(true).get(), 'bsWC'), kMXPStatus_BadArgument);
  EXPECT_EQ(fake->valueForCode('bsWC'), nullptr);  // refused: not applied, but logged
  EXPECT_EQ(controller.setValueForBSSetting(wb::MakeString("Lab").get(), 'syNm'), kMXPStatus_NoError);
  EXPECT_EQ(fake->valueForCode('syNm')->asString()->str(), "Lab");
  EXPECT_TRUE(controller.hasChanges());

  // The three values seeded at the start are not in the log; the two writes through the controller
  // are, in call order and with the refused one included.
  const auto& writes = fake->writeLog();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].key, "bsWC");
  EXPECT_EQ(writes[0].status, kMXPStatus_BadArgument);
  EXPECT_EQ(writes[1].kind, FakeSetupController::Write::Kind::BSSetting);
  EXPECT_EQ(writes[1].key, "syNm");
}

// Contrasts two injected statuses: SettingsChanged stores the value, then notifies and refreshes
// once; Busy does not store the value and sends no notification.
TEST(FakeSetupController, SettingsChangedStatusAppliesTheValueAndRefreshesOnTheMainLoop) {
  auto fake = FakeSetupController::create();
  auto listener = std::make_shared<Listener>();
  // The aliasing constructor gives a pointer to the SettingsUIDelegate base that shares ownership
  // with listener.
  fake->settingsDelegates().add(std::shared_ptr<SettingsUIDelegate>(listener, listener.get()));
  fake->setSettings(wb::Dictionary::create());
  fake->injectStatus(FakeSetupController::Operation::SetSettingKey, kMXPStatus_SettingsChanged, "wbEn");
  EXPECT_EQ(fake->setValueForSettingKey(wb::MakeBoolean(true).get(), "wbEn"), kMXPStatus_SettingsChanged);
  ASSERT_NE(fake->valueForKey("wbEn"), nullptr);  // -7790 is success
  EXPECT_TRUE(listener->settingsHeard.empty());   // not inside the call
  _DrainMainLoop();
  ASSERT_EQ(listener->settingsHeard.size(), 1u);
  EXPECT_TRUE(listener->settingsHeard[0].first);
  EXPECT_EQ(fake->refreshCount(), 1);

  fake->injectStatus(FakeSetupController::Operation::SetSettingKey, kMXPStatus_Busy, "syNm");
  EXPECT_EQ(fake->setValueForSettingKey(wb::MakeString("x").get(), "syNm"), kMXPStatus_Busy);
  EXPECT_EQ(fake->valueForKey("syNm"), nullptr);
  _DrainMainLoop();
  // Still the one notification from the first write, since the list is not cleared in between.
  EXPECT_EQ(listener->settingsHeard.size(), 1u);
}

TEST(FakeSetupController, AllowedValuesCapabilitiesAndValidation) {
  auto fake = FakeSetupController::create();
  // Four values are visible and one is hidden. The last argument of the query decides whether the
  // hidden one is included, so false gives 4 and true gives 4 + 1 = 5.
  fake->setPossibleValues("bsNM", {0, 1, 20, 3}, {10});
  fake->setFeature('DWDS');
  auto visible = fake->possibleValuesForSettingKeyAndMetadataKey("bsNM", nullptr, false);
  auto all = fake->possibleValuesForSettingKeyAndMetadataKey("bsNM", nullptr, true);
  ASSERT_TRUE(visible && all);
  EXPECT_EQ(visible->count(), 4u);
  EXPECT_EQ(all->count(), 5u);
  // A key with no list gives null, not an empty array, so callers must test the pointer.
  EXPECT_EQ(fake->possibleValuesForSettingKeyAndMetadataKey("syRe", nullptr, true), nullptr);
  EXPECT_TRUE(fake->hasMXPFeature('DWDS'));
  EXPECT_FALSE(fake->hasMXPFeature('BSTA'));

  // A device handle for the tests that ask the device model itself.
  auto record = wb::Dictionary::create();
  record->set("syVs", wb::MakeString("7.9.1"));
  record->set("syWV", wb::MakeNumber(120));
  BSRef handle = nullptr;
  ASSERT_EQ(BSCreateWithRecord(&handle, record.get()), kMXPStatus_NoError);
  const WBSetupController& controller = *fake;
  EXPECT_EQ(controller.bsRef(), nullptr);
  fake->setDeviceHandle(handle);
  EXPECT_EQ(controller.bsRef(), handle);
  // Detached before the release, so that the fake does not go on holding a handle the test has
  // given up.
  fake->setDeviceHandle(nullptr);
  BSRelease(handle);

  EXPECT_EQ(fake->validateAllSettingsAndGetErrors(), nullptr);
  auto errors = wb::Array::create();
  auto error = wb::Dictionary::create();
  error->set("kValidationErrorKey_BSSetting", wb::MakeString("syNm"));
  error->set("kValidationErrorKey_ErrFormat", wb::MakeString("vErr.naSz"));
  errors->append(error);
  fake->setValidationErrors(errors);
  EXPECT_EQ(fake->validateAllSettingsAndGetErrors()->count(), 1u);
  auto codes = wb::Array::create();
  // The filter takes codes as numbers while the error names its setting as text, so "syNm" has to
  // match the number 'syNm'. Replacing that one code with 'syPW' drops the count from 1 to 0, and
  // the result is then an empty array, not null.
  codes->append(wb::MakeNumber('syNm'));
  EXPECT_EQ(fake->validateSettingsAndGetErrors(codes.get())->count(), 1u);
  codes->set(0, wb::MakeNumber('syPW'));
  EXPECT_EQ(fake->validateSettingsAndGetErrors(codes.get())->count(), 0u);
}

TEST(FakeSetupController, CommitWritesAndReportsProgressTasksAndPasswordAnswers) {
  auto fake = FakeSetupController::create();
  auto listener = std::make_shared<Listener>();
  fake->setupDelegates().add(std::shared_ptr<SetupUIDelegate>(listener, listener.get()));
  fake->setUiDelegate(listener.get());

  EXPECT_EQ(fake->setSettingsLevel(3), kMXPStatus_NoError);
  EXPECT_EQ(fake->settingsLevelSet(), 3);
  ASSERT_EQ(fake->beginEdit(), kMXPStatus_NoError);
  EXPECT_TRUE(fake->isEditing());
  fake->setValueForBSSetting(wb::MakeString("New").get(), 'syNm');
  // Set before endEdit, whose own return value does not carry the write's result: it gives
  // NoError, and the failure arrives later as progress 13 with ConnectionFailed.
  fake->setWriteResult(kMXPStatus_ConnectionFailed);
  EXPECT_EQ(fake->endEdit(true), kMXPStatus_NoError);
  EXPECT_FALSE(fake->isEditing());
  EXPECT_EQ(fake->writeLog().back().kind, FakeSetupController::Write::Kind::Commit);
  _DrainMainLoop();
  ASSERT_EQ(listener->progress.size(), 1u);
  EXPECT_EQ(listener->progress[0], std::make_pair(13u, kMXPStatus_ConnectionFailed));
  EXPECT_EQ(listener->from, fake.get());

  // One use again: the first restart is refused and must leave no active task, the second is
  // accepted and has one.
  fake->injectStatus(FakeSetupController::Operation::TaskRestart, kMXPStatus_Busy, {}, 1);
  EXPECT_EQ(fake->taskRestartAsync(), kMXPStatus_Busy);
  EXPECT_FALSE(fake->activeTask());
  EXPECT_EQ(fake->taskRestartAsync(), kMXPStatus_NoError);
  EXPECT_TRUE(fake->activeTask());
  // The accepted task ends with this posted progress, so activeTask is checked after the drain.
  fake->postProgress(28, kMXPStatus_NoError);
  _DrainMainLoop();
  EXPECT_FALSE(fake->activeTask());
  EXPECT_EQ(fake->taskUploadFirmwareAsync(nullptr), kMXPStatus_BadArgument);

  // beginEdit succeeded earlier in this test, so the different status comes from this switch.
  fake->setHasEditMode(false);
  EXPECT_EQ(fake->beginEdit(), kMXPStatus_EditModeUnavailable);

  fake->askForPassword(0, "Office");
  EXPECT_EQ(listener->asked, "Office");
  ASSERT_EQ(fake->passwordAnswers().size(), 1u);
  EXPECT_EQ(fake->passwordAnswers()[0].status, kMXPStatus_NoError);
  EXPECT_EQ(fake->passwordAnswers()[0].password, "pw");
  EXPECT_EQ(fake->passwordAnswers()[0].remember, 1);

  fake->setRememberWiFiPassword(false);
  EXPECT_FALSE(fake->rememberWiFiPassword());
  // The deletion is logged as a write, which is where a test can see it.
  fake->deleteKeychainWirelessPassword();
  EXPECT_EQ(fake->writeLog().back().key, "deleteWireless");
}

}  // namespace
