/*
 * Answers setup-controller calls from in-memory maps, so a test can seed values, make chosen
 * operations fail and read back what was attempted. The operations with a scriptable status ask
 * `injected` for it, and sets, functions and tasks then log the attempt with that status, so
 * refused ones show up too. Accepted sets land in the same maps the getters read and mark the
 * controller as changed, which `endEdit` later turns into a commit or a discard. Settings changes
 * and progress reports are posted to the main loop, so delegates hear of them after the causing
 * call has returned. A test must therefore let the main loop run before it checks deliveries.
 */
#include "testing/document_setup/fake_setup_controller.h"

#include "host/runtime/main_loop.h"

#include <algorithm>
#include <utility>

namespace {

// Posted by `endEdit` for a commit with changes; its status is the one given to `setWriteResult`.
constexpr uint32_t kProgressSetupComplete = 13;
// The one selector that makes `postProgress` clear the active task once the delegates have been
// told.
constexpr uint32_t kProgressTaskResponse = 28;

// Splits a code into its four characters, highest byte first: 0x73795673 gives "syVs". Injections
// and log entries for codes use this text as their key.
std::string _CodeText(uint32_t code) {
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
          static_cast<char>(code)};
}

// The maps and the log hold non-const pointers while several callers pass const values, hence the
// cast.
wb::ValuePtr _Retained(const wb::Value* value) { return wb::ValuePtr::retain(const_cast<wb::Value*>(value)); }

}  // namespace

std::shared_ptr<FakeSetupController> FakeSetupController::create() { return std::make_shared<FakeSetupController>(); }

// Yields an empty pointer unless a shared_ptr owns the controller, and posted deliveries would
// then do nothing. This is why instances come from `create`.
std::weak_ptr<FakeSetupController> FakeSetupController::weakSelf() {
  return std::static_pointer_cast<FakeSetupController>(weak_from_this().lock());
}

// Seeding a value this way fills the map the controller's own set and copy calls use, but writes
// no log entry and leaves `m_hasChanges` alone, so it does not count as an edit.
void FakeSetupController::setValueForCode(uint32_t code, wb::ValuePtr value) { m_codeValues[code] = std::move(value); }

void FakeSetupController::setValueForPath(const std::string& path, wb::ValuePtr value) {
  m_pathValues[path] = std::move(value);
}

void FakeSetupController::setValueForKey(const std::string& key, wb::ValuePtr value) {
  m_keyValues[key] = std::move(value);
}

void FakeSetupController::setPossibleValues(const std::string& key, std::vector<int64_t> values,
                                            std::vector<int64_t> hidden) {
  m_possibleValues[key] = {std::move(values), std::move(hidden)};
}

void FakeSetupController::setFeature(uint32_t code, bool present) {
  if (present) {
    m_features.insert(code);
  } else {
    m_features.erase(code);
  }
}

// Injections pile up rather than replace each other. With a standing status A and then B injected
// for 2 calls, the next two matching calls get B and later ones A again.
void FakeSetupController::injectStatus(Operation operation, MXPStatus status, const std::string& key, int times) {
  m_injected.push_back(Injection{operation, key, status, times});
}

std::optional<MXPStatus> FakeSetupController::injected(Operation operation, const std::string& key) {
  // The newest matching injection wins.
  for (auto it = m_injected.rbegin(); it != m_injected.rend(); ++it) {
    // An injection with an empty key matches any key, but one with a key matches only that key.
    // Operations that ask with an empty key, such as edit, snapshot and task calls, are therefore
    // reached only by injections without a key.
    if (it->operation != operation || (!it->key.empty() && it->key != key) || it->times == 0) continue;
    // Copied out first, because the erase below may destroy the entry.
    const MXPStatus status = it->status;
    // A negative count is never decremented and so never runs out. `std::next(it).base()` is the
    // forward iterator to the very element `it` refers to; plain `it.base()` would be the one
    // after it. The erase invalidates the loop's iterators, which is fine only because the
    // function returns at once.
    if (it->times > 0 && --it->times == 0) m_injected.erase(std::next(it).base());
    return status;
  }
  return std::nullopt;
}

