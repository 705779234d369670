// The device functions of a handle against the simulated base station: what
// each sends, what comes back, and the count of USB printers.
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "testing/basestation_sim/simulated_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;
using wb::testing::SimulatedDevice;
using wb::testing::SimRequest;

// Builds the inputs a call is expected to send; an empty list gives an empty dictionary, which is
// not the same as null.
Ref<Dictionary> Pairs(std::initializer_list<std::pair<const char*, ValuePtr>> pairs) {
  Ref<Dictionary> dictionary = Dictionary::create();
  for (const auto& [key, value] : pairs) dictionary->set(key, value);
  return dictionary;
}

// Runs each wrapper against one simulated device and compares the last recorded request with the
// table. A new wrapper needs only a new row, with the exact pairs the device should receive.
TEST(BSDeviceFunctions, EachSendsItsFunctionAndInputs) {
  SimulatedDevice d;
  ASSERT_EQ(d.init("basestation_dualband", {"rbjr"}), kMXPStatus_NoError);
  const Ref<Dictionary> client = Pairs({{"mac", MakeString("00:AA:BB:CC:DD:EE")}, {"name", MakeString("Printer")}});
  // A string and a number together show that caller's pairs keep their value types on the way to
  // the device.
  const Ref<Dictionary> disk = Pairs({{"disk", MakeString("usb1")}, {"format", MakeNumber(2)}});
  struct Case {
    const char* function;
    std::function<MXPStatus(BSRef)> call;
    Ref<Dictionary> inputs;
  };
  // The lambdas adapt wrappers of different signatures to one call type. Those that take a
  // dictionary capture the local ones by reference, so the table must not outlive them.
  const Case cases[] = {
      {"mxpd.checkConnection", [](BSRef r) { return BSCheckConnection(r); }, Pairs({})},
      {"wsc.start", [](BSRef r) { return BSWPSStart(r, 5, 7, 120); },
       Pairs({{"mode", MakeNumber(3)}, {"timeout", MakeNumber(120)}, {"flags", MakeNumber(5)}, {"ttl", MakeNumber(7)}})},
      {"wsc.stop", [](BSRef r) { return BSWPSStop(r); }, Pairs({})},
      {"wsc.authorize", [&](BSRef r) { return BSWPSAuthorize(r, client.get()); }, client},
      {"diskd.disconnectAll", [](BSRef r) { return BSDisconnectAllDiskUsers(r, "Going down"); },
       Pairs({{"message", MakeString("Going down")}})},
      {"diskd.eraseDisk", [&](BSRef r) { return BSEraseDisk(r, disk.get()); }, disk},
      {"diskd.archiveDisk", [&](BSRef r) { return BSArchiveDisk(r, disk.get()); }, disk},
      {"dhcp.client.lease.action", [](BSRef r) { return BSRenewDHCPLease(r); }, Pairs({{"action", MakeString("renew")}})},
      {"diag.collect", [](BSRef r) { return BSCallRPC(r, "diag.collect"); }, Pairs({})},
      {"mxpd.system.interfaces", [](BSRef r) {
         // The outputs are checked inside the lambda because the loop below sees only the status.
         ValuePtr outputs;
         const MXPStatus status = BSCopySystemInterfaces(r, &outputs);
         EXPECT_TRUE(outputs && outputs->asDictionary() && outputs->asDictionary()->get("interfaces"));
         return status;
       }, Pairs({})},
      {"remoteHailnet.browse", [](BSRef r) {
         // The immediate reply to a browse is checked for its "uuid" alone; no answers from other
         // devices are awaited here.
         ValuePtr outputs;
         const MXPStatus status = BSRemoteBrowse(r, "local.", "_ipp._tcp", &outputs);
         EXPECT_TRUE(outputs && outputs->asDictionary() && outputs->asDictionary()->get("uuid"));
         return status;
       }, Pairs({{"domain", MakeString("local.")}, {"serviceType", MakeString("_ipp._tcp")}})},
  };
  // The simulator has to be told to accept this name. An unscripted, unknown one comes back as
  // kMXPStatus_Unsupported, as the next test shows.
  d.sim.scriptRPC("diag.collect", kMXPStatus_NoError);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    // The device is shared by all rows and its requests pile up, so each row measures growth from
    // here. Exactly one more request means that the wrapper neither skipped the call nor repeated
    // it.
    const size_t before = d.requests(kMXPCommand_RemoteProcedureCall).size();
    EXPECT_EQ(c.call(d.ref), kMXPStatus_NoError);
    const std::vector<SimRequest> calls = d.requests(kMXPCommand_RemoteProcedureCall);
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().function, c.function);
    // Inputs must be present even for wrappers that pass a null format; those rows expect an empty
    // dictionary. The assertion also guards the dereference below.
    ASSERT_TRUE(calls.back().inputs);
    // Equality is on the whole dictionary, so an extra pair fails as well as a missing one. The
    // count is printed to tell those two apart.
    EXPECT_TRUE(calls.back().inputs->equals(*c.inputs)) << calls.back().inputs->count();
  }
}

