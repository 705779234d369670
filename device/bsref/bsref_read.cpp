// Reading a device into its handle's model: the connection with options
// chosen by product, the single reads that identify the device, one
// get-properties request for the chosen codes and its reply loop; and the
// re-reading of single properties behind a setting.
#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_value_codec.h"
#include "device/properties/property_info.h"
#include "host/byte_order.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr MXPDuration kReadTimeout = 60000;
constexpr const char* kReadFunction = "MXPStatus _BSReadConfiguration(MXPClientRef, CFArrayRef, Boolean, BaseStation *)";

// The products that know no login exchange: the client reaches them
// without the secure login.
bool _IsProductWithoutSecureLogin(int32_t product) { return product == 102 || product == 3; }

bool _IsNotThere(MXPStatus status) { return status == kMXPStatus_Absent || status == kMXPStatus_NotFound; }

// The connection options for the product, stored back into the client.
// With a secure login required (by the caller, or an encrypted connection
// by the client's own options), a product without one is refused before
// anything is sent.
MXPStatus _ChooseConnectionOptions(MXPClientRef client, int32_t product, bool requireSecureLogin) {
  MXPClientOptions options = MXPClientGetOptions(client);
  if (_IsProductWithoutSecureLogin(product)) {
    if (requireSecureLogin || (options & kMXPClientOption_RequireEncryption)) {
      WB_LOG(basestation_api, kLogLevelError,
             "### %s: product %d has no secure login, which is required: its password is not sent\n", kReadFunction,
             product);
      return kMXPStatus_SecureLoginUnavailable;
    }
    WB_LOG(basestation_api, kLogLevelWarning,
           "### %s: product %d is reached without the secure login: its password travels in each request header\n",
           kReadFunction, product);
    options = (options | kMXPClientOption_SkipLogin) & ~kMXPClientOption_RequireLogin;
  } else if (requireSecureLogin) {
    options = (options | kMXPClientOption_RequireLogin) & ~kMXPClientOption_SkipLogin;
  } else {
    // A skip-login choice left from an earlier product ID never carries over.
    options &= ~(kMXPClientOption_RequireLogin | kMXPClientOption_SkipLogin);
  }
  MXPClientSetOptions(client, options);
  return kMXPStatus_NoError;
}

// Decodes a value the device sent and stores it as the code's original value.
MXPStatus _StoreDeviceValue(BaseStation* model, MXPPropertyCode code, const std::vector<uint8_t>& bytes) {
  wb::ValuePtr value;
  MXPStatus status = MXPPropertyValue_CreateCFFromBytes(code, bytes.data(), bytes.size(), true, &value);
  if (status == kMXPStatus_NoError && !value) status = kMXPStatus_NoMemory;
  if (status == kMXPStatus_NoError) status = model->SetPropertyFromDevice(code, value.get(), eWhichValue_Original);
  if (status == kMXPStatus_WrongProduct) status = kMXPStatus_NoError;  // a device form of a version not understood
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### %s: value of '%C' not stored: %#m\n", kReadFunction, code, status);
  }
  return status;
}

// The single reads that identify the device, in their order.
MXPStatus _ReadIdentity(MXPClientRef client, BaseStation* model, const char* address, const char* password) {
  for (MXPPropertyCode code : {MXPCode("feat"), MXPCode("fe01"), MXPCode("hw01"), MXPCode("syWV"), MXPCode("syFl")}) {
    std::vector<uint8_t> bytes;
    const MXPStatus status =
        MXPClientGetProperty(client, kMXPClientOption_KeepOpen, kReadTimeout, address, password, code, &bytes);
    if (status != kMXPStatus_NoError) {
      // Only a wrong password, a failing "syFl" or a cancel ends the read.
      const bool ends = status == kMXPStatus_AuthRequired || status == kMXPStatus_Cancelled || code == MXPCode("syFl");
      WB_LOG(basestation_api, ends ? kLogLevelError : kLogLevelNotice, "### %s: reading '%C' failed: %#m\n",
             kReadFunction, code, status);
      if (ends) return status;
      continue;
    }
    if (MXPStatus stored = _StoreDeviceValue(model, code, bytes); stored != kMXPStatus_NoError) return stored;
  }
  return kMXPStatus_NoError;
}

