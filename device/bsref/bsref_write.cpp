// Writing a device handle's pending changes with the least disruptive
// method the device offers: two device function calls that allow a minimal
// restart ("minr"), one encoded element of the changed settings ("drTY"), or
// every writable setting in one set stream followed by a restart command.
// The write leaves the pending changes in place; the caller commits them.
#include "device/bsref/bsref_internal.h"

#include "core/values/cf_typed_value.h"
#include "core/values/cfl_binary.h"
#include "device/basestation/time_zone.h"
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_property_table.h"
#include "device/mxp/mxp_value_codec.h"
#include "device/properties/property_info.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr MXPDuration kWriteTimeout = 60000;
constexpr const char* kWriteSignature = "MXPStatus BSWriteWithMinimalRestart(BSRef, Boolean *, CFArrayRef *)";

// Logs a failure of the write and hands its status back.
MXPStatus _Failed(const char* what, MXPStatus status) {
  WB_LOG(basestation_api, kLogLevelError, "### %s: %s: %d\n", kWriteSignature, what, status);
  return status;
}

// One element of the full write, encoded before the stream opens.
struct EncodedElement {
  MXPPropertyElementHeader header;
  std::vector<uint8_t> bytes;
  bool changed = false;  // the element carries a pending change
};

bool _HasPendingChange(BaseStation* model, MXPPropertyCode code) {
  wb::ValuePtr pending;
  return model->GetPropertyForCodeLocked(code, &pending, eWhichValue_New) == kMXPStatus_NoError && pending;
}

// An encoded property list the device reported as nothing (a value of no
// bytes reads as an empty container) goes back as nothing. An emptied list
// the user changed is sent, so that the device drops its entries.
bool _IsEmptyUnchangedList(BaseStation* model, MXPPropertyCode code, const wb::Value& value) {
  const bool empty = (value.asDictionary() && value.asDictionary()->empty()) ||
                     (value.asArray() && value.asArray()->count() == 0);
  return empty && !_HasPendingChange(model, code);
}

// Every writable setting the device takes, copied and encoded. A failure
// here ends the write before anything is sent.
MXPStatus _EncodeAllProperties(BSRef ref, std::vector<EncodedElement>* outElements) {
  BaseStation* model = ref->model;
  const bool radiosInWiFi = model->HasFeature(MXPCode("wiPL"));
  const std::vector<BSSupportedCode> rows = [&] {
    BaseStation::Locker lock(*model);
    const std::span<const BSSupportedCode> list = model->GetCapabilityList();
    return std::vector<BSSupportedCode>(list.begin(), list.end());
  }();
  const PropertyInfoMap& descriptors = PropertyInfoMap_Get();
  for (const BSSupportedCode& row : rows) {
    const MXPPropertyCode code = row.code;
    const PropertyInfo* descriptor = descriptors.find(code);
    if (descriptor && descriptor->isReadOnly()) continue;
    if (radiosInWiFi && BSIsLegacyRadioCode(code)) continue;
    if (!BSIsPropertyAvailable(ref, code)) continue;
    // A device form this program could not read holds no value of the
    // device's; only what the user set in its place is sent.
    if (!model->IsDeviceFormUnderstood(code) && !_HasPendingChange(model, code)) continue;
    wb::ValuePtr value;
    MXPStatus status = model->CopyPropertyForCodeLocked(code, &value);
    // No profile data to send: the stored profiles stay as the device has them.
    if (status == kMXPStatus_NotInUse && code == MXPCode("Prof")) continue;
    if (status != kMXPStatus_NoError || !value) {
      wb::ValuePtr current;
      const MXPStatus held = model->GetPropertyForCodeLocked(code, &current, eWhichValue_Current);
      if ((held == kMXPStatus_NoError || held == kMXPStatus_Absent) && !current) {
        WB_LOG(basestation_api, kLogLevelError, "### %s: no value for '%C'\n", kWriteSignature, code);
        return kMXPStatus_UnusableValue;
      }
      // What the user changed must reach the device, or the write fails:
      // a commit afterwards would take it as written.
      if (_HasPendingChange(model, code)) {
        WB_LOG(basestation_api, kLogLevelError, "### %s: changed '%C' cannot be converted: %d\n", kWriteSignature,
               code, status);
        return status;
      }
      WB_LOG(basestation_api, kLogLevelVerbose, "%s: '%C' left out: %d\n", kWriteSignature, code, status);
      continue;
    }
    EncodedElement element{{code, row.flags, 0}, {}, _HasPendingChange(model, code)};
    try {
      status = MXPPropertyValue_CopyBytesFromCF(code, *value, true, &element.bytes);
    } catch (const std::bad_alloc&) {
      status = kMXPStatus_NoMemory;
    }
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_api, kLogLevelError, "### %s: '%C' cannot be encoded: %d\n", kWriteSignature, code, status);
      return status;
    }
    if (row.type == kMXPPropertyType_PropertyList && (element.bytes.empty() || _IsEmptyUnchangedList(model, code, *value))) {
      continue;
    }
    if (element.bytes.size() > kMXPMaxElementSize) {
      WB_LOG(basestation_api, kLogLevelError, "### %s: '%C' is too large: %zu bytes\n", kWriteSignature, code,
             element.bytes.size());
      return kMXPStatus_TooLarge;
    }
    element.header.size = static_cast<uint32_t>(element.bytes.size());
    outElements->push_back(std::move(element));
  }
  return kMXPStatus_NoError;
}

