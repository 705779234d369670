#pragma once
// A device handle as the configuration change-log files see it: the adapter
// the write of a base station's change-log file takes
// (ConfigChangeLogs::writeConfigChangeLog). It borrows the handle, which
// must outlive it.
#include "core/platform/config_change_logs.h"
#include "device/bsref/bsref.h"

class BSConfigChangeLogDevice final : public ConfigChangeLogDevice {
 public:
  explicit BSConfigChangeLogDevice(BSRef ref) : m_ref(ref) {}
  MXPStatus copyPropertyByCode(uint32_t code, wb::ValuePtr* outValue) const override;
  MXPStatus appendConfigChangeLog(wb::Dictionary* log) const override;

 private:
  BSRef m_ref;
};