// The supported codes of the device once its capabilities are complete.
// Products below 104 gain capabilities from their feature word only in the
// model's full preparation, which runs after the read; the codes those
// capabilities bring ("Prof", "wdLs", "raEA", ...) are read too, so that a
// later write never sends computed defaults over the device's values. A
// scratch model with the identifying values is prepared fully for them.
std::vector<BSSupportedCode> _CompleteCapabilityList(BaseStation* model) {
  std::span<const BSSupportedCode> rows = model->GetCapabilityList();
  int32_t product = 0;
  if (model->GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current) != kMXPStatus_NoError ||
      product >= 104) {
    return {rows.begin(), rows.end()};
  }
  BaseStation scratch;
  for (MXPPropertyCode code : {MXPCode("feat"), MXPCode("fe01"), MXPCode("hw01"), MXPCode("syWV"), MXPCode("syFl")}) {
    wb::ValuePtr value;
    if (model->GetPropertyForCodeLocked(code, &value, eWhichValue_Original) == kMXPStatus_NoError && value) {
      scratch.SetPropertyForCode(code, value.get(), eWhichValue_Original);
    }
  }
  // Its profile loading may fail on a scratch model; the supported codes are settled before it.
  (void)scratch.Prepare(true);
  std::span<const BSSupportedCode> complete = scratch.GetCapabilityList();
  if (complete.size() < rows.size()) complete = rows;  // a preparation that ended early
  return {complete.begin(), complete.end()};
}

// The codes to request: every supported code, or the caller's codes that
// the device supports. `outNothing` when the caller named none.
MXPStatus _ChooseReadList(BaseStation* model, const wb::Array* codes, std::vector<MXPPropertyElementHeader>* outList,
                          bool* outNothing) {
  *outNothing = false;
  bool everything = !codes;
  if (codes && !model->HasFeature(MXPCode("wiPL"))) {
    // "WiFi" of such a device is built from its legacy radio properties.
    for (size_t i = 0; i < codes->count(); ++i) {
      MXPPropertyCode code = 0;
      if (CFDictionaryGetTypedValue(codes, &code, "[*]:code", static_cast<int>(i)) == kMXPStatus_NoError &&
          code == MXPCode("WiFi")) {
        everything = true;
      }
    }
  }
  const std::vector<BSSupportedCode> supported = _CompleteCapabilityList(model);
  if (everything) {
    for (const BSSupportedCode& row : supported) outList->push_back({row.code, 0, 0});
    return kMXPStatus_NoError;
  }
  if (codes->empty()) {
    *outNothing = true;
    return kMXPStatus_NoError;
  }
  for (size_t i = 0; i < codes->count(); ++i) {
    MXPPropertyCode code = 0;
    const MXPStatus status = CFDictionaryGetTypedValue(codes, &code, "[*]:code", static_cast<int>(i));
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_api, kLogLevelError, "### %s: entry %zu of the codes is no code: %#m\n", kReadFunction, i,
             status);
      return status;
    }
    const bool isSupported =
        std::any_of(supported.begin(), supported.end(), [&](const BSSupportedCode& row) { return row.code == code; });
    if (isSupported) outList->push_back({code, 0, 0});
  }
  return kMXPStatus_NoError;
}

