// The eight properties a device exchanges in a form of its own: the profile
// blob, the radio settings, four binary tables, the pass phrase and the WAN
// connection word.
#include "device/basestation/basestation.h"

#include "core/text/hex_text.h"
#include "core/values/cf_typed_value.h"
#include "device/basestation/basestation_converters.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/bsref/bs_settings_records.h"
#include "device/mxp/mxp_value_codec.h"
#include "host/byte_order.h"

#include <cstring>
#include <vector>

namespace {

// The first four bytes hold the version and the next four the record count, both big-endian. The
// other eight are not looked at on reading and go out as zeros.
constexpr size_t kTableHeaderSize = 16;
// Six address bytes come first and the description starts at byte 6, which leaves it 34 bytes.
// kBSPeerMACDescriptionMax must not exceed that, or reading and writing would run into the next
// record.
constexpr size_t kPeerMACRecordSize = 40;
constexpr uint32_t kPrinterTableVersion = 3;

// What differs between the tables, so that one reader and one writer can serve all four codes.
struct TableForm {
  uint32_t version;
  size_t recordSize;
  MXPStatus shortStatus;  // the status of data shorter than its count says
};

// Also serves as the test for a table code. On false outForm is left unset, so callers may read it
// only after true.
bool _TableForm(MXPPropertyCode code, TableForm* outForm) {
  switch (code) {
    case MXPCode("mxTa"):
    case MXPCode("wdLs"): *outForm = {0, kPeerMACRecordSize, kMXPStatus_MissingOrWrongType}; return true;
    case MXPCode("pmTa"): *outForm = {0, kBSPortMapRecordSize, kMXPStatus_MissingOrWrongType}; return true;
    case MXPCode("prnR"): *outForm = {kPrinterTableVersion, kBSUSBPrinterEntrySize, kMXPStatus_SizeOutOfRange}; return true;
    default: return false;
  }
}

// The default branch takes "mxTa" and "wdLs", which share one record layout. It would treat any
// other code the same way, so call this only with codes that _TableForm accepts.
bool _RecordToDictionary(MXPPropertyCode code, const uint8_t* record, wb::Ref<wb::Dictionary>* outEntry) {
  switch (code) {
    case MXPCode("pmTa"): return BSSettings_CreatePortMapRecord(record, outEntry);
    case MXPCode("prnR"): return BSSettings_CreateUSBPrinterRecord(record, outEntry);
    default: {
      const char* text = reinterpret_cast<const char*>(record + 6);
      // The length is bounded because a description that fills its field has no terminating zero;
      // a plain strlen would run on into the following record.
      return BSSettings_CreatePeerMACRecord(record, std::string_view(text, strnlen(text, kBSPeerMACDescriptionMax)),
                                            outEntry);
    }
  }
}

// The record must arrive zeroed. A description is copied without its terminator, and the zeros
// already there pad the rest of the field.
bool _DictionaryToRecord(MXPPropertyCode code, const wb::Dictionary* entry, uint8_t* record) {
  switch (code) {
    case MXPCode("pmTa"): return BSSettings_ParsePortMapRecord(entry, record);
    case MXPCode("prnR"): return BSSettings_ParseUSBPrinterRecord(entry, record);
    default: {
      char description[kBSPeerMACDescriptionMax + 1];
      if (!BSSettings_ParsePeerMACRecord(entry, record, description, sizeof(description))) return false;
      std::memcpy(record + 6, description, std::strlen(description));
      return true;
    }
  }
}

// Checks run from the outside in: type, emptiness, header, version, length, then the records.
// outValue is written only on success, so a refused table leaves the caller's value as it was.
MXPStatus _TableFromDevice(MXPPropertyCode code, const TableForm& form, const wb::Value* deviceValue,
                           wb::ValuePtr* outValue) {
  const wb::Data* data = deviceValue->asData();
  if (!data) return kMXPStatus_MissingOrWrongType;
  auto entries = wb::Array::create();
  // No bytes at all is a valid table without entries, so this has to come before the header check,
  // which would refuse it.
  if (data->size() == 0) {
    *outValue = std::move(entries);
    return kMXPStatus_NoError;
  }
  if (data->size() < kTableHeaderSize) return form.shortStatus;
  const uint8_t* bytes = data->bytes();
  // The version is judged before the count: a table with a full header but another version gives
  // kMXPStatus_WrongProduct even if it is also too short. SetPropertyFromDevice depends on that
  // status to keep the stored value.
  if (ByteOrder_ReadBig32(bytes) != form.version) return kMXPStatus_WrongProduct;
  const uint64_t count = ByteOrder_ReadBig32(bytes + 4);
  // In 64 bits, so that a large count cannot wrap past the length check.
  if (uint64_t{kTableHeaderSize} + uint64_t{form.recordSize} * count > data->size()) return form.shortStatus;
  // Reserving has to wait for the length check, which limits the count to what the data can hold:
  // two peers need 16 + 2 × 40 = 96 bytes. Bytes beyond the last record are ignored.
  entries->reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    wb::Ref<wb::Dictionary> entry;
    // One refused record fails the whole table; no shortened list is returned.
    if (!_RecordToDictionary(code, bytes + kTableHeaderSize + i * form.recordSize, &entry)) {
      return kMXPStatus_DeviceTableRecord;
    }
    entries->append(std::move(entry));
  }
  *outValue = std::move(entries);
  return kMXPStatus_NoError;
}

