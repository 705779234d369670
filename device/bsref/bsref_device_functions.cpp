// The device functions of a handle beyond reading and writing settings:
// one-element commands, firmware upload with its image checks and progress,
// and the restore of factory defaults with locally built default settings.
#include "device/bsref/bsref_internal.h"

#include "core/text/number_text.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_settings.h"
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_firmware.h"
#include "device/mxp/mxp_header.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr MXPDuration kDeviceFunctionTimeout = 60000;
// The progress text "done/total" a device reports; longer values are no progress text.
constexpr size_t kProgressTextCapacity = 64;
// The WAN addresses a factory reset clears.
constexpr const char* kClearedWANCodes[] = {"waIP", "waSM", "waRA", "waD1", "waD2"};

MXPStatus _Failed(const char* function, const char* what, MXPStatus status) {
  WB_LOG(basestation_api, kLogLevelError, "### %s: %s: %#m\n", function, what, status);
  return status;
}

// "done/total" as two unsigned decimal numbers; what follows the second is not read.
bool _ParseProgress(const char* text, uint32_t* outDone, uint32_t* outTotal) {
  const char* end = text + std::strlen(text);
  auto [slash, doneError] = std::from_chars(text, end, *outDone);
  if (doneError != std::errc() || slash == end || *slash != '/') return false;
  auto [rest, totalError] = std::from_chars(slash + 1, end, *outTotal);
  (void)rest;
  return totalError == std::errc();
}

// The default network name from the MAC address text "aa:bb:cc:dd:ee:ff":
// "Vanto Network " and the last three bytes in lower case.
MXPStatus _DefaultNetworkName(const std::string& mac, std::string* outName) {
  if (mac.size() != 17) return kMXPStatus_SizeOutOfRange;
  char name[40];
  const auto lower = [&mac](size_t i) { return static_cast<char>(std::tolower(static_cast<unsigned char>(mac[i]))); };
  std::snprintf(name, sizeof(name), "Vanto Network %c%c%c%c%c%c", lower(9), lower(10), lower(12), lower(13),
                lower(15), lower(16));
  *outName = name;
  return kMXPStatus_NoError;
}

// The 802.11 modes restored: low 16 bits the 2.4 GHz mode, high 16 bits the 5 GHz mode.
int32_t _DefaultRadioMode(BaseStation* model) {
  if (model->HasFeature(MXPCode("11ac"))) return 0xa0006;
  if (model->HasFeature(MXPCode("sbDB"))) return 0x50006;
  if (model->HasFeature(MXPCode("802n"))) return 6;
  return 2;
}

}  // namespace

MXPStatus BSSendCommand(BSRef ref, MXPPropertyCode code) {
  if (!ref || !ref->model || code == 0) return kMXPStatus_MissingOrWrongType;
  BSDeviceLink link;
  MXPStatus status = BSCopyDeviceLink(ref, &link);
  const MXPPropertyElementHeader command = {code, 0, 0};
  if (status == kMXPStatus_NoError) {
    status = MXPClientSendCommands(link.client, 0, kDeviceFunctionTimeout, link.address.c_str(),
                                   link.password.c_str(), 1, &command);
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### command '%C' failed: %#m\n", code, status);
    return status;
  }
  if (code == MXPCode("mxRF")) ref->model->ClearProfilesChanged();
  return kMXPStatus_NoError;
}