// The get-properties request and its reply, element by element.
MXPStatus _ReadProperties(MXPClientRef client, BaseStation* model, const char* password,
                          const std::vector<MXPPropertyElementHeader>& list) {
  const char* headerPassword = MXPClientIsEncrypted(client) ? "" : password;
  MXPStatus status = MXPClientSendGetRequest(client, kMXPClientOption_KeepOpen, headerPassword, list.size(), list.data());
  MXPMessageHeaderFields header{};
  if (status == kMXPStatus_NoError) status = MXPClientReceiveHeader(client, kReadTimeout, &header);
  std::vector<uint8_t> bytes;
  while (status == kMXPStatus_NoError) {
    MXPPropertyElementHeader element;
    // Checks the size of end and error elements, and caps every value, before anything is allocated.
    status = MXPClientReceiveElementHeader(client, kReadTimeout, &element);
    if (status != kMXPStatus_NoError) break;
    const bool carriesStatus = element.code == 0 || (element.flags & kMXPElementFlag_Error);
    bytes.resize(carriesStatus ? 4 : element.size);
    if (!bytes.empty()) status = MXPClientReceive(client, 0, kReadTimeout, bytes.size(), bytes.size(), bytes.data(), nullptr);
    if (status != kMXPStatus_NoError) break;
    if (!carriesStatus) {
      if (element.flags & kMXPElementFlag_Scrambled) MXPMessageHeader_DescrambleValue(bytes.size(), bytes.data());
      status = _StoreDeviceValue(model, element.code, bytes);
      continue;
    }
    if (element.code != 0) {
      const auto error = static_cast<MXPStatus>(ByteOrder_ReadBig32(bytes.data()));
      WB_LOG(basestation_api, kLogLevelError, "read property error (code='%C' error = %#m)\n", element.code, error);
      continue;
    }
    // The end element: the reply is complete.
    status = model->Prepare(true);
    if (status == kMXPStatus_NoError) model->SetReadSettingsDone();
    return status;
  }
  WB_LOG(basestation_api, kLogLevelError, "### %s: reading the properties failed: %#m\n", kReadFunction, status);
  return status;
}

MXPStatus _ReadWithConnection(MXPClientRef client, const wb::Array* codes, bool requireSecureLogin,
                              BaseStation* model) {
  int32_t product = 0;
  MXPStatus status = model->GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### %s: no product ID: %#m\n", kReadFunction, status);
    return status;
  }
  status = _ChooseConnectionOptions(client, product, requireSecureLogin);
  if (status != kMXPStatus_NoError) return status;
  std::string address, password;
  status = BSGetConnectionTarget(model, &address, &password);
  if (status != kMXPStatus_NoError) return status;
  status = MXPClientSetUpConnection(client, address.c_str(), password.c_str(), MXPClientGetOptions(client));
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### %s: no connection to %s: %#m\n", kReadFunction, address.c_str(),
           status);
    return status;
  }
  status = _ReadIdentity(client, model, address.c_str(), password.c_str());
  if (status != kMXPStatus_NoError) return status;
  status = model->Prepare(false);
  if (status != kMXPStatus_NoError) return status;

  std::vector<MXPPropertyElementHeader> list;
  bool nothing = false;
  status = _ChooseReadList(model, codes, &list, &nothing);
  if (status != kMXPStatus_NoError || nothing) return status;
  // The single reads kept the connection open; a failed one may have closed it.
  status = MXPClientSetUpConnection(client, address.c_str(), password.c_str(), 0);
  if (status != kMXPStatus_NoError) return status;
  return _ReadProperties(client, model, password.c_str(), list);
}

MXPStatus _DecodeInModelForm(BaseStation* model, MXPPropertyCode code, const std::vector<uint8_t>& bytes,
                             wb::ValuePtr* outDevice, wb::ValuePtr* outModel) {
  MXPStatus status = MXPPropertyValue_CreateCFFromBytes(code, bytes.data(), bytes.size(), true, outDevice);
  if (status == kMXPStatus_NoError && !*outDevice) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return status;
  *outModel = *outDevice;
  if (BaseStation::HasDeviceForm(code)) status = model->ConvertFromDevice(code, outDevice->get(), outModel);
  return status;
}

// The radio index a key path names ("WiFi.radios.[1].raNm" or
// "WiFi.radios.1.raNm"), or -1 for the default or every radio.
int _RadioIndexOfPath(const char* path) {
  const char* radios = std::strstr(path, "radios.");
  if (!radios) return -1;
  const char* p = radios + std::strlen("radios.");
  const bool bracketed = *p == '[';
  if (bracketed) ++p;
  const char* digits = p;
  int index = 0;
  for (; *p >= '0' && *p <= '9' && index < 1000; ++p) index = index * 10 + (*p - '0');
  if (p == digits || (bracketed && *p++ != ']')) return -1;
  return *p == '.' ? index : -1;
}