// Covers two kinds of failure: statuses that come from the device's reply, and arguments refused
// before anything is sent. The request count taken between them separates the two.
TEST(BSDeviceFunctions, DeviceStatusesAndMissingArgumentsComeBack) {
  SimulatedDevice d;
  ASSERT_EQ(d.init("basestation_dualband"), kMXPStatus_NoError);
  // A scripted status must reach the caller unchanged, not be folded into a general error.
  d.sim.scriptRPC("wsc.stop", kMXPStatus_DeviceNoMemory);
  EXPECT_EQ(BSWPSStop(d.ref), kMXPStatus_DeviceNoMemory);
  EXPECT_EQ(BSCallRPC(d.ref, "no.such.function"), kMXPStatus_Unsupported);
  // Outputs asked for and missing from the reply.
  d.sim.scriptRPC("mxpd.system.interfaces", kMXPStatus_NoError);
  ValuePtr outputs;
  // The reply itself reports success, yet the call fails because outputs were requested. A wrapper
  // that passes null for the outputs has no such condition.
  EXPECT_EQ(BSCopySystemInterfaces(d.ref, &outputs), kMXPStatus_Malformed);

  // Taken after the calls that do reach the device. The check at the end compares with it, so a
  // refusal that still sent a request would fail the test.
  const size_t sent = d.requests(kMXPCommand_RemoteProcedureCall).size();
  // Without "rbjr" the device is not asked to browse.
  EXPECT_EQ(BSRemoteBrowse(d.ref, "local.", "_ipp._tcp", &outputs), kMXPStatus_Unsupported);
  const MXPStatus missing = kMXPStatus_MissingOrWrongType;
  EXPECT_EQ(BSCheckConnection(nullptr), missing);
  EXPECT_EQ(BSWPSAuthorize(d.ref, nullptr), missing);
  EXPECT_EQ(BSEraseDisk(d.ref, nullptr), missing);
  EXPECT_EQ(BSArchiveDisk(d.ref, nullptr), missing);
  EXPECT_EQ(BSDisconnectAllDiskUsers(d.ref, nullptr), missing);
  EXPECT_EQ(BSRemoteBrowse(d.ref, nullptr, "_ipp._tcp", &outputs), missing);
  EXPECT_EQ(BSCallRPC(d.ref, nullptr), missing);
  EXPECT_EQ(d.requests(kMXPCommand_RemoteProcedureCall).size(), sent);
}

// A printer entry of "prnR" as the model holds it; the device's record of
// 720 bytes carries the plugged-in flag at byte 716.
ValuePtr Printer(const char* name, const ValuePtr& pluggedIn) {
  Ref<Dictionary> entry = Dictionary::create();
  entry->set("USB_PRINTER_NAME", MakeString(name));
  entry->set("USB_PRINTER_UNIQUEID", MakeString(name));
  std::vector<uint8_t> record(720, 0);
  // A null flag and a false one both give 0 here, so the record alone can't tell them apart.
  record[716] = pluggedIn && pluggedIn->asBoolean() && pluggedIn->asBoolean()->value() ? 1 : 0;
  entry->set("USB_PRINTER_ENTRY", wb::MakeData(record.data(), record.size()));
  // For a null flag the key is left out altogether, which the count treats differently from a
  // false value.
  if (pluggedIn) entry->set("USB_PRINTER_PLUGGED_IN", pluggedIn);
  return entry;
}

