// The device functions a base station offers as remote procedure calls
// (system interfaces, connection check, WPS, disk tasks, DHCP lease renewal,
// remote browse, a call by name), and the count of its USB printers.
#include "device/bsref/bsref_internal.h"

#include "device/mxp/mxp_client_requests.h"

#include <cstdarg>

namespace {

// One limit for each function called through _CallDevice, whether it is a quick stop or a disk
// task.
constexpr MXPDuration kRPCTimeout = 60000;

// Calls `function` on the handle's device with the inputs the builder
// format makes, the connection kept open; failures are logged.
MXPStatus _CallDevice(BSRef ref, wb::ValuePtr* outOutputs, const char* function, const char* inputsFormat, ...) {
  BSDeviceLink link;
  // Nothing is sent unless the link can be copied. A failure here skips the call and is logged
  // below like a failure of the device.
  MXPStatus status = BSCopyDeviceLink(ref, &link);
  if (status == kMXPStatus_NoError) {
    va_list args;
    va_start(args, inputsFormat);
    // The variadic values go on as a va_list, so their order and types must match the directives
    // of inputsFormat. A null format stands for a function without inputs.
    status = MXPClientCallRPCWithDictionary(link.client, kMXPClientOption_KeepOpen, kRPCTimeout, link.address.c_str(),
                                            link.password.c_str(), outOutputs, function, inputsFormat, args);
    va_end(args);
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### device function %s failed: %#m\n", function, status);
  }
  return status;
}

// A call whose inputs are every pair of the caller's dictionary.
MXPStatus _CallWithPairs(BSRef ref, const char* function, const wb::Dictionary* inputs) {
  if (!ref || !inputs) return kMXPStatus_MissingOrWrongType;
  // "%##O" puts the dictionary's own pairs at the top level of the inputs, not nested under a key.
  // The cast only drops const for the variadic argument.
  return _CallDevice(ref, nullptr, function, "%##O", const_cast<wb::Dictionary*>(inputs));
}

}  // namespace

MXPStatus BSCopySystemInterfaces(BSRef ref, wb::ValuePtr* outOutputs) {
  if (!ref) return kMXPStatus_MissingOrWrongType;
  return _CallDevice(ref, outOutputs, "mxpd.system.interfaces", nullptr);
}

MXPStatus BSCheckConnection(BSRef ref) {
  if (!ref) return kMXPStatus_MissingOrWrongType;
  return _CallDevice(ref, nullptr, "mxpd.checkConnection", nullptr);
}

MXPStatus BSWPSStart(BSRef ref, int32_t flags, int32_t ttl, int32_t timeout) {
  if (!ref) return kMXPStatus_MissingOrWrongType;
  // The values follow the order of the format, not that of the parameters. Flags 5, ttl 7 and
  // timeout 120 are sent as mode=3, timeout=120, flags=5, ttl=7.
  return _CallDevice(ref, nullptr, "wsc.start", "mode=%itimeout=%iflags=%ittl=%i", 3, timeout, flags, ttl);
}

MXPStatus BSWPSStop(BSRef ref) {
  if (!ref) return kMXPStatus_MissingOrWrongType;
  return _CallDevice(ref, nullptr, "wsc.stop", nullptr);
}

MXPStatus BSWPSAuthorize(BSRef ref, const wb::Dictionary* inputs) {
  return _CallWithPairs(ref, "wsc.authorize", inputs);
}

MXPStatus BSDisconnectAllDiskUsers(BSRef ref, const char* message) {
  if (!ref || !message) return kMXPStatus_MissingOrWrongType;
  // The message is a value for "%s", so a percent sign in it is not read as part of the format.
  return _CallDevice(ref, nullptr, "diskd.disconnectAll", "message=%s", message);
}

MXPStatus BSEraseDisk(BSRef ref, const wb::Dictionary* inputs) { return _CallWithPairs(ref, "diskd.eraseDisk", inputs); }

MXPStatus BSArchiveDisk(BSRef ref, const wb::Dictionary* inputs) {
  return _CallWithPairs(ref, "diskd.archiveDisk", inputs);
}

MXPStatus BSRenewDHCPLease(BSRef ref) {
  if (!ref) return kMXPStatus_MissingOrWrongType;
  return _CallDevice(ref, nullptr, "dhcp.client.lease.action", "action=renew");
}

MXPStatus BSRemoteBrowse(BSRef ref, const char* domain, const char* serviceType, wb::ValuePtr* outOutputs) {
  if (!ref || !domain || !serviceType) return kMXPStatus_MissingOrWrongType;
  // Checked before the call, so a device without the feature gets no request.
  if (!BSHasFeature(ref, MXPCode("rbjr"))) return kMXPStatus_Unsupported;
  return _CallDevice(ref, outOutputs, "remoteHailnet.browse", "domain=%sserviceType=%s", domain, serviceType);
}

MXPStatus BSCallRPC(BSRef ref, const char* function) {
  if (!ref || !function) return kMXPStatus_MissingOrWrongType;
  return _CallDevice(ref, nullptr, function, nullptr);
}

// Zero covers a null handle, an unreadable property and a missing or empty printer name alike, so
// the caller can't tell an error from no printer.
int32_t BSCountConnectedUSBPrinters(BSRef ref) {
  if (!ref || !ref->model) return 0;
  wb::ValuePtr name;
  if (BSCopyPropertyCFByCode(ref, MXPCode("prnI"), &name) != kMXPStatus_NoError || !name || !name->asString() ||
      name->asString()->size() == 0) {
    return 0;
  }
  // Without "MuPr" the list is not consulted: a printer name that isn't empty counts as one
  // printer.
  if (!BSHasFeature(ref, MXPCode("MuPr"))) return 1;
  wb::ValuePtr printers;
  if (BSCopyPropertyCFByCode(ref, MXPCode("prnR"), &printers) != kMXPStatus_NoError || !printers ||
      !printers->asArray()) {
    return 0;
  }
  int32_t count = 0;
  for (const wb::ValuePtr& entry : *printers->asArray()) {
    const wb::Value* pluggedIn = entry && entry->asDictionary() ? entry->asDictionary()->get("USB_PRINTER_PLUGGED_IN")
                                                                 : nullptr;
    // A false flag is passed over, but a missing one, or one that isn't a boolean, ends the count.
    // True, false, true gives 2; true, missing, true gives 1.
    if (!pluggedIn || !pluggedIn->asBoolean()) break;  // the walk ends at the first entry without the flag
    if (pluggedIn->asBoolean()->value()) ++count;
  }
  return count;
}