MXPStatus BSUploadFirmware(BSRef ref, const uint8_t* image, size_t length) {
  constexpr const char* kFunction = "BSUploadFirmware";
  if (!ref || !ref->model) return kMXPStatus_MissingOrWrongType;
  if (!image) return kMXPStatus_BadArgument;
  BaseStation* model = ref->model;
  // Only the header and its checksum are checked here: the image is one the
  // update feed verified or a file the user chose.
  MXPFirmwareInfo info{};
  MXPStatus status = MXPFirmwareHeader_Verify(image, length, &info);
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "no firmware image", status);
  int32_t product = 0;
  status = model->GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "no product ID", status);
  if (product < 0 || static_cast<uint32_t>(product) != info.productID) {
    WB_LOG(basestation_api, kLogLevelError, "### %s: image for product %u, the device is product %d\n", kFunction,
           info.productID, product);
    return kMXPStatus_WrongProduct;
  }
  std::string minimum;
  if (model->GetPropertyStringForCode(MXPCode("minS"), &minimum, eWhichValue_Current) == kMXPStatus_NoError &&
      !minimum.empty()) {
    const uint32_t floor = SourceVersion_FromString(minimum.c_str(), minimum.size());
    if (floor != 0 && floor > info.version) {
      WB_LOG(basestation_api, kLogLevelError, "### %s: image version %u is below the device's minimum %u\n",
             kFunction, info.version, floor);
      return kMXPStatus_WrongProduct;
    }
  }
  BSDeviceLink link;
  status = BSCopyDeviceLink(ref, &link);
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "no connection details", status);
  if (!model->HasFeature(MXPCode("afup"))) {
    status = MXPClientUpdateFirmware(link.client, kMXPClientOption_Restart, kDeviceFunctionTimeout,
                                     link.address.c_str(), link.password.c_str(), length, image);
    return status == kMXPStatus_NoError ? status : _Failed(kFunction, "upload failed", status);
  }
  status = MXPClientSetImageProperty(link.client, kMXPClientOption_KeepOpen, kDeviceFunctionTimeout,
                                     link.address.c_str(), link.password.c_str(), MXPCode("fuup"), image, length);
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "\"fuup\" failed", status);
  const MXPPropertyElementHeader start = {MXPCode("fust"), 0, 0};
  status = MXPClientSendCommands(link.client, kMXPClientOption_KeepOpen, kDeviceFunctionTimeout,
                                 link.address.c_str(), link.password.c_str(), 1, &start);
  return status == kMXPStatus_NoError ? status : _Failed(kFunction, "\"fust\" failed", status);
}

MXPStatus BSGetFirmwareUploadProgress(BSRef ref, uint32_t* outDone, uint32_t* outTotal, MXPClientOptions options) {
  constexpr const char* kFunction = "BSGetFirmwareUploadProgress";
  if (!ref || !ref->model || !outDone || !outTotal) return kMXPStatus_MissingOrWrongType;
  BSDeviceLink link;
  MXPStatus status = BSCopyDeviceLink(ref, &link);
  std::vector<uint8_t> value;
  if (status == kMXPStatus_NoError) {
    status = MXPClientGetProperty(link.client, options, kDeviceFunctionTimeout, link.address.c_str(),
                                  link.password.c_str(), MXPCode("fugp"), &value);
  }
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "\"fugp\" cannot be read", status);
  if (value.size() >= kProgressTextCapacity) {
    WB_LOG(basestation_api, kLogLevelError, "### %s: progress value of %zu bytes\n", kFunction, value.size());
    return kMXPStatus_BadDeviceText;
  }
  char text[kProgressTextCapacity] = {};
  if (!value.empty()) std::memcpy(text, value.data(), value.size());
  uint32_t done = 0, total = 0;
  if (!_ParseProgress(text, &done, &total)) {
    WB_LOG(basestation_api, kLogLevelError, "### %s: progress text \"%s\" is not done/total\n", kFunction, text);
    return kMXPStatus_BadDeviceText;
  }
  *outDone = done;
  *outTotal = total;
  return kMXPStatus_NoError;
}