// Takes the printers the whole way: model form to device form, into the simulator, then back
// through a configuration read before they are counted.
TEST(BSDeviceFunctions, CountsConnectedUSBPrintersTheDeviceReports) {
  const ValuePtr yes = wb::MakeBoolean(true), no = wb::MakeBoolean(false);
  Ref<wb::Array> printers = wb::Array::create();
  // The unplugged printer stands between two plugged-in ones, so a count that stopped at a false
  // flag would give 1 instead of 2.
  for (const ValuePtr& entry : {Printer("a", yes), Printer("b", no), Printer("c", yes)}) printers->append(entry);
  ValuePtr deviceForm;
  BaseStation model;
  // The simulator holds properties as the device sends them, so the array is converted once here
  // and the result reused for each case. The model serves only for this conversion.
  ASSERT_EQ(model.ConvertToDevice(MXPCode("prnR"), printers.get(), &deviceForm), kMXPStatus_NoError);
  struct Case {
    const char* name;
    bool multiple;
    const char* printerName;  // null: the device has no "prnI"
    int32_t count;
  };
  const Case cases[] = {
      {"several, those plugged in", true, "Desk", 2},
      {"one printer without \"MuPr\"", false, "Desk", 1},
      {"no printer name", true, nullptr, 0},
      {"an empty printer name", true, "", 0},
  };
  // Each case gets a fresh device, so a printer name or feature from one row can't leak into the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDevice d;
    // "USB-": the device has a USB port, and so the printer settings.
    ASSERT_EQ(c.multiple ? d.init("basestation_dualband", {"USB-", "MuPr"}) : d.init("basestation_dualband", {"USB-"}),
              0);
    // A null name leaves the property unset, while "" sets it to an empty string. Both must count
    // as 0, but they take different exits in the function.
    if (c.printerName) { ASSERT_EQ(d.sim.setProperty(MXPCode("prnI"), *MakeString(c.printerName)), 0); }
    ASSERT_EQ(d.sim.setProperty(MXPCode("prnR"), *deviceForm), 0);
    Ref<wb::Array> codes = wb::Array::create();
    codes->append(MakeString("prnI"));
    codes->append(MakeString("prnR"));
    // The count reads the handle's model, not the device, so both properties have to be read in
    // first.
    ASSERT_EQ(BSReadConfiguration(d.ref, codes.get(), false), kMXPStatus_NoError);
    EXPECT_EQ(BSCountConnectedUSBPrinters(d.ref), c.count);
  }
  EXPECT_EQ(BSCountConnectedUSBPrinters(nullptr), 0);
}

// The entries are set on the handle directly. Sent through the device form, the entry without a
// flag would still carry a byte for it.
TEST(BSDeviceFunctions, PrinterCountEndsAtAnEntryWithoutThePluggedInFlag) {
  SimulatedDevice d;
  ASSERT_EQ(d.init("basestation_dualband", {"MuPr"}), kMXPStatus_NoError);
  const ValuePtr yes = wb::MakeBoolean(true);
  Ref<wb::Array> printers = wb::Array::create();
  for (const ValuePtr& entry : {Printer("a", yes), Printer("b", nullptr), Printer("c", yes)}) printers->append(entry);
  ASSERT_EQ(BSSetPropertyCFOrig(d.ref, "prnI", MakeString("Desk").get()), 0);
  ASSERT_EQ(BSSetPropertyCFOrig(d.ref, "prnR", printers.get()), 0);
  // "a" is counted, the walk ends at "b", and "c" is never reached although it is plugged in.
  EXPECT_EQ(BSCountConnectedUSBPrinters(d.ref), 1);
}

}  // namespace