void FakeSetupController::log(Write::Kind kind, std::string key, wb::ValuePtr value, MXPStatus status) {
  m_writes.push_back(Write{kind, std::move(key), std::move(value), status});
}

wb::Value* FakeSetupController::valueForCode(uint32_t code) const {
  auto found = m_codeValues.find(code);
  return found == m_codeValues.end() ? nullptr : found->second.get();
}

wb::Value* FakeSetupController::valueForKey(const std::string& key) const {
  auto found = m_keyValues.find(key);
  return found == m_keyValues.end() ? nullptr : found->second.get();
}

// --- Deliveries ---

void FakeSetupController::postSettingsChanged(MXPStatus status) {
  // The posted block holds only a weak reference, so a queued delivery does not keep the
  // controller alive and is dropped if the controller goes first.
  auto weak = weakSelf();
  MainLoop_Post([weak, status] {
    auto self = weak.lock();
    if (!self) return;
    for (const auto& member : self->settingsDelegates().snapshot()) {
      auto delegate = member.lock();
      if (delegate && delegate->implements(SettingsUIDelegate::Operation::SettingsChanged)) {
        // `m_settings` is read at delivery, not at posting: a dictionary set between the two is
        // the one delegates receive.
        delegate->settingsChangedStatus(self->m_settings.get(), status);
      }
    }
  });
}

// Setup delegates hear every report; settings delegates hear it only while a task is active.
void FakeSetupController::postProgress(uint32_t selector, MXPStatus status, wb::Ref<wb::Dictionary> params) {
  auto weak = weakSelf();
  MainLoop_Post([weak, selector, status, params] {
    auto self = weak.lock();
    if (!self) return;
    for (const auto& member : self->setupDelegates().snapshot()) {
      auto delegate = member.lock();
      if (delegate && delegate->implements(SetupUIDelegate::Operation::ProgressUpdated)) {
        delegate->setupProgressUpdatedStatusParamDictForController(selector, status, params.get(), self.get());
      }
    }
    // Checked after the setup delegates have run, so a task started or ended in their callbacks
    // already counts here.
    if (!self->activeTask()) return;
    for (const auto& member : self->settingsDelegates().snapshot()) {
      auto delegate = member.lock();
      if (delegate && delegate->implements(SettingsUIDelegate::Operation::TaskProgressUpdated)) {
        delegate->settingsTaskProgressUpdatedTaskStatusParamDictForController(selector, self->m_taskState, status,
                                                                              params.get(), self.get());
      }
    }
    // Cleared last, so the settings delegates still receive the final report as part of the task.
    if (selector == kProgressTaskResponse) self->setActiveTask(false);
  });
}

// Unlike the posted deliveries, this calls the delegate directly, so an answer may arrive before
// it returns. Without a delegate that implements the question, nothing is asked and no answer is
// recorded.
void FakeSetupController::askForPassword(int32_t kind, const std::string& name) {
  AssistantCallbackUIDelegate* delegate = uiDelegate();
  if (!delegate || !delegate->implements(AssistantCallbackUIDelegate::Operation::AskUserForPassword)) return;
  auto text = wb::MakeString(name);
  (void)delegate->callbackAskUserForPasswordParamForController(kind, text.get(), this);
}

void FakeSetupController::callbackAskUserForPasswordResultPasswordRemember(MXPStatus status, const wb::String* password,
                                                                           int32_t remember) {
  PasswordAnswer answer{status, std::nullopt, remember};
  // A null password stays `nullopt`, which keeps "no password given" distinct from an empty one.
  if (password) answer.password = password->str();
  m_passwordAnswers.push_back(std::move(answer));
}

// --- Values ---

