#pragma once
// A setup controller for the settings document's tests: a WBSetupController
// whose value, edit, validation, keychain and task operations answer from
// what the test put in instead of a device. Values by four-character code,
// by setting path and by settings key; allowed values per settings key (with
// hidden ones apart); capabilities; statuses injected per operation and key
// (-7790 from a set by settings key applies the value and then refreshes, as
// the real controller does); a log of every write and task; and settings
// changes and progress reports delivered to the controller's delegates on
// the main thread, after the call that caused them has returned.
//
// Make it with FakeSetupController::create(). Main thread only.
#include "host/status.h"
#include "host/values/value.h"
#include "setup/controllers/wb_setup_controller.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FakeSetupController : public WBSetupController {
 public:
  // The operations a test may give a status of its own.
  enum class Operation {
    GetBSSetting,
    SetBSSetting,
    GetSettingPath,
    SetSettingPath,
    GetSettingKey,
    SetSettingKey,
    PerformFunction,
    BeginEdit,
    EndEdit,
    SnapshotPush,
    SnapshotPop,
    SetSettingsLevel,
    TaskRestart,
    TaskRestoreDefaults,
    TaskUploadFirmware,
    TaskEraseDisk,
    TaskArchiveDisk,
    IgnoreProblem,
  };

  // One entry of the write log.
  struct Write {
    enum class Kind { BSSetting, SettingPath, SettingKey, Function, Commit, Discard, Task, Keychain };
    Kind kind;
    std::string key;     // the code's four characters, the path, the key, or the task's name
    wb::ValuePtr value;  // the value written, or the function's parameters
    MXPStatus status = kMXPStatus_NoError;
  };

  static std::shared_ptr<FakeSetupController> create();

  // --- What the test puts in ---

  void setValueForCode(uint32_t code, wb::ValuePtr value);
  void setValueForPath(const std::string& path, wb::ValuePtr value);
  void setValueForKey(const std::string& key, wb::ValuePtr value);
  // The allowed values of a settings key, in order; `hidden` join them only
  // when hidden values are asked for.
  void setPossibleValues(const std::string& key, std::vector<int64_t> values, std::vector<int64_t> hidden = {});
  void setFeature(uint32_t code, bool present = true);
  // The status an operation answers for `key` (a code's four characters, a
  // path or a settings key; empty: any key). `times` < 0: every call from
  // now on; else that many calls.
  void injectStatus(Operation operation, MXPStatus status, const std::string& key = {}, int times = -1);
  void clearInjectedStatuses() { m_injected.clear(); }
  // The settings dictionary of the current level that settings delegates
  // receive on a refresh.
  void setSettings(wb::Ref<wb::Dictionary> settings) { m_settings = std::move(settings); }
  void setValidationErrors(wb::Ref<wb::Array> errors) { m_validationErrors = std::move(errors); }
  void setHailnetRecordForTest(wb::Ref<wb::Dictionary> record) { m_record = std::move(record); }
  void setEthernetPortCount(int32_t count) { m_ethernetPorts = count; }
  void setProblemState(uint32_t problem, int32_t state) { m_problemStates[problem] = state; }
  void setHasEditMode(bool hasEditMode) { m_hasEditMode = hasEditMode; }
  // The device handle bsRef answers (capability and applicability tests on
  // the device model); not owned, it must outlive the controller's use.
  void setDeviceHandle(BSRef handle) { m_deviceHandle = handle; }
  // The status a commit's write ends with (its progress 13).
  void setWriteResult(MXPStatus status) { m_writeResult = status; }

  // --- Deliveries, on the main thread after the current call ---

  // settingsChangedStatus(settings, status) to every settings delegate.
  void postSettingsChanged(MXPStatus status = kMXPStatus_NoError);
  // A progress report to every setup delegate (and, while a task runs, the
  // settings delegates' task progress).
  void postProgress(uint32_t selector, MXPStatus status, wb::Ref<wb::Dictionary> params = nullptr);
  // Puts the device's password question to the uiDelegate, as a read of a
  // protected device does; the answer lands in passwordAnswers().
  void askForPassword(int32_t kind, const std::string& name);

  // --- What the test reads back ---

  const std::vector<Write>& writeLog() const { return m_writes; }
  void clearWriteLog() { m_writes.clear(); }
  struct PasswordAnswer {
    MXPStatus status;
    std::optional<std::string> password;
    int32_t remember;
  };
  const std::vector<PasswordAnswer>& passwordAnswers() const { return m_passwordAnswers; }
  int32_t settingsLevelSet() const { return m_level; }
  int snapshotDepth() const { return m_snapshotDepth; }
  int refreshCount() const { return m_refreshes; }
  // The value last set for a code, path or key (null when none).
  wb::Value* valueForCode(uint32_t code) const;
  wb::Value* valueForKey(const std::string& key) const;

  // --- WBSetupController ---

  const wb::Dictionary* hailnetRecord() const override { return m_record.get(); }
  BSRef bsRef() const override { return m_deviceHandle; }
  MXPStatus setSettingsLevel(int32_t level) override;
  bool hasEditMode() const override { return m_hasEditMode; }
  MXPStatus beginEdit() override;
  MXPStatus endEdit(bool commit) override;
  bool hasChanges() const override { return m_hasChanges; }
  bool isEditing() const override { return m_editing; }
  MXPStatus getValueForSettingKey(wb::ValuePtr* outValue, const char* key) override;
  MXPStatus setValueForSettingKey(const wb::Value* value, const char* key) override;
  MXPStatus setValueForBSSetting(wb::Value* value, MXPPropertyCode code) override;
  MXPStatus copyValueForBSSetting(wb::ValuePtr* outValue, MXPPropertyCode code) override;
  MXPStatus setValueForSettingPath(wb::Value* value, const char* path) override;
  MXPStatus copyValueForSettingPath(wb::ValuePtr* outValue, const char* path) override;
  bool hasMXPFeature(MXPPropertyCode code) const override { return m_features.count(code) != 0; }
  wb::Ref<wb::Array> possibleValuesForSettingKeyAndMetadataKey(const char* key, const char* metadataKey,
                                                               bool includeHiddenValues) override;
  wb::Ref<wb::Array> validateAllSettingsAndGetErrors() override;
  wb::Ref<wb::Array> validateSettingsAndGetErrors(const wb::Array* codes) override;
  int32_t stateForProblem(MXPPropertyCode problem) const override;
  MXPStatus ignoreProblemCode(MXPPropertyCode problem) override;
  MXPStatus unIgnoreProblemCode(MXPPropertyCode problem) override;
  MXPStatus snapshotPush() override;
  MXPStatus snapshotPop(bool revert) override;
  MXPStatus performFunctionWithParamDict(const wb::Dictionary* params) override;
  MXPStatus refreshSettings() override;
  int32_t ethernetPortCount() const override { return m_ethernetPorts; }
  bool rememberBasePassword() const override { return m_rememberBase; }
  void setRememberBasePassword(bool remember) override { m_rememberBase = remember; }
  bool rememberWiFiPassword() const override { return m_rememberWiFi; }
  void setRememberWiFiPassword(bool remember) override { m_rememberWiFi = remember; }
  bool rememberDiskPassword() const override { return m_rememberDisk; }
  void setRememberDiskPassword(bool remember) override { m_rememberDisk = remember; }
  void deleteKeychainBasePassword() override;
  void deleteKeychainWirelessPassword() override;
  void deleteKeychainDiskPassword() override;
  MXPStatus updateKeychainWithPasswords() override;
  MXPStatus cancelSetup() override;
  MXPStatus taskRestartAsync() override;
  MXPStatus taskRestoreDefaultsAsync(bool waitAndJoin) override;
  MXPStatus taskUploadFirmwareAsync(const wb::Data* image) override;
  MXPStatus taskEraseDiskAsync(const wb::Dictionary* options) override;
  MXPStatus taskArchiveDiskAsync(const wb::Dictionary* options) override;
  void callbackAskUserForPasswordResultPasswordRemember(MXPStatus status, const wb::String* password,
                                                        int32_t remember) override;

 private:
  // The injected status for the call, consuming a counted one; none when
  // the test injected nothing that matches.
  std::optional<MXPStatus> injected(Operation operation, const std::string& key);
  void log(Write::Kind kind, std::string key, wb::ValuePtr value, MXPStatus status);
  MXPStatus startTask(Operation operation, const char* name, uint32_t taskState, wb::ValuePtr argument);
  std::weak_ptr<FakeSetupController> weakSelf();

  struct Injection {
    Operation operation;
    std::string key;
    MXPStatus status;
    int times;
  };
  std::map<uint32_t, wb::ValuePtr> m_codeValues;
  std::map<std::string, wb::ValuePtr> m_pathValues;
  std::map<std::string, wb::ValuePtr> m_keyValues;
  std::map<std::string, std::pair<std::vector<int64_t>, std::vector<int64_t>>> m_possibleValues;
  std::set<uint32_t> m_features;
  std::vector<Injection> m_injected;
  std::vector<Write> m_writes;
  std::vector<PasswordAnswer> m_passwordAnswers;
  std::map<uint32_t, int32_t> m_problemStates;
  wb::Ref<wb::Dictionary> m_settings;
  wb::Ref<wb::Array> m_validationErrors;
  wb::Ref<wb::Dictionary> m_record;
  BSRef m_deviceHandle = nullptr;  // not owned
  int32_t m_level = 0;
  uint32_t m_taskState = 0;  // of the task last started
  int32_t m_ethernetPorts = 2;
  int m_snapshotDepth = 0;
  int m_refreshes = 0;
  bool m_hasEditMode = true;
  bool m_editing = false;
  bool m_hasChanges = false;
  bool m_rememberBase = true;
  bool m_rememberWiFi = true;
  bool m_rememberDisk = true;
  MXPStatus m_writeResult = kMXPStatus_NoError;
};
