/*
 * Passes a caller's dictionary to the handle's model to receive its configuration, and routes both
 * adapter calls to the handle functions.
 */
#include "device/bsref/bsref_change_log.h"

#include "device/bsref/bsref_internal.h"

// Null arguments and a handle without a model give different statuses; a model failure is logged
// and still returned.
MXPStatus BSAppendConfigChangeLog(BSRef ref, wb::Dictionary* log) {
  if (!ref || !log) return kMXPStatus_MissingOrWrongType;
  if (!ref->model) return kMXPStatus_NoDeviceModel;
  const MXPStatus status = ref->model->AddConfigurationChangeLog(log);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### %s: %d\n", __func__, status);
  }
  return status;
}

MXPStatus BSConfigChangeLogDevice::copyPropertyByCode(uint32_t code, wb::ValuePtr* outValue) const {
  return BSCopyPropertyCFByCode(m_ref, code, outValue);
}

MXPStatus BSConfigChangeLogDevice::appendConfigChangeLog(wb::Dictionary* log) const {
  return BSAppendConfigChangeLog(m_ref, log);
}