// The buffer starts as zeros, which the record writers and the unused header bytes rely on. An
// empty list becomes a 16-byte header with count 0, not empty data, so a table read from no bytes
// does not go back as no bytes.
MXPStatus _TableToDevice(MXPPropertyCode code, const TableForm& form, const wb::Value* value,
                         wb::ValuePtr* outValue) {
  const wb::Array* entries = value->asArray();
  if (!entries) return kMXPStatus_MissingOrWrongType;
  std::vector<uint8_t> bytes(kTableHeaderSize + entries->count() * form.recordSize, 0);
  ByteOrder_WriteBig32(bytes.data(), form.version);
  ByteOrder_WriteBig32(bytes.data() + 4, static_cast<uint32_t>(entries->count()));
  for (size_t i = 0; i < entries->count(); ++i) {
    // A null entry and an entry that is not a dictionary both end the conversion with
    // kMXPStatus_Absent.
    const wb::Dictionary* entry = entries->at(i) ? entries->at(i)->asDictionary() : nullptr;
    if (!entry) return kMXPStatus_Absent;
    if (!_DictionaryToRecord(code, entry, bytes.data() + kTableHeaderSize + i * form.recordSize)) {
      return kMXPStatus_DeviceTableRecord;
    }
  }
  return MXPPropertyValue_CreateCFFromBytes(code, bytes.data(), bytes.size(), true, outValue);
}

}  // namespace

// Decides for SetPropertyFromDevice and CopyPropertyForDevice whether a value is converted at all.
// It must name the four table codes and the four in the switches of both Convert methods; a code
// left out here would pass through unconverted.
bool BaseStation::HasDeviceForm(MXPPropertyCode code) {
  switch (code) {
    case MXPCode("Prof"):
    case MXPCode("WiFi"):
    case MXPCode("mxTa"):
    case MXPCode("pmTa"):
    case MXPCode("prnR"):
    case MXPCode("raCr"):
    case MXPCode("waCV"):
    case MXPCode("wdLs"): return true;
    default: return false;
  }
}

