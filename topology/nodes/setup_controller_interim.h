/*
 * Stands in for a device's setup controller by storing what it is given and handing it back. The
 * delegate interfaces declare the callbacks, but nothing in the controller calls them: code that
 * wants to notify takes the setup delegates' snapshot and makes the calls itself. Setup delegates
 * are held weakly, while the value and function delegates and the context are bare pointers, so
 * whoever sets those must clear them before the object behind them dies.
 */
#pragma once
// Interim: the part of the per-device setup controller and of its delegate
// interfaces that the topology nodes use, until setup/controllers/
// wb_setup_controller.h and wb_setup_controller_delegates.h are on the main
// line; the nodes then include those and this file goes. The controller
// here only records what it is told. Main thread only.
#include "host/status.h"
#include "host/values/value.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class WBSetupController;

// Each delegate must state through implements() which operations it handles; the callback itself
// has an empty body, so a delegate without interest in it need not override it.
class SetupUIDelegate {
 public:
  enum class Operation { ProgressUpdated, SetupComplete, TaskResponse, RPCResponse, MonitoredSettingChanged,
                         MonitoringMessage };
  virtual ~SetupUIDelegate() = default;
  virtual bool implements(Operation operation) const = 0;
  virtual void setupMonitoredSettingChangedParamDictForController(MXPStatus, const wb::Dictionary*,
                                                                  WBSetupController*) {}
};

class SettingsUIDelegate {
 public:
  enum class Operation { SettingsChanged, TaskProgressUpdated, TaskComplete, RPCResponse, MonitoredSettingChanged };
  virtual ~SettingsUIDelegate() = default;
  virtual bool implements(Operation operation) const = 0;
  virtual void settingsChangedStatus(const wb::Dictionary*, MXPStatus) {}
};

class SettingsValueDelegate {
 public:
  virtual ~SettingsValueDelegate() = default;
  virtual MXPStatus copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) = 0;
};

class SettingsFunctionDelegate {
 public:
  virtual ~SettingsFunctionDelegate() = default;
  virtual MXPStatus callbackFunctionWithParamDict(const wb::Dictionary* params) = 0;
};

// Keeps delegates in the order they were added without owning them. An expired member stays in the
// vector until the next remove(), so code that reads m_members must allow for dead entries.
template <class Delegate>
class DelegateSet {
 public:
  void add(const std::shared_ptr<Delegate>& delegate) {
    // Null and a delegate already present are ignored, so adding twice still needs only one
    // remove().
    if (!delegate || contains(delegate.get())) return;
    m_members.push_back(delegate);
  }
  // Also sweeps out expired members; with null it does only that.
  void remove(const Delegate* delegate) {
    std::erase_if(m_members, [&](const std::weak_ptr<Delegate>& member) {
      std::shared_ptr<Delegate> alive = member.lock();
      return !alive || alive.get() == delegate;
    });
  }
  // Compares through lock(), so a dead member never matches a new object that happens to reuse its
  // address.
  bool contains(const Delegate* delegate) const {
    return std::any_of(m_members.begin(), m_members.end(), [&](const std::weak_ptr<Delegate>& member) {
      std::shared_ptr<Delegate> alive = member.lock();
      return alive && alive.get() == delegate;
    });
  }
  // Counts live members only: with three stored and one expired it gives 2.
  size_t size() const {
    return static_cast<size_t>(std::count_if(m_members.begin(), m_members.end(),
                                             [](const std::weak_ptr<Delegate>& member) { return !member.expired(); }));
  }
  bool empty() const { return size() == 0; }
  // A copy, so a delegate may add or remove itself while the caller walks the list. Lock each
  // entry before use, since it may have expired.
  std::vector<std::weak_ptr<Delegate>> snapshot() const { return m_members; }

 private:
  std::vector<std::weak_ptr<Delegate>> m_members;
};

class WBSetupController {
 public:
  static std::shared_ptr<WBSetupController> setupController() { return std::make_shared<WBSetupController>(); }
  void* context() const { return m_context; }
  void setContext(void* owner) { m_context = owner; }
  DelegateSet<SetupUIDelegate>& setupDelegates() { return m_setupDelegates; }
  const wb::Dictionary* hailnetRecord() const { return m_record.get(); }
  // Keeps a reference to the caller's record rather than a copy; the cast only serves the
  // reference type.
  void setHailnetRecord(const wb::Dictionary* record) {
    m_record = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(record));
  }
  MXPStatus setMonitorForChanges(bool monitor) {
    m_monitoring = monitor;
    return kMXPStatus_NoError;
  }
  bool isMonitoring() const { return m_monitoring; }
  void setSettingsValueDelegate(SettingsValueDelegate* delegate) { m_valueDelegate = delegate; }
  void setSettingsFunctionDelegate(SettingsFunctionDelegate* delegate) { m_functionDelegate = delegate; }
  SettingsValueDelegate* settingsValueDelegateInterim() const { return m_valueDelegate; }
  SettingsFunctionDelegate* settingsFunctionDelegateInterim() const { return m_functionDelegate; }
  void updateRememberKeychainFlagsIfInitializing() {}
  // Nothing resets the flag, so closed() stays true for the rest of the controller's life.
  MXPStatus closeAllConnections() {
    m_closed = true;
    return kMXPStatus_NoError;
  }
  bool closed() const { return m_closed; }
  int32_t unignoredProblemCount() const { return m_unignoredProblemCountInterim; }
  void setUnignoredProblemCountInterim(int32_t count) { m_unignoredProblemCountInterim = count; }

 private:
  void* m_context = nullptr;  // not owned
  DelegateSet<SetupUIDelegate> m_setupDelegates;
  wb::Ref<wb::Dictionary> m_record;
  bool m_monitoring = false;
  bool m_closed = false;
  SettingsValueDelegate* m_valueDelegate = nullptr;        // not owned
  SettingsFunctionDelegate* m_functionDelegate = nullptr;  // not owned
  int32_t m_unignoredProblemCountInterim = 0;
};