const wb::Array* _Radios(const wb::Value* wifi) {
  const wb::Dictionary* settings = wifi ? wifi->asDictionary() : nullptr;
  const wb::Value* radios = settings ? settings->get("radios") : nullptr;
  return radios ? radios->asArray() : nullptr;
}

const wb::Dictionary* _RadioAt(const wb::Array* radios, size_t index) {
  const wb::Value* radio = radios ? radios->at(index) : nullptr;
  return radio ? radio->asDictionary() : nullptr;
}

bool _SameValue(const wb::Value* a, const wb::Value* b) { return a == b || (a && b && a->equals(*b)); }

// The keys of `edited` whose values differ from `before`.
std::vector<const wb::Dictionary::Entry*> _EditedEntries(const wb::Dictionary* edited, const wb::Dictionary* before) {
  std::vector<const wb::Dictionary::Entry*> entries;
  for (const auto& entry : *edited) {
    if (!_SameValue(entry.value.get(), before ? before->get(*entry.key) : nullptr)) entries.push_back(&entry);
  }
  return entries;
}

bool _HasKey(const std::vector<const wb::Dictionary::Entry*>& entries, std::string_view key) {
  return std::any_of(entries.begin(), entries.end(), [&](const wb::Dictionary::Entry* entry) {
    return entry->key->asString() && entry->key->asString()->view() == key;
  });
}

// "WiFi" read afresh, then the pending radio edits other than the refreshed
// code's made again over the new original, through the model's setters, so
// that what they derive (the key "raWE" from the network name and pass
// phrase) follows the values they now meet.
MXPStatus _RefreshRadioSetting(BSRef ref, MXPPropertyCode code, const char* path) {
  BaseStation* model = ref->model;
  wb::ValuePtr pending, before;
  {
    BaseStation::Locker lock(*model);
    MXPStatus status = model->GetPropertyForCodeLocked(MXPCode("WiFi"), &pending, eWhichValue_New);
    if (status != kMXPStatus_NoError && !_IsNotThere(status)) return status;
    if (pending) {
      pending = wb::ValueDeepCopy(pending.get(), wb::Mutability::Immutable);
      status = model->GetPropertyForCodeLocked(MXPCode("WiFi"), &before, eWhichValue_Original);
      if (status != kMXPStatus_NoError && !_IsNotThere(status)) return status;
      if (before) before = wb::ValueDeepCopy(before.get(), wb::Mutability::Immutable);
    }
  }
  MXPStatus status = BSReadPropertyFromDevice(ref, MXPCode("WiFi"), nullptr);
  if (status != kMXPStatus_NoError || !pending || !pending->asDictionary()) return status;

  BaseStation::Locker lock(*model);
  const std::string codeText = BSCreateStringFromPropertyCode(code)->str();
  const int refreshedRadio = _RadioIndexOfPath(path);
  auto reapply = [&](const std::string& keyPath, const wb::Value* value) {
    const MXPStatus set = model->SetPropertyCF(keyPath.c_str(), const_cast<wb::Value*>(value), eWhichValue_Current);
    if (set != kMXPStatus_NoError && status == kMXPStatus_NoError) status = set;
  };
  for (const wb::Dictionary::Entry* entry : _EditedEntries(pending->asDictionary(), before ? before->asDictionary() : nullptr)) {
    const wb::String* key = entry->key->asString();
    if (key && key->view() != "radios") reapply("WiFi." + key->str(), entry->value.get());
  }
  const wb::Array* editedRadios = _Radios(pending.get());
  const wb::Array* beforeRadios = _Radios(before.get());
  for (size_t i = 0; editedRadios && i < editedRadios->count(); ++i) {
    const wb::Dictionary* edited = _RadioAt(editedRadios, i);
    if (!edited) continue;
    const bool refreshedHere = refreshedRadio < 0 || static_cast<size_t>(refreshedRadio) == i;
    const auto entries = _EditedEntries(edited, _RadioAt(beforeRadios, i));
    // A key the model derived from an edited name or pass phrase is derived again.
    const bool keyDerived = _HasKey(entries, "raNm") || _HasKey(entries, "raCr");
    for (const wb::Dictionary::Entry* entry : entries) {
      const wb::String* key = entry->key->asString();
      if (!key || (refreshedHere && key->view() == codeText) || (keyDerived && key->view() == "raWE")) continue;
      reapply("WiFi.radios.[" + std::to_string(i) + "]." + key->str(), entry->value.get());
    }
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### pending radio edits not all kept after a refresh: %#m\n", status);
  }
  return status;
}

}  // namespace