// SetPropertyFromDevice calls this while it holds the lock, so Locker has to allow nesting. For
// "WiFi" the result can be deviceValue itself, changed in place.
MXPStatus BaseStation::ConvertFromDevice(MXPPropertyCode code, wb::Value* deviceValue, wb::ValuePtr* outValue) {
  if (!deviceValue || !outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  TableForm form;
  if (_TableForm(code, &form)) return _TableFromDevice(code, form, deviceValue, outValue);
  switch (code) {
    case MXPCode("Prof"): {
      const wb::Data* blob = deviceValue->asData();
      if (!blob) return kMXPStatus_MissingOrWrongType;
      wb::Ref<wb::Dictionary> settings;
      MXPStatus status = CopySettingsFromBlob(blob, &settings);
      if (status == kMXPStatus_NoError) *outValue = std::move(settings);
      return status;
    }
    case MXPCode("WiFi"): return _ConvertRadiosFromDevice(deviceValue, outValue);
    case MXPCode("raCr"): return CoerceCFValueToType(nullptr, deviceValue, wb::ValueKind::String, outValue);
    case MXPCode("waCV"): {
      // The word keeps its bits outside 0xF00, because _MergeWANConfig later takes them from the
      // stored original.
      const wb::Number* number = deviceValue->asNumber();
      if (!number) return kMXPStatus_WrongSize;
      *outValue = wb::MakeNumber(static_cast<uint32_t>(number->int64Value()));
      return kMXPStatus_NoError;
    }
    default: return kMXPStatus_UnknownPropertyType;
  }
}

// A dictionary without "radios" is returned unchanged with success. Since the work may happen in
// place, the caller's value can hold converted radios afterwards, even when a later radio fails.
MXPStatus BaseStation::_ConvertRadiosFromDevice(wb::Value* deviceValue, wb::ValuePtr* outValue) {
  wb::Dictionary* settings = deviceValue->asDictionary();
  if (!settings) return kMXPStatus_MissingOrWrongType;
  // The device's dictionary is converted in place; one with immutable parts
  // is copied first.
  wb::ValuePtr converted = wb::ValuePtr::retain(settings);
  const wb::Value* list = settings->get("radios");
  // The dictionary, its list and each radio must be mutable for work in place; a single immutable
  // one forces the copy.
  bool mutableRadios = settings->isMutable() && (!list || list->isMutable());
  if (const wb::Array* radios = list ? list->asArray() : nullptr) {
    for (const wb::ValuePtr& radio : *radios) mutableRadios = mutableRadios && radio->isMutable();
  }
  if (!mutableRadios) converted = wb::ValueDeepCopy(settings, wb::Mutability::MutableContainers);
  if (!converted) return kMXPStatus_DeviceNoMemory;
  // The list is looked up again because after a copy the earlier pointer still leads to the
  // device's own dictionary.
  wb::Value* radiosValue = converted->asDictionary()->get("radios");
  const wb::Array* radios = radiosValue ? radiosValue->asArray() : nullptr;
  for (size_t i = 0; radios && i < radios->count(); ++i) {
    wb::Dictionary* radio = radios->at(i)->asDictionary();
    if (!radio) return kMXPStatus_MissingOrWrongType;
    uint8_t mac[6];
    // An address that cannot be read as six bytes stays as it is and is no error, unlike in
    // _ConvertRadiosToDevice. The text takes 17 characters and a terminator.
    if (radio->get("raMA") && CFDictionaryGetTypedValue(radio, mac, "raMA:mac") == kMXPStatus_NoError) {
      char text[18];
      radio->set("raMA", wb::MakeString(HardwareAddressToCString(mac, 6, text)));
    }
    // Only the flag is raised here; the "raMO" text itself stays in the radio.
    if (const wb::Value* override = radio->get("raMO"); override && override->isString()) {
      m_convertedOnImport = true;
    }
    if (wb::Value* password = radio->get("raCr")) {
      wb::ValuePtr text;
      MXPStatus status = CoerceCFValueToType(nullptr, password, wb::ValueKind::String, &text);
      if (status != kMXPStatus_NoError) return status;
      radio->set("raCr", text);
    }
    for (const char* key : {"raI1", "raI2"}) {
      const wb::Value* address = radio->get(key);
      if (address && address->isString() && address->asString()->view() == "0.0.0.0") {
        radio->set(key, wb::MakeString(""));
      }
    }
    MXPStatus status = BSLegacyWDS_PeerMACsToText(radio);
    if (status == kMXPStatus_NoError) status = BSVAPs_PasswordsToText(radio);
    if (status != kMXPStatus_NoError) return status;
  }
  *outValue = std::move(converted);
  return kMXPStatus_NoError;
}

// The counterpart of ConvertFromDevice, with the same codes in both switches. It must leave value
// alone, because CopyPropertyForDevice passes the model's own object.
MXPStatus BaseStation::ConvertToDevice(MXPPropertyCode code, wb::Value* value, wb::ValuePtr* outValue) {
  if (!value || !outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  TableForm form;
  if (_TableForm(code, &form)) return _TableToDevice(code, form, value, outValue);
  switch (code) {
    case MXPCode("Prof"): return CreateSettingsBlob(value, outValue);
    case MXPCode("WiFi"): return _ConvertRadiosToDevice(value, outValue);
    case MXPCode("raCr"): return CoerceCFValueToType(nullptr, value, wb::ValueKind::Data, outValue);
    case MXPCode("waCV"): return _MergeWANConfig(value, outValue);
    default: return kMXPStatus_UnknownPropertyType;
  }
}

// Always works on a deep copy, since the input may be the model's stored value and has to remain
// text.
MXPStatus BaseStation::_ConvertRadiosToDevice(wb::Value* value, wb::ValuePtr* outValue) {
  wb::ValuePtr copy = wb::ValueDeepCopy(value, wb::Mutability::MutableContainers);
  wb::Dictionary* settings = copy ? copy->asDictionary() : nullptr;
  wb::Value* radiosValue = settings ? settings->get("radios") : nullptr;
  const wb::Array* radios = radiosValue ? radiosValue->asArray() : nullptr;
  // A failed copy, a value that is no dictionary and a missing list all end here. Reading accepts
  // a dictionary without radios, but writing does not.
  if (!radios) return kMXPStatus_DeviceNoMemory;
  for (size_t i = 0; i < radios->count(); ++i) {
    wb::Dictionary* radio = radios->at(i)->asDictionary();
    if (!radio) return kMXPStatus_MissingOrWrongType;
    // An address that is already data is skipped; any other must parse, or the whole conversion
    // fails.
    if (const wb::Value* mac = radio->get("raMA"); mac && !mac->isData()) {
      std::vector<uint8_t> bytes;
      MXPStatus status = MXPPropertyValue_CopyBytesFromCF(MXPCode("raMA"), *mac, true, &bytes);
      if (status != kMXPStatus_NoError) return status;
      radio->set("raMA", wb::Data::create(std::move(bytes)));
    }
    if (wb::Value* password = radio->get("raCr")) {
      wb::ValuePtr data;
      MXPStatus status = CoerceCFValueToType(nullptr, password, wb::ValueKind::Data, &data);
      if (status != kMXPStatus_NoError) return status;
      radio->set("raCr", data);
    }
    for (const char* key : {"raI1", "raI2"}) {
      const wb::Value* address = radio->get(key);
      if (address && address->isString() && address->asString()->empty()) radio->set(key, wb::MakeString("0.0.0.0"));
    }
    MXPStatus status = BSLegacyWDS_PeerMACsToData(radio);
    if (status == kMXPStatus_NoError) status = BSVAPs_PasswordsToData(radio);
    if (status != kMXPStatus_NoError) return status;
  }
  *outValue = std::move(copy);
  return kMXPStatus_NoError;
}

// The connection choice goes into the bits 0xF00 of the device's own word;
// its other bits are the device's and go back unchanged. The device's own
// choice goes back as it is: the mapping below knows only the choices this
// program makes, and a full write sends the setting unchanged or not.
MXPStatus BaseStation::_MergeWANConfig(wb::Value* value, wb::ValuePtr* outValue) {
  const wb::Number* number = value->asNumber();
  if (!number) return kMXPStatus_WrongSize;
  // The word comes from the original values, not the current ones, which may already hold the
  // user's choice. If the device never supplied one, there is nothing to merge into and the result
  // is kMXPStatus_Absent.
  const wb::Value* original = m_original->get("waCV");
  if (!original) return kMXPStatus_Absent;
  if (!original->asNumber()) return kMXPStatus_WrongSize;
  const uint32_t device = static_cast<uint32_t>(original->asNumber()->int64Value());
  const uint32_t chosen = static_cast<uint32_t>(number->int64Value());
  // With 0x0A05 from the device, a choice of 0x0A00 matches in 0xF00 and 0x0A05 goes back whole.
  // Without this branch it would be mapped to 0x0305.
  if ((chosen & 0xF00) == (device & 0xF00)) {
    *outValue = wb::MakeNumber(device);
    return kMXPStatus_NoError;
  }
  // 0x400 wins over the other bits, 0x900 needs both 0x800 and 0x100, and everything else becomes
  // 0x300. For a device word of 0x0A05, a choice of 0x0D00 gives 0x005 | 0x400 = 0x0405.
  uint32_t bits = 0x300;
  if (chosen & 0x400) {
    bits = 0x400;
  } else if ((chosen & 0x800) && (chosen & 0x100)) {
    bits = 0x900;
  }
  *outValue = wb::MakeNumber((device & ~0xF00u) | bits);
  return kMXPStatus_NoError;
}

// Conversion and storing happen under one lock, so no other holder of it sees the step between
// them. Success does not prove that the value was stored: an unknown version also returns
// kMXPStatus_NoError.
MXPStatus BaseStation::SetPropertyFromDevice(MXPPropertyCode code, wb::Value* deviceValue, int which) {
  if (!deviceValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  // Codes without a form of their own skip the conversion and are stored as this same object.
  wb::ValuePtr converted = wb::ValuePtr::retain(deviceValue);
  if (HasDeviceForm(code)) {
    MXPStatus status = ConvertFromDevice(code, deviceValue, &converted);
    if (status == kMXPStatus_WrongProduct) {
      // A table version this program cannot read: keep what the model has
      // and remember that the device's value is not understood.
      WB_LOG(basestation_core, kLogLevelWarning, "### %s: unknown version of the device form\n",
             BSCodeText(code).c_str());
      m_unreadableDeviceCodes.insert(code);
      return kMXPStatus_NoError;
    }
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_core, kLogLevelError, "### %s: device form cannot be converted: %d\n",
             BSCodeText(code).c_str(), status);
      return status;
    }
  }
  // The device's value is stored as it stands: a derived code ("raCr",
  // "raNm") goes to no accessor, which would compute it again from settings
  // that may not be stored yet (the pass phrase from a security mode read
  // after it) and change what the device holds, its key "raWE" among them.
  RawAccess raw(*this);
  MXPStatus status = SetPropertyForCode(code, converted.get(), which);
  // The same status from the store also counts as success, but the code's mark in
  // m_unreadableDeviceCodes stays as it was. Only a value that was really stored clears it.
  if (status == kMXPStatus_WrongProduct) return kMXPStatus_NoError;
  if (status == kMXPStatus_NoError) m_unreadableDeviceCodes.erase(code);
  return status;
}

// The value from GetPropertyForCode is a bare pointer, so the lock is held until it has been
// converted or retained. Without conversion the caller shares the model's object.
MXPStatus BaseStation::CopyPropertyForDevice(MXPPropertyCode code, wb::ValuePtr* outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  wb::Value* value = nullptr;
  MXPStatus status = GetPropertyForCode(code, &value, which);
  if (status != kMXPStatus_NoError) return status;
  if (!value) return kMXPStatus_Absent;
  if (HasDeviceForm(code)) return ConvertToDevice(code, value, outValue);
  // Empty text stands for an unset address in the model, and the property's type decides which
  // zero address replaces it. Empty text of other types, or of a code the lookup does not know,
  // goes out empty.
  if (const wb::String* text = value->asString(); text && text->empty()) {
    MXPPropertyInfo row;
    if (MXPPropertyInfo_Lookup(code, &row) == kMXPStatus_NoError) {
      const char* zero = row.type == kMXPPropertyType_IPv4 ? "0.0.0.0"
                         : row.type == kMXPPropertyType_IPv6 ? "::"
                         : row.type == kMXPPropertyType_HardwareAddress ? "00:00:00:00:00:00"
                                                                        : nullptr;
      if (zero) {
        *outValue = wb::MakeString(zero);
        return kMXPStatus_NoError;
      }
    }
  }
  *outValue = wb::ValuePtr::retain(value);
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::CopyPropertyForCodeLocked(MXPPropertyCode code, wb::ValuePtr* outValue) {
  return CopyPropertyForDevice(code, outValue, eWhichValue_Current);
}
