// What the long tasks share: their start and end reports, adopting a device
// found again after a restart, and keeping a typed base-station password.
#include "engines/configuration/bs_configuration_internal.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/platform/localized_strings.h"
#include "engines/assistant/bs_assistant_progress.h"

#include <string>

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

// Posts the reports at both ends of a long task, moves the context onto a device found again, and
// files the device's login password in the keychain. Each report is a dictionary holding the task
// state, handed to the assistant with its selector; the start adds the task code and the new-task
// flag, the completion the final status. Adoption and password keeping both read the device's
// properties by code, "bsDP" being the login password. Every entry point checks the context before
// it acts, and the reports are simply dropped for a bad one.
void _BSConfiguration_NotifyTaskStart(BSConfigurationContextRef context, uint32_t taskState, MXPTaskCode code,
                                      bool newTask) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_NotifyTaskStart: %u %C new: %d\n", taskState, code, newTask);
  if (!_BSConfiguration_IsGoodContext(context)) return;
  Ref<Dictionary> start = Dictionary::create();
  start->set(kBSConfigurationTaskStart_TaskState, wb::MakeNumber(taskState));
  start->set(kBSConfigurationTaskStart_DiskTaskCode, wb::MakeNumber(code));
  start->set(kBSConfigurationTaskStart_TaskNewTask, wb::MakeBoolean(newTask));
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_TaskStart,
                                     kMXPStatus_NoError, start.get());
}

// The status goes out as the report's own status, not as a dictionary entry, so a failed task uses
// the same selector as a successful one.
void _BSConfiguration_NotifyTaskComplete(BSConfigurationContextRef context, uint32_t taskState,
                                         const Dictionary* diskTaskDict, MXPStatus status) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_NotifyTaskComplete: %u %#m\n", taskState, status);
  if (!_BSConfiguration_IsGoodContext(context)) return;
  Ref<Dictionary> complete = Dictionary::create();
  complete->set(kBSConfigurationTaskComplete_TaskState, wb::MakeNumber(taskState));
  // Without a disk entry the key is absent, so a receiver has to test for it. The deep, immutable
  // copy keeps the report unchanged if the caller later alters its dictionary.
  if (diskTaskDict)
    complete->set(kBSConfigurationTaskComplete_DiskTaskDict, ValueDeepCopy(diskTaskDict, wb::Mutability::Immutable));
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_TaskComplete, status,
                                     complete.get());
}

// Picks the password from the model, applies the record with BSConfiguration_SetTargetBase, then
// writes the password to "bsDP". The result is the status of the first step that fails.
MXPStatus _BSConfiguration_UpdateTargetBaseAfterRestart(BSConfigurationContextRef context, const Dictionary* record) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_UpdateTargetBaseAfterRestart\n");
  // A bad context and a context with no handle both end as a null target, so one check covers
  // them.
  const BSRef target = _BSConfiguration_IsGoodContext(context) ? _BSConfiguration_GetTargetRef(context) : nullptr;
  if (!record || !target) {
    WB_LOG(bs_config, kLogLevelError, "### adopt the device again: no record or no target handle\n");
    return kMXPStatus_BadArgument;
  }
  ValuePtr devicePassword;
  ValuePtr loginPassword;
  // Both reads are judged by the value they leave, not by their status: null or a non-string ends
  // in kMXPStatus_NoMemory below.
  BSCopyPropertyCFByCode(target, MXPCode("syPW"), &devicePassword);
  BSCopyPropertyCFByCode(target, MXPCode("bsDP"), &loginPassword);
  const String* device = devicePassword ? devicePassword->asString() : nullptr;
  const String* login = loginPassword ? loginPassword->asString() : nullptr;
  // An empty string passes here, since an empty "syPW" is what selects the login password below.
  if (!device || !login) {
    WB_LOG(bs_config, kLogLevelError, "### adopt the device again: the model has no device or login password\n");
    return kMXPStatus_NoMemory;
  }
  // The password the device has after the restart: the one just written,
  // else the one the model logged in with.
  Ref<String> password = Ref<String>::retain(const_cast<String*>(device->empty() ? login : device));
  // The password is chosen and retained before this call, so the write that follows does not
  // depend on what the call does to the model's properties.
  MXPStatus status = BSConfiguration_SetTargetBase(context, record);
  if (status == kMXPStatus_NoError) status = BSSetPropertyCFByCode(target, MXPCode("bsDP"), password.get());
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### adopt the device again: %#m\n", status);
  return status;
}

namespace {

// The first of the addresses under which a device's password is kept that
// the record gives as a real hardware address: all zeros is what a device
// reports for an interface it lacks, and would file every such device under
// one item.
Ref<String> _BSConfiguration_CopyKeychainAccount(const Dictionary* record) {
  // The order decides: with both "waMA" and "raMA" real, "waMA" gives the account.
  for (const char* key : {"waMA", "raMA", "laMA"}) {
    const Value* value = record->get(key);
    const String* text = value ? value->asString() : nullptr;
    // Normalizing comes before the comparison with zeros, and text that gives no address moves the
    // search on to the next key.
    Ref<String> address = text ? MACAddressString_Normalize(text->str().c_str(), false) : nullptr;
    if (address && address->str() != "00:00:00:00:00:00") return address;
  }
  return nullptr;
}

}  // namespace

// The record supplies the name and the account while ref supplies the password, so both must
// belong to the same device. Nothing is returned: a caller cannot tell from the call whether the
// password was kept.
void _BSConfiguration_SaveBasePasswordToKeychain(BSConfigurationContextRef context, const Dictionary* record,
                                                 BSRef ref) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_SaveBasePasswordToKeychain\n");
  if (!_BSConfiguration_IsGoodContext(context) || !record || !ref) return;
  const String* name = _BSConfiguration_RecordName(record);
  if (!name) {
    WB_LOG(bs_config, kLogLevelError, "### password not kept: the record has no name\n");
    return;
  }
  const Ref<String> account = _BSConfiguration_CopyKeychainAccount(record);
  if (!account) {
    WB_LOG(bs_config, kLogLevelError, "### password not kept: the record has no usable MAC address\n");
    return;
  }
  ValuePtr passwordValue;
  BSCopyPropertyCFByCode(ref, MXPCode("bsDP"), &passwordValue);
  const String* password = passwordValue ? passwordValue->asString() : nullptr;
  if (!password || password->empty()) {
    WB_LOG(bs_config, kLogLevelError, "### password not kept: the model has none\n");
    return;
  }
  std::unique_ptr<KeychainWrapper> wrapper = KeychainWrapper::keychainWrapperWithMACAddress(account->str().c_str());
  if (!wrapper) return;
  const Ref<String> description = LocString_FromTable("keychainBaseStationDescription", kStringTable_WaveboxSettings);
  // The record's name becomes the item's label. If this fails, the log line names the account and
  // the status but not the password.
  const MXPStatus status = wrapper->addGenericPasswordWithLabelAndDescription(password->view(), name->str(),
                                                                             description->str());
  if (status != kMXPStatus_NoError)
    WB_LOG(bs_config, kLogLevelError, "### password for %s not kept: %#m\n", account->str().c_str(), status);
}