// The stream of the full write on a set-up connection: header, elements,
// "mxFN", the restart command and the end element, then the replies.
MXPStatus _SendAllProperties(const BSDeviceLink& link, const std::vector<EncodedElement>& elements,
                             MXPPropertyCode restart) {
  MXPClientRef client = link.client;
  const char* headerPassword = MXPClientIsEncrypted(client) ? "" : link.password.c_str();
  MXPStatus status = MXPClientSendHeader(client, kMXPClientOption_KeepOpen, headerPassword,
                                         kMXPCommand_SetProperties, kMXPStreamedBodyLength, nullptr);
  MXPMessageHeaderFields reply{};
  if (status == kMXPStatus_NoError) status = MXPClientReceiveHeader(client, kWriteTimeout, &reply);
  for (size_t i = 0; status == kMXPStatus_NoError && i < elements.size(); ++i) {
    const EncodedElement& element = elements[i];
    status = MXPClientSendElement(client, kMXPClientOption_BufferWrites, element.header,
                                  element.bytes.empty() ? nullptr : element.bytes.data());
  }
  for (MXPPropertyCode command : {MXPCode("mxFN"), restart}) {
    if (status == kMXPStatus_NoError) {
      status = MXPClientSendElement(client, kMXPClientOption_BufferWrites, {command, 0, 0}, nullptr);
    }
  }
  if (status == kMXPStatus_NoError) status = MXPClientSendElementTerminator(client, kMXPClientOption_BufferWrites, 0);
  if (status == kMXPStatus_NoError) status = MXPClientFlushWrites(client, kMXPNoTimeout);
  // A refused change fails the write, so that the caller does not commit a
  // value the device kept out; a refused setting the user left as it was
  // changes nothing the model holds and is only logged.
  MXPStatus refusal = kMXPStatus_NoError;
  while (status == kMXPStatus_NoError) {
    MXPSetReply answer{};
    status = MXPClientReceiveSetReply(client, kWriteTimeout, &answer);
    if (status != kMXPStatus_NoError || answer.code == 0) break;
    if (answer.status == kMXPStatus_NoError) continue;
    const bool changed = std::any_of(elements.begin(), elements.end(), [&](const EncodedElement& element) {
      return element.header.code == answer.code && element.changed;
    });
    WB_LOG(basestation_api, kLogLevelError, "### %s: device refused %s'%C': %d\n", kWriteSignature,
           changed ? "the change of " : "", answer.code, answer.status);
    if (changed && refusal == kMXPStatus_NoError) refusal = answer.status;
  }
  return status == kMXPStatus_NoError ? refusal : status;
}

}  // namespace