MXPStatus BSSettings_CopyDefaultRestoreSettings(BSRef ref, wb::Ref<wb::Dictionary>* outSettings) {
  constexpr const char* kFunction = "BSSettings_CopyDefaultRestoreSettings";
  if (!ref || !ref->model || !outSettings) return kMXPStatus_MissingOrWrongType;
  outSettings->reset();
  BaseStation* model = ref->model;
  std::string mac;
  MXPStatus status = model->GetPropertyStringForCode(MXPCode("raMA"), &mac, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "no MAC address", status);
  if (mac.empty()) return _Failed(kFunction, "empty MAC address", kMXPStatus_BadDeviceText);
  std::string name;
  status = _DefaultNetworkName(mac, &name);
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "no default network name", status);
  wb::Ref<wb::Dictionary> settings = wb::Dictionary::create();
  if (!settings) return kMXPStatus_DeviceNoMemory;
  bool stored = settings->set("raNm", wb::MakeString(name)) && settings->set("bsSM", wb::MakeNumber(1)) &&
                settings->set("bsNM", wb::MakeNumber(0)) && settings->set("wdFl", wb::MakeNumber(0)) &&
                settings->set("bsAC", wb::MakeNumber(0)) && settings->set("wdLs", wb::Array::create());
  if (model->HasFeature(MXPCode("DWDS")) && model->HasFeature(MXPCode("dwNC"))) {
    wb::ValuePtr flags;
    status = model->GetPropertyCF("WiFi.radios.[*].dwFl", &flags, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return _Failed(kFunction, "\"dwFl\" cannot be read", status);
    int64_t value = 0;
    if (!flags || !flags->asNumber() || CFGetInt64(flags.get(), &value) != kMXPStatus_NoError) {
      WB_LOG(basestation_api, kLogLevelError, "### %s: \"dwFl\" is no number\n", kFunction);
      return kMXPStatus_NoError;
    }
    stored = stored && settings->set("dwFl", wb::MakeNumber(value & ~int64_t{0x2}));
  }
  stored = stored && settings->set("bs8M", wb::MakeNumber(_DefaultRadioMode(model))) &&
           settings->set("bsRM", wb::MakeNumber(0)) && settings->set("bsIC", wb::MakeNumber(6));
  std::string first;
  status = model->GetPropertyStringForCode(MXPCode("dhBg"), &first, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "\"dhBg\" cannot be read", status);
  // The model holds the address 0.0.0.0 as an empty text.
  uint32_t address = 0;
  status = first.empty() ? kMXPStatus_NoError : BSSettings_ParseIPv4Address(wb::MakeString(first).get(), &address);
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "\"dhBg\" is no address", status);
  // The LAN address is the one below the DHCP range; a range from 0.0.0.0 has none.
  if (address == 0) return _Failed(kFunction, "\"dhBg\" has no address below it", kMXPStatus_BadDeviceText);
  stored = stored && settings->set("laIP", BSSettings_CopyIPv4String(address - 1));
  // The WAN addresses are cleared.
  for (const char* code : kClearedWANCodes) stored = stored && settings->set(code, wb::MakeString(""));
  if (!stored) return kMXPStatus_DeviceNoMemory;
  *outSettings = std::move(settings);
  return kMXPStatus_NoError;
}

MXPStatus BSRestoreDefaults(BSRef ref) {
  constexpr const char* kFunction = "BSRestoreDefaults";
  if (!ref || !ref->model) return kMXPStatus_BadArgument;
  BaseStation* model = ref->model;
  // Everything the model needs is built before the device is reset, so that
  // a device in its factory state never meets a model that kept the old
  // password and a restart that was not sent.
  wb::Ref<wb::Dictionary> current;
  MXPStatus status = BSCopySettingsDictionary(ref, &current);
  if (status == kMXPStatus_NoError && !current) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "settings cannot be copied", status);
  wb::Ref<wb::Dictionary> defaults;
  status = BSSettings_CopyDefaultRestoreSettings(ref, &defaults);
  if (status == kMXPStatus_NoError && !defaults) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return _Failed(kFunction, "no default settings", status);
  status = BSSendCommand(ref, MXPCode("mxRF"));
  if (status != kMXPStatus_NoError) return status;
  status = model->ImportFromDictionary(defaults.get(), current.get(), 1);
  // The import leaves out values equal to a setting's default; the WAN
  // addresses must be cleared all the same.
  for (const char* code : kClearedWANCodes) {
    if (status == kMXPStatus_NoError) status = model->SetPropertyCF(code, wb::MakeString("").get(), eWhichValue_Current);
  }
  // The device now has its factory password, whatever the import did.
  const MXPStatus password =
      model->SetPropertyStringForCode(MXPCode("bsDP"), MXPDefaultDevicePassword().c_str(), eWhichValue_Current);
  if (status == kMXPStatus_NoError) status = password;
  if (status != kMXPStatus_NoError) _Failed(kFunction, "default settings cannot be imported", status);
  const MXPStatus restarted = BSSendCommand(ref, MXPCode("mxRB"));
  return status != kMXPStatus_NoError ? status : restarted;
}