MXPStatus _BSReadConfiguration(MXPClientRef client, const wb::Array* codes, bool requireSecureLogin,
                               BaseStation* model) {
  if (!client || !model) return kMXPStatus_MissingOrWrongType;
  const MXPStatus status = _ReadWithConnection(client, codes, requireSecureLogin, model);
  MXPClientTearDownConnection(client);
  return status;
}

MXPStatus BSReadConfiguration(BSRef ref, const wb::Array* codes, bool requireSecureLogin) {
  if (!ref) return kMXPStatus_MissingOrWrongType;
  if (!ref->model) return kMXPStatus_NoDeviceModel;
  MXPClientRef client = nullptr;
  MXPStatus status = BSCopyClientForOperation(ref, &client);
  if (status == kMXPStatus_NoError) status = _BSReadConfiguration(client, codes, requireSecureLogin, ref->model);
  if (status == kMXPStatus_NoError) status = BSSynthesizeWiFiFromLegacyProperties(ref);
  return status;
}

MXPStatus BSReadPropertyFromDevice(BSRef ref, MXPPropertyCode code, bool* outChanged) {
  if (!ref || code == 0) return kMXPStatus_MissingOrWrongType;
  BaseStation* model = ref->model;
  if (!model) return kMXPStatus_NoDeviceModel;
  BSDeviceLink link;
  MXPStatus status = BSCopyDeviceLink(ref, &link);
  std::vector<uint8_t> bytes;
  if (status == kMXPStatus_NoError) {
    status = MXPClientGetProperty(link.client, kMXPClientOption_KeepOpen, kReadTimeout, link.address.c_str(),
                                  link.password.c_str(), code, &bytes);
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### reading '%C' from the device failed: %#m\n", code, status);
    return status;
  }
  if (bytes.empty()) return kMXPStatus_NoError;
  wb::ValuePtr deviceValue, modelValue;
  status = _DecodeInModelForm(model, code, bytes, &deviceValue, &modelValue);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### value of '%C' cannot be decoded: %#m\n", code, status);
    return status;
  }
  BaseStation::Locker lock(*model);
  if (outChanged) {
    wb::ValuePtr current;
    const MXPStatus found = model->GetPropertyForCodeLocked(code, &current, eWhichValue_Current);
    *outChanged = _IsNotThere(found) || !current || !_SameValue(current.get(), modelValue.get());
  }
  status = model->SetPropertyFromDevice(code, deviceValue.get(), eWhichValue_Original);
  if (status == kMXPStatus_NoError) status = model->SetPropertyForCode(code, nullptr, eWhichValue_Current);
  return status;
}

MXPStatus BSRefreshProperty(BSRef ref, const char* path) {
  if (!ref || !ref->model || !path || !*path) return kMXPStatus_MissingOrWrongType;
  const MXPPropertyCode code = PropertyInfo_CodeFromPath(path);
  const bool radioSetting = BaseStation::IsRadioCode(code) && ref->model->HasFeature(MXPCode("wiPL"));
  const MXPPropertyCode refreshed = radioSetting ? MXPCode("WiFi") : code;
  const PropertyInfo* row = PropertyInfoMap_Get().find(refreshed);
  if (!row || row->deviceCode == 0) return kMXPStatus_Absent;
  if (!BSIsPropertyAvailable(ref, refreshed)) return kMXPStatus_NoError;
  if (radioSetting) return _RefreshRadioSetting(ref, code, path);
  return BSReadPropertyFromDevice(ref, row->deviceCode, nullptr);
}

MXPStatus BSRefreshPropertyByCode(BSRef ref, MXPPropertyCode code) {
  wb::Ref<wb::String> text = BSCreateStringFromPropertyCode(code);
  if (!text) return kMXPStatus_MissingOrWrongType;
  return BSRefreshProperty(ref, text->str().c_str());
}