MXPStatus BSParseDirtyPlist(BSRef ref, wb::Ref<wb::Dictionary>* outResult) {
  if (!ref || !ref->model || !outResult) return kMXPStatus_MissingOrWrongType;
  outResult->reset();
  BaseStation* model = ref->model;
  if (!model->HasFeature(MXPCode("minr"))) return kMXPStatus_NoError;
  MXPStatus status = model->PrepareSettingsForWrite();
  if (status != kMXPStatus_NoError) return status;
  wb::Ref<wb::Dictionary> dirty = wb::Dictionary::create();
  status = model->CopyDirtyProperties(dirty.get());
  if (status != kMXPStatus_NoError) return _Failed("changed settings cannot be gathered", status);
  BSDeviceLink link;
  status = BSCopyDeviceLink(ref, &link);
  if (status != kMXPStatus_NoError) return status;
  wb::ValuePtr outputs;
  status = MXPClientCallRPC(link.client, kMXPClientOption_KeepOpen, kWriteTimeout, link.address.c_str(),
                            link.password.c_str(), &outputs, "mxpd.parseDirtyPlist", "drTY=%O", dirty.get());
  if (status != kMXPStatus_NoError) return _Failed("mxpd.parseDirtyPlist failed", status);
  const wb::Dictionary* answer = outputs ? outputs->asDictionary() : nullptr;
  if (!answer) return _Failed("mxpd.parseDirtyPlist gave no outputs", kMXPStatus_DeviceNoMemory);
  wb::Ref<wb::Dictionary> result = wb::Dictionary::create();
  for (const wb::Dictionary::Entry& entry : *answer) {
    if (!result->set(entry.key, entry.value)) return kMXPStatus_NoMemory;
  }
  if (!result->set("drTY", dirty)) return kMXPStatus_NoMemory;
  *outResult = std::move(result);
  return kMXPStatus_NoError;
}

MXPStatus BSSetDirtyPlist(BSRef ref, const wb::Dictionary* dirty, bool allowMinimal) {
  if (!ref || !ref->model || !dirty) return kMXPStatus_MissingOrWrongType;
  if (!ref->model->HasFeature(MXPCode("minr"))) return kMXPStatus_NoError;
  BSDeviceLink link;
  MXPStatus status = BSCopyDeviceLink(ref, &link);
  if (status != kMXPStatus_NoError) return status;
  status = MXPClientCallRPC(link.client, 0, kWriteTimeout, link.address.c_str(), link.password.c_str(), nullptr,
                            "mxpd.setDirtyPlist", "drTY=%OallowMinimal=%b", const_cast<wb::Dictionary*>(dirty),
                            allowMinimal ? 1 : 0);
  return status == kMXPStatus_NoError ? status : _Failed("mxpd.setDirtyPlist failed", status);
}

MXPStatus BSWriteDirtyTypeProperties(BSRef ref) {
  if (!ref || !ref->model) return kMXPStatus_MissingOrWrongType;
  BaseStation* model = ref->model;
  wb::Ref<wb::Array> codes = wb::Array::create();
  if (model->CopyChangedCodes(codes.get()) != kMXPStatus_NoError || !codes->append(wb::MakeString("ctim")) ||
      !codes->append(wb::MakeString("lcVs"))) {
    return kMXPStatus_NoMemory;
  }
  wb::Ref<wb::Dictionary> changed = wb::Dictionary::create();
  for (const wb::ValuePtr& entry : *codes) {
    const wb::String* text = entry ? entry->asString() : nullptr;
    if (!text) return kMXPStatus_NotFound;
    // The text after the last point, or the whole text, when that is four characters; else 0.
    const MXPPropertyCode code = PropertyInfo_CodeFromPath(text->str().c_str());
    if (code == 0 || !model->IsCapabilitySupported(code)) continue;
    wb::ValuePtr value;
    const MXPStatus status = model->CopyPropertyForCodeLocked(code, &value);
    if (status == kMXPStatus_NotInUse && code == MXPCode("Prof")) continue;  // no profile data to send
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_api, kLogLevelError, "### %s: '%C' cannot be copied: %d\n", kWriteSignature, code, status);
      return status;
    }
    if (!changed->set(wb::MakeString(text->str()), value)) return kMXPStatus_NoMemory;
  }
  wb::ValuePtr encoded;
  MXPStatus status = CFLBinary_CreateData(*changed, &encoded);
  if (status != kMXPStatus_NoError) return _Failed("changed settings cannot be encoded", status);
  BSDeviceLink link;
  status = BSCopyDeviceLink(ref, &link);
  if (status != kMXPStatus_NoError) return status;
  const wb::Data* bytes = encoded->asData();
  status = MXPClientSetProperty(link.client, 0, kWriteTimeout, link.address.c_str(), link.password.c_str(),
                                MXPCode("drTY"), bytes->bytes(), bytes->size());
  return status == kMXPStatus_NoError ? status : _Failed("drTY write failed", status);
}

