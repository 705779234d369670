#pragma once
// The observers of a WBSetupController and the interfaces through which it
// asks the interface side: setup delegates (progress, completions, task and
// call results, monitored changes), settings delegates (the settings
// dictionary of the current level, and the same task news), the assistant
// as configuration delegate (the engine's connection-status questions and
// prompts), and the value and function delegates of the settings protocol.
// Every optional operation has a do-nothing default and `implements` tells
// whether the object has it; the controller asks before it sends. Main
// thread only.
#include "host/status.h"
#include "host/values/value.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class WBSetupController;

// Members of WBSetupController::setupDelegates().
class SetupUIDelegate {
 public:
  enum class Operation {
    ProgressUpdated,
    SetupComplete,
    TaskResponse,
    RPCResponse,
    MonitoredSettingChanged,
    MonitoringMessage,
  };
  virtual ~SetupUIDelegate() = default;
  virtual bool implements(Operation operation) const = 0;
  // A progress report: its selector and status, and its parameters (the
  // engine's, or for reports 5 to 8 the record's entries with its display
  // name under "BSAssistantProgressKey_StringParameter").
  virtual void setupProgressUpdatedStatusParamDictForController(uint32_t, MXPStatus, const wb::Dictionary*,
                                                                WBSetupController*) {}
  // A write or setup ended; `info` is the device's information dictionary
  // (targetBaseInfoDict) on success, else null.
  virtual void setupCompleteWithResultBaseStationInfoForController(MXPStatus, const wb::Dictionary*,
                                                                   WBSetupController*) {}
  virtual void setupTaskResponseWithResultResponseDictForController(MXPStatus, const wb::Dictionary*,
                                                                    WBSetupController*) {}
  virtual void setupRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus, int64_t,
                                                                              const wb::Dictionary*,
                                                                              WBSetupController*) {}
  // Status always 0.
  virtual void setupMonitoredSettingChangedParamDictForController(MXPStatus, const wb::Dictionary*,
                                                                  WBSetupController*) {}
  virtual void setupMonitoringMessageParamDictForController(MXPStatus, const wb::Dictionary*, WBSetupController*) {}
};

// Members of WBSetupController::settingsDelegates().
class SettingsUIDelegate {
 public:
  enum class Operation {
    SettingsChanged,
    TaskProgressUpdated,
    TaskComplete,
    RPCResponse,
    MonitoredSettingChanged,
  };
  virtual ~SettingsUIDelegate() = default;
  virtual bool implements(Operation operation) const = 0;
  // The settings dictionary of the current level (null when none could be
  // built) and the status of the refresh; -6752 when the controller closes
  // (the dictionary then holds "syNm" only).
  virtual void settingsChangedStatus(const wb::Dictionary*, MXPStatus) {}
  // `task`: the configuration engine's task state.
  virtual void settingsTaskProgressUpdatedTaskStatusParamDictForController(uint32_t, uint32_t, MXPStatus,
                                                                           const wb::Dictionary*,
                                                                           WBSetupController*) {}
  virtual void settingsTaskCompleteWithResultResponseDictForController(MXPStatus, const wb::Dictionary*,
                                                                       WBSetupController*) {}
  virtual void settingsRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus, int64_t,
                                                                                 const wb::Dictionary*,
                                                                                 WBSetupController*) {}
  virtual void settingsMonitoredSettingChangedParamDictForController(MXPStatus, const wb::Dictionary*,
                                                                     WBSetupController*) {}
};

// The assistant while it runs a setup (WBSetupController::setUiConfigDelegate).
// It answers through WBSetupController::setupUIConfigResultWithOptions.
class SetupUIConfigDelegate {
 public:
  enum class Operation { ConnectionStatusUpdated, Prompt };
  virtual ~SetupUIConfigDelegate() = default;
  virtual bool implements(Operation operation) const = 0;
  // Questions 1 to 6: the number, the connection status (0: the condition
  // cleared and nothing waits for an answer) and the engine's parameters.
  virtual void setupUIConfigConnectionStatusUpdatedStatusParamDictForController(int32_t, MXPStatus,
                                                                                const wb::Dictionary*,
                                                                                WBSetupController*) {}
  // Prompts 7 and 8.
  virtual void setupUIConfigPromptParamDictForController(int32_t, const wb::Dictionary*, WBSetupController*) {}
};

// The answers of the configuration delegate (WBSetupController implements it).
class SetupUIConfigDelegateResult {
 public:
  virtual ~SetupUIConfigDelegateResult() = default;
  // 0 go on, -6757 skip, -6769 back, -6771 or -6723 cancel; `results` (such
  // as PPPoE settings) go to the engine with the answer.
  virtual void setupUIConfigResultWithOptions(MXPStatus status, const wb::Dictionary* results) = 0;
};

// Answers the settings protocol's value requests for keys the device model
// does not hold (a topology node, the settings document).
class SettingsValueDelegate {
 public:
  virtual ~SettingsValueDelegate() = default;
  // The key's value (the caller owns it), or a status.
  virtual MXPStatus copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) = 0;
};

// Performs the settings functions the settings context hands on.
class SettingsFunctionDelegate {
 public:
  virtual ~SettingsFunctionDelegate() = default;
  virtual MXPStatus callbackFunctionWithParamDict(const wb::Dictionary* params) = 0;
};

// A set of observers held weakly, in the order they were added. Callers add
// and remove members directly; a fan-out walks a snapshot taken when it
// starts, so a member added meanwhile hears from the next report on, one
// removed meanwhile still hears the current one, and one destroyed
// meanwhile is skipped. Main thread only.
template <class Delegate>
class DelegateSet {
 public:
  // Adds once; an expired or null pointer adds nothing.
  void add(const std::shared_ptr<Delegate>& delegate) {
    prune();
    if (!delegate || contains(delegate.get())) return;
    m_members.push_back(delegate);
  }
  void remove(const Delegate* delegate) {
    std::erase_if(m_members, [&](const std::weak_ptr<Delegate>& member) {
      std::shared_ptr<Delegate> alive = member.lock();
      return !alive || alive.get() == delegate;
    });
  }
  bool contains(const Delegate* delegate) const {
    return std::any_of(m_members.begin(), m_members.end(), [&](const std::weak_ptr<Delegate>& member) {
      std::shared_ptr<Delegate> alive = member.lock();
      return alive && alive.get() == delegate;
    });
  }
  // Living members only.
  size_t size() const {
    return static_cast<size_t>(std::count_if(m_members.begin(), m_members.end(),
                                             [](const std::weak_ptr<Delegate>& member) { return !member.expired(); }));
  }
  bool empty() const { return size() == 0; }
  void clear() { m_members.clear(); }
  std::vector<std::weak_ptr<Delegate>> snapshot() const { return m_members; }

 private:
  void prune() {
    std::erase_if(m_members, [](const std::weak_ptr<Delegate>& member) { return member.expired(); });
  }
  std::vector<std::weak_ptr<Delegate>> m_members;
};