MXPStatus FakeSetupController::getValueForSettingKey(wb::ValuePtr* outValue, const char* key) {
  if (!outValue || !key) return kMXPStatus_BadArgument;
  *outValue = nullptr;
  if (auto status = injected(Operation::GetSettingKey, key)) return *status;
  auto found = m_keyValues.find(key);
  // A missing key and a key holding null both read as not found. Reads by code or path differ:
  // they succeed and leave the output null.
  if (found == m_keyValues.end() || !found->second) return kMXPStatus_NotFound;
  *outValue = found->second;
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::setValueForSettingKey(const wb::Value* value, const char* key) {
  if (!key) return kMXPStatus_BadArgument;
  const MXPStatus status = injected(Operation::SetSettingKey, key).value_or(kMXPStatus_NoError);
  log(Write::Kind::SettingKey, key, _Retained(value), status);
  // A settings-changed status counts as an accepted write, though the caller still gets that
  // status back. Any other failure is logged but leaves the stored value and `m_hasChanges` as
  // they were.
  if (status != kMXPStatus_NoError && status != kMXPStatus_SettingsChanged) return status;
  m_keyValues[key] = _Retained(value);
  m_hasChanges = true;
  if (status == kMXPStatus_SettingsChanged) refreshSettings();
  return status;
}

MXPStatus FakeSetupController::setValueForBSSetting(wb::Value* value, MXPPropertyCode code) {
  const std::string key = _CodeText(code);
  const MXPStatus status = injected(Operation::SetBSSetting, key).value_or(kMXPStatus_NoError);
  log(Write::Kind::BSSetting, key, _Retained(value), status);
  // Here only a plain success stores the value; the settings-changed status gets no special
  // treatment as it does for settings keys.
  if (status != kMXPStatus_NoError) return status;
  m_codeValues[code] = _Retained(value);
  m_hasChanges = true;
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::copyValueForBSSetting(wb::ValuePtr* outValue, MXPPropertyCode code) {
  if (!outValue) return kMXPStatus_BadArgument;
  *outValue = nullptr;
  // The output has been cleared by now, so a zero code fails with null in it and uses up no
  // counted injection.
  if (code == 0) return kMXPStatus_BadArgument;
  if (auto status = injected(Operation::GetBSSetting, _CodeText(code))) return *status;
  auto found = m_codeValues.find(code);
  if (found != m_codeValues.end()) *outValue = found->second;
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::setValueForSettingPath(wb::Value* value, const char* path) {
  if (!path) return kMXPStatus_BadArgument;
  const MXPStatus status = injected(Operation::SetSettingPath, path).value_or(kMXPStatus_NoError);
  log(Write::Kind::SettingPath, path, _Retained(value), status);
  if (status != kMXPStatus_NoError) return status;
  m_pathValues[path] = _Retained(value);
  m_hasChanges = true;
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::copyValueForSettingPath(wb::ValuePtr* outValue, const char* path) {
  if (!outValue || !path) return kMXPStatus_BadArgument;
  *outValue = nullptr;
  if (auto status = injected(Operation::GetSettingPath, path)) return *status;
  auto found = m_pathValues.find(path);
  if (found != m_pathValues.end()) *outValue = found->second;
  return kMXPStatus_NoError;
}

// An unknown key gives null, while a key registered with no values gives an empty array. The
// metadata key plays no part.
wb::Ref<wb::Array> FakeSetupController::possibleValuesForSettingKeyAndMetadataKey(const char* key, const char*,
                                                                                  bool includeHiddenValues) {
  if (!key) return nullptr;
  auto found = m_possibleValues.find(key);
  if (found == m_possibleValues.end()) return nullptr;
  auto values = wb::Array::create(true);
  for (int64_t value : found->second.first) values->append(wb::MakeNumber(value));
  if (includeHiddenValues) {
    for (int64_t value : found->second.second) values->append(wb::MakeNumber(value));
  }
  return values;
}

wb::Ref<wb::Array> FakeSetupController::validateAllSettingsAndGetErrors() {
  // An empty list is reported as null, so callers see one form of "no errors".
  if (!m_validationErrors || m_validationErrors->empty()) return nullptr;
  return m_validationErrors;
}

// Picks the errors whose setting code is among `codes`. If errors are set but none match, the
// result is an empty array, not null as in `validateAllSettingsAndGetErrors`.
wb::Ref<wb::Array> FakeSetupController::validateSettingsAndGetErrors(const wb::Array* codes) {
  if (!m_validationErrors || !codes) return nullptr;
  auto found = wb::Array::create(true);
  for (const wb::ValuePtr& error : *m_validationErrors) {
    const wb::Dictionary* dictionary = error->asDictionary();
    const wb::Value* setting = dictionary ? dictionary->get("kValidationErrorKey_BSSetting") : nullptr;
    const wb::String* text = setting ? setting->asString() : nullptr;
    // Entries without a four-character setting text cannot be matched to a code and are left out.
    if (!text || text->size() != 4) continue;
    const std::string& code = text->str();
    // The reverse of `_CodeText`: "syVs" becomes 0x73795673, or 1937331827. The casts to `uint8_t`
    // stop characters above 0x7F from sign-extending into the higher bytes, and 64 bits keep the
    // result positive.
    const int64_t number = (int64_t{static_cast<uint8_t>(code[0])} << 24) |
                           (int64_t{static_cast<uint8_t>(code[1])} << 16) |
                           (int64_t{static_cast<uint8_t>(code[2])} << 8) | int64_t{static_cast<uint8_t>(code[3])};
    auto number_value = wb::MakeNumber(number);
    if (std::any_of(codes->begin(), codes->end(),
                    [&](const wb::ValuePtr& listed) { return wb::ValueEquals(listed.get(), number_value.get()); })) {
      found->append(error);
    }
  }
  return found;
}

int32_t FakeSetupController::stateForProblem(MXPPropertyCode problem) const {
  auto found = m_problemStates.find(problem);
  // 0 stands for a problem that was neither given a state nor ignored.
  return found == m_problemStates.end() ? 0 : found->second;
}

MXPStatus FakeSetupController::ignoreProblemCode(MXPPropertyCode problem) {
  if (auto status = injected(Operation::IgnoreProblem, _CodeText(problem))) return *status;
  m_problemStates[problem] = 1;
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::unIgnoreProblemCode(MXPPropertyCode problem) {
  if (auto status = injected(Operation::IgnoreProblem, _CodeText(problem))) return *status;
  // Stores 2 instead of removing the entry, so a problem ignored and then un-ignored differs from
  // an untouched one. Both calls answer to the same `IgnoreProblem` injection.
  m_problemStates[problem] = 2;
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::performFunctionWithParamDict(const wb::Dictionary* params) {
  const wb::Value* selector = params ? params->get("kSettingsCallbackParamKey_FunctionSelector") : nullptr;
  // A call without a string selector is refused before logging, as there is no name to log it
  // under.
  if (!selector || !selector->asString()) return kMXPStatus_BadArgument;
  const std::string name = selector->asString()->str();
  const MXPStatus status = injected(Operation::PerformFunction, name).value_or(kMXPStatus_NoError);
  log(Write::Kind::Function, name, _Retained(params), status);
  if (status == kMXPStatus_SettingsChanged) refreshSettings();
  return status;
}

// --- Levels, edit mode, snapshots ---

MXPStatus FakeSetupController::setSettingsLevel(int32_t level) {
  if (auto status = injected(Operation::SetSettingsLevel, {})) return *status;
  m_level = level;
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::beginEdit() {
  // Tested before the injections, so a counted `BeginEdit` status is not used up while edit mode
  // is unavailable.
  if (!m_hasEditMode) return kMXPStatus_EditModeUnavailable;
  if (auto status = injected(Operation::BeginEdit, {})) return *status;
  m_editing = true;
  refreshSettings();
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::endEdit(bool commit) {
  // An injected status leaves the edit open with its changes pending, so a test can call again.
  if (auto status = injected(Operation::EndEdit, {})) return *status;
  m_editing = false;
  // With nothing changed, commit and discard alike end quietly: no log entry, progress or refresh.
  if (!m_hasChanges) return kMXPStatus_NoError;
  m_hasChanges = false;
  if (commit) {
    log(Write::Kind::Commit, "commit", nullptr, m_writeResult);
    // A failing write result does not fail this call. It returns success, and the failure reaches
    // delegates later through the progress report.
    postProgress(kProgressSetupComplete, m_writeResult);
  } else {
    log(Write::Kind::Discard, "discard", nullptr, kMXPStatus_NoError);
    // The value maps are left as written; delegates are sent whatever `m_settings` holds.
    refreshSettings();
  }
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::snapshotPush() {
  if (auto status = injected(Operation::SnapshotPush, {})) return *status;
  ++m_snapshotDepth;
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::snapshotPop(bool) {
  if (auto status = injected(Operation::SnapshotPop, {})) return *status;
  // Keeps the depth from going below zero. An injected status comes first and leaves the depth
  // unchanged.
  if (m_snapshotDepth == 0) return kMXPStatus_NotInUse;
  --m_snapshotDepth;
  refreshSettings();
  return kMXPStatus_NoError;
}

MXPStatus FakeSetupController::refreshSettings() {
  // Counted at the call, so `refreshCount` rises before any delegate hears of the refresh.
  ++m_refreshes;
  postSettingsChanged(kMXPStatus_NoError);
  return kMXPStatus_NoError;
}

// --- Keychain ---

void FakeSetupController::deleteKeychainBasePassword() {
  // The keychain calls only leave a log entry, named for the operation; no keychain is touched.
  log(Write::Kind::Keychain, "deleteBase", nullptr, kMXPStatus_NoError);
}

void FakeSetupController::deleteKeychainWirelessPassword() {
  log(Write::Kind::Keychain, "deleteWireless", nullptr, kMXPStatus_NoError);
}

void FakeSetupController::deleteKeychainDiskPassword() {
  log(Write::Kind::Keychain, "deleteDisk", nullptr, kMXPStatus_NoError);
}

MXPStatus FakeSetupController::updateKeychainWithPasswords() {
  log(Write::Kind::Keychain, "update", nullptr, kMXPStatus_NoError);
  return kMXPStatus_NoError;
}

// --- Tasks ---

MXPStatus FakeSetupController::cancelSetup() {
  // Logged only: the active-task flag stays as it is.
  log(Write::Kind::Task, "cancelSetup", nullptr, kMXPStatus_NoError);
  return kMXPStatus_NoError;
}

// Common path of the task calls. A refused start is logged but activates nothing; an accepted one
// stays active until a progress report with selector 28 is delivered, which the test has to post.
MXPStatus FakeSetupController::startTask(Operation operation, const char* name, uint32_t taskState,
                                         wb::ValuePtr argument) {
  const MXPStatus status = injected(operation, {}).value_or(kMXPStatus_NoError);
  log(Write::Kind::Task, name, std::move(argument), status);
  if (status == kMXPStatus_NoError) {
    setActiveTask(true);
    // Passed to settings delegates with each progress report of this task.
    m_taskState = taskState;
  }
  return status;
}

MXPStatus FakeSetupController::taskRestartAsync() { return startTask(Operation::TaskRestart, "restart", 0, nullptr); }

MXPStatus FakeSetupController::taskRestoreDefaultsAsync(bool) {
  return startTask(Operation::TaskRestoreDefaults, "restoreDefaults", 4, nullptr);
}

MXPStatus FakeSetupController::taskUploadFirmwareAsync(const wb::Data* image) {
  // A null argument is refused before `startTask`, so it is neither logged nor uses up an injected
  // status.
  if (!image) return kMXPStatus_BadArgument;
  return startTask(Operation::TaskUploadFirmware, "uploadFirmware", 5, _Retained(image));
}

MXPStatus FakeSetupController::taskEraseDiskAsync(const wb::Dictionary* options) {
  if (!options) return kMXPStatus_BadArgument;
  return startTask(Operation::TaskEraseDisk, "eraseDisk", 6, _Retained(options));
}

MXPStatus FakeSetupController::taskArchiveDiskAsync(const wb::Dictionary* options) {
  if (!options) return kMXPStatus_BadArgument;
  // Shares state 6 with erasing, so delegates cannot tell the two apart by task state; the log's
  // name does.
  return startTask(Operation::TaskArchiveDisk, "archiveDisk", 6, _Retained(options));
}