MXPStatus BSWriteAllProperties(BSRef ref) {
  if (!ref || !ref->model || !ref->client) return kMXPStatus_MissingOrWrongType;
  std::vector<EncodedElement> elements;
  MXPStatus status = _EncodeAllProperties(ref, &elements);
  if (status != kMXPStatus_NoError) return status;
  BSDeviceLink link;
  status = BSCopyDeviceLink(ref, &link);
  if (status != kMXPStatus_NoError) return status;
  const MXPPropertyCode restart = ref->model->HasFeature(MXPCode("RsIN")) ? MXPCode("mxRI") : MXPCode("mxRB");
  status = MXPClientSetUpConnection(link.client, link.address.c_str(), link.password.c_str(), 0);
  if (status == kMXPStatus_NoError) status = _SendAllProperties(link, elements, restart);
  MXPClientTearDownConnection(link.client);
  return status == kMXPStatus_NoError ? status : _Failed("full write failed", status);
}

MXPStatus BSWriteWithMinimalRestart(BSRef ref, bool* outMinimal, wb::Ref<wb::Array>* outInterruptions) {
  if (outMinimal) *outMinimal = false;
  if (outInterruptions) outInterruptions->reset();
  if (!ref || !ref->model) return kMXPStatus_MissingOrWrongType;
  BaseStation* model = ref->model;
  char identity[16];
  MXPStatus status = CopyClientVersionString(identity, sizeof(identity));
  if (status == kMXPStatus_NoError) status = BSSyncLegacyPropertiesFromWiFi(ref);
  // The writer identity goes with every method; the preparation adds the
  // client version "lcVr", the time zone, profiles and clocks.
  if (status == kMXPStatus_NoError) {
    status = model->SetPropertyStringForCode(MXPCode("lcVs"), identity, eWhichValue_Current);
  }
  if (status == kMXPStatus_NoError) status = model->PrepareSettingsForWrite();
  if (status != kMXPStatus_NoError) return _Failed("settings cannot be prepared", status);
  if (!model->HasFeature(MXPCode("minr"))) {
    return model->HasFeature(MXPCode("drTY")) ? BSWriteDirtyTypeProperties(ref) : BSWriteAllProperties(ref);
  }

  wb::Ref<wb::Dictionary> result;
  status = BSParseDirtyPlist(ref, &result);
  if (status != kMXPStatus_NoError) return status;
  if (!result) return kMXPStatus_NoMemory;
  wb::Dictionary* dirty = nullptr;
  status = CFDictionaryGetTypedValue(result.get(), &dirty, "drTY:CFDictionary");
  if (status != kMXPStatus_NoError) return status;
  // The device's verdict is checked before it applies anything.
  wb::String* verdict = nullptr;
  status = CFDictionaryGetTypedValue(result.get(), &verdict, "result:CFString");
  if (status != kMXPStatus_NoError) return _Failed("mxpd.parseDirtyPlist answered without \"result\"", status);
  // Only the codes: the values hold passwords and keys.
  wb::Ref<wb::Array> keys = wb::Array::create();
  for (const wb::Dictionary::Entry& entry : *dirty) keys->append(entry.key);
  WB_LOG(basestation_api, kLogLevelInfo, "dirtyProperties: %@\n", keys.get());
  status = BSSetDirtyPlist(ref, dirty, true);
  if (status != kMXPStatus_NoError) return status;
  const bool minimal = verdict->view() == "minimal";
  if (outMinimal) *outMinimal = minimal;
  if (!outInterruptions || !minimal) return kMXPStatus_NoError;
  wb::Array* interruptions = nullptr;
  status = CFDictionaryGetTypedValue(result.get(), &interruptions, "interruptions:CFArray");
  if (status == kMXPStatus_NotFound) {
    // The device has applied the changes; it only did not say what its
    // restart interrupts.
    WB_LOG(basestation_api, kLogLevelWarning, "### %s: minimal restart without \"interruptions\"\n", kWriteSignature);
    *outInterruptions = wb::Array::create();
    return kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return status;
  *outInterruptions = wb::Ref<wb::Array>::retain(interruptions);
  return kMXPStatus_NoError;
}
