/*
 * Feeds device bytes and dictionaries to BaseStation and checks both directions of the conversion.
 * Most tests build their input from hex text, convert or store it, look into the result with
 * EntryAt and TextIn, and then compare what would go back to the device. Tests of storing put the
 * device's value in as eWhichValue_Original and read eWhichValue_Current, because the way back
 * starts from the current value and merges with the original. The radio test instead starts from a
 * fixture model.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"
#include "testing/fixtures/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using wb::ValuePtr;

// Spaces in the hex text only separate fields for the reader; they add no bytes.
ValuePtr Bytes(std::string_view hex) {
  auto bytes = HexBytes(hex);
  return wb::MakeData(bytes.data(), bytes.size());
}

// Null or a wrong type at any step gives null, so a failed conversion shows up as a failed
// comparison in TextIn instead of a crash.
const wb::Dictionary* EntryAt(const wb::Value* list, size_t index) {
  const wb::Array* array = list ? list->asArray() : nullptr;
  const wb::Value* entry = array ? array->at(index) : nullptr;
  return entry ? entry->asDictionary() : nullptr;
}

std::string TextIn(const wb::Dictionary* entry, const char* key) {
  const wb::Value* value = entry ? entry->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : "<none>";
}

// A 16-byte header with version 0 and count 2, then two records of 40 bytes: 6 for the address, 6
// or 5 for the name, and zeros for the rest.
constexpr const char kPeerTable[] =
    "00000000 00000002 0000000000000000"
    "00112233440b 4c6170746f70 00000000000000000000000000000000000000000000000000000000"  // "Laptop"
    "00112233440c 50686f6e65 0000000000000000000000000000000000000000000000000000000000";  // "Phone"
constexpr const char kPortMapTable[] = "00000000 00000001 0000000000000000 0A000114 0050 1F90";

// Builds a table of version 3 with one 720-byte entry. Each text is followed by zeros, and the
// numbers at both ends are nonzero so that a lost field would show in the round trip.
std::string PrinterTableHex() {
  std::vector<uint8_t> entry(720, 0);
  entry[0] = 0x12;
  entry[1] = 0x34;  // carried unchanged, as the last field
  entry[718] = 0xAB;
  entry[719] = 0xCD;
  std::memcpy(&entry[8], "USB-1", 5);
  std::memcpy(&entry[136], "Printer", 7);
  std::memcpy(&entry[204], "Maker", 5);
  std::memcpy(&entry[460], "Model", 5);
  entry[716] = 1;
  std::string hex = "00000003 00000001 0000000000000000";
  static const char kDigits[] = "0123456789abcdef";
  for (uint8_t byte : entry) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// Comparing the bytes that come back also covers fields that no text check looks at. The peer
// table runs under both of its codes, each time checking a different key.
TEST(BaseStationDeviceForm, TablesConvertBothWaysByteForByte) {
  BaseStation model;
  struct Case {
    const char* code;
    std::string hex;
    const char* key;  // of the first entry
    const char* text;
  } cases[] = {
      {"mxTa", kPeerTable, "Description", "Laptop"},
      {"wdLs", kPeerTable, "PeerMAC", "00:11:22:33:44:0B"},
      {"pmTa", kPortMapTable, "PORT_MAP_PUB_PORT", "8080"},
      {"prnR", PrinterTableHex(), "USB_PRINTER_MAKE_MODEL", "Maker Model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const MXPPropertyCode code = BSCodeFromText(c.code);
    ValuePtr device = Bytes(c.hex);
    ValuePtr entries;
    ASSERT_EQ(model.ConvertFromDevice(code, device.get(), &entries), 0);
    EXPECT_EQ(TextIn(EntryAt(entries.get(), 0), c.key), c.text);
    ValuePtr back;
    ASSERT_EQ(model.ConvertToDevice(code, entries.get(), &back), 0);
    EXPECT_TRUE(back->equals(*device));
  }
}

// Each case must give its own status and leave the output null. In the last one, 0x20000000
// records of 8 bytes make 2^32 bytes, which is 0 in 32 bits; a wrapped sum of 16 would pass
// against the 24 bytes present.
TEST(BaseStationDeviceForm, TablesThatCannotBeRead) {
  BaseStation model;
  struct Case {
    const char* code;
    const char* hex;
    MXPStatus status;
  } cases[] = {
      {"pmTa", "00000001 00000000 0000000000000000", kMXPStatus_WrongProduct},
      {"prnR", "00000000 00000000 0000000000000000", kMXPStatus_WrongProduct},
      {"pmTa", "00000000 00000002 0000000000000000 0A000114 0050 1F90", kMXPStatus_MissingOrWrongType},
      {"prnR", "00000003 00000001 0000000000000000 00", kMXPStatus_SizeOutOfRange},
      {"mxTa", "00000000 0000", kMXPStatus_MissingOrWrongType},
      // 16 + 40 × 0x06666667 is 40 in 32-bit arithmetic: the count must not wrap past the check.
      {"mxTa", "00000000 06666667 0000000000000000 00000000000000000000000000000000000000000000000000",
       kMXPStatus_MissingOrWrongType},
      {"pmTa", "00000000 20000000 0000000000000000 0A000114 0050 1F90", kMXPStatus_MissingOrWrongType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    ValuePtr entries;
    EXPECT_EQ(model.ConvertFromDevice(BSCodeFromText(c.code), Bytes(c.hex).get(), &entries), c.status);
    EXPECT_FALSE(entries);
  }
  // No bytes at all is the one input shorter than a header that succeeds, and it gives an empty
  // list.
  ValuePtr empty;
  ASSERT_EQ(model.ConvertFromDevice(MXPCode("pmTa"), Bytes("").get(), &empty), 0);
  EXPECT_TRUE(empty->asArray() && empty->asArray()->empty());
}

// A readable table is stored first so that there is something to keep when the version 1 table
// arrives.
TEST(BaseStationDeviceForm, UnknownTableVersionIsKeptOutAndRemembered) {
  BaseStation model;
  ASSERT_EQ(model.SetPropertyFromDevice(MXPCode("pmTa"), Bytes(kPortMapTable).get(), eWhichValue_Original), 0);
  ASSERT_TRUE(model.IsDeviceFormUnderstood(MXPCode("pmTa")));
  ValuePtr newer = Bytes("00000001 00000000 0000000000000000");
  // The call reports success although nothing was stored; only IsDeviceFormUnderstood shows the
  // difference.
  EXPECT_EQ(model.SetPropertyFromDevice(MXPCode("pmTa"), newer.get(), eWhichValue_Original), 0);
  EXPECT_FALSE(model.IsDeviceFormUnderstood(MXPCode("pmTa")));
  // The earlier value stays; a later readable value clears the mark.
  ValuePtr stored;
  ASSERT_EQ(model.GetPropertyForCodeLocked(MXPCode("pmTa"), &stored, eWhichValue_Original), 0);
  EXPECT_EQ(TextIn(EntryAt(stored.get(), 0), "PORT_MAP_PRIV_IP"), "10.0.1.20");
  ASSERT_EQ(model.SetPropertyFromDevice(MXPCode("pmTa"), Bytes(kPortMapTable).get(), eWhichValue_Original), 0);
  EXPECT_TRUE(model.IsDeviceFormUnderstood(MXPCode("pmTa")));
}

TEST(BaseStationDeviceForm, WANConfigIsMaskedOnReadAndMergedOnWrite) {
  BaseStation model;
  ASSERT_EQ(model.SetPropertyFromDevice(MXPCode("waCV"), wb::MakeNumber(0x1234).get(), eWhichValue_Original), 0);
  int32_t value = 0;
  // No current value has been set, so the read falls back on the original. 0x1234 comes out as
  // 0x234, without the bits above 0xFFF.
  ASSERT_EQ(model.GetPropertyIntForCode(MXPCode("waCV"), &value, eWhichValue_Current), 0);
  EXPECT_EQ(value, 0x234);

  // The device word is 0x0A05 throughout, so its low 0x005 must survive in every result. 0x800 or
  // 0x100 alone falls to 0x300, while 0x0D00 contains 0x400, which takes precedence.
  struct Case {
    int64_t chosen;
    int64_t sent;
  } cases[] = {{0x400, 0x0405}, {0x900, 0x0905}, {0x800, 0x0305}, {0x100, 0x0305}, {0x0D00, 0x0405},
               // The device's own choice goes back as the device has it.
               {0x0A05, 0x0A05}, {0x0A00, 0x0A05}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    // The original has to be replaced before the choice is made: the merge takes its other bits
    // from there, and the 0x1234 stored above would give different results.
    ASSERT_EQ(model.SetPropertyFromDevice(MXPCode("waCV"), wb::MakeNumber(0x0A05).get(), eWhichValue_Original), 0);
    ASSERT_EQ(model.SetPropertyForCode(MXPCode("waCV"), wb::MakeNumber(c.chosen).get(), eWhichValue_Current), 0);
    ValuePtr device;
    ASSERT_EQ(model.CopyPropertyForDevice(MXPCode("waCV"), &device, eWhichValue_Current), 0);
    int64_t sent = 0;
    ASSERT_TRUE(device->asNumber()->exactInt64(&sent));
    EXPECT_EQ(sent, c.sent);
  }
}

// Covers addresses, pass phrases and the nested lists, first as the model holds them and then as
// they would be sent.
TEST(BaseStationDeviceForm, RadiosConvertToTextAndBack) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband", false);
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->IsConvertedOnImport());  // radio 1 carries "raMO" as text
  ValuePtr wifi;
  ASSERT_EQ(model->GetPropertyForCodeLocked(MXPCode("WiFi"), &wifi, eWhichValue_Original), 0);
  const wb::Value* radios = wifi->asDictionary()->get("radios");
  // This pointer reaches into the model's stored value. It is looked up again after the conversion
  // to prove that the way back worked on a copy.
  const wb::Dictionary* radio = EntryAt(radios, 1);
  EXPECT_EQ(TextIn(radio, "raMA"), "00:11:22:33:44:41");
  EXPECT_EQ(TextIn(radio, "raCr"), "radio-pass");
  EXPECT_EQ(TextIn(radio, "raI1"), "");
  EXPECT_EQ(TextIn(EntryAt(radio->get("legacywds"), 0), "PeerMAC"), "00:11:22:33:44:4A");

  ValuePtr device;
  ASSERT_EQ(model->CopyPropertyForDevice(MXPCode("WiFi"), &device, eWhichValue_Current), 0);
  const wb::Dictionary* sent = EntryAt(device->asDictionary()->get("radios"), 1);
  EXPECT_TRUE(sent->get("raMA")->equals(*Bytes("001122334441")));
  EXPECT_TRUE(sent->get("raCr")->equals(*wb::MakeData("radio-pass", 10)));
  EXPECT_EQ(TextIn(sent, "raI1"), "0.0.0.0");
  EXPECT_TRUE(EntryAt(sent->get("legacywds"), 0)->get("PeerMAC")->equals(*Bytes("00112233444A")));
  EXPECT_TRUE(EntryAt(sent->get("vaps"), 1)->get("raCr")->equals(*wb::MakeData("guest-pass", 10)));
  EXPECT_EQ(TextIn(EntryAt(radios, 1), "raMA"), "00:11:22:33:44:41");  // the model's value is unchanged

  // Prepare takes the default radio's address as the device's address.
  ASSERT_EQ(model->Prepare(true), 0);
  // Prepare also clears the mark that the "raMO" text set during import.
  EXPECT_FALSE(model->IsConvertedOnImport());
  std::string address;
  ASSERT_EQ(model->GetPropertyStringForCode(MXPCode("raMA"), &address, eWhichValue_Original), 0);
  EXPECT_EQ(address, "00:11:22:33:44:41");
}

TEST(BaseStationDeviceForm, PassPhraseAndProfileBlob) {
  BaseStation model;
  ValuePtr text;
  ASSERT_EQ(model.ConvertFromDevice(MXPCode("raCr"), wb::MakeData("secret", 6).get(), &text), 0);
  EXPECT_EQ(text->asString()->str(), "secret");
  // The bytes ff fe are not valid UTF-8, so no string can be made of them; the coercion reports
  // this as kMXPStatus_DeviceNoMemory.
  EXPECT_EQ(model.ConvertFromDevice(MXPCode("raCr"), Bytes("ff fe").get(), &text), kMXPStatus_DeviceNoMemory);
  ValuePtr data;
  ASSERT_EQ(model.ConvertToDevice(MXPCode("raCr"), wb::MakeString("secret").get(), &data), 0);
  EXPECT_TRUE(data->equals(*wb::MakeData("secret", 6)));
  // "syNm" has no form of its own. SetPropertyFromDevice would store it directly, but a direct
  // call to the converter is refused.
  EXPECT_EQ(model.ConvertFromDevice(MXPCode("syNm"), Bytes("00").get(), &text), kMXPStatus_UnknownPropertyType);

  ValuePtr profiles;
  // An empty blob counts as loaded and gives an empty dictionary, not an error.
  ASSERT_EQ(model.ConvertFromDevice(MXPCode("Prof"), Bytes("").get(), &profiles), 0);
  EXPECT_TRUE(profiles->asDictionary() && profiles->asDictionary()->empty());
  EXPECT_TRUE(model.IsBlobLoaded());
}

TEST(BaseStationDeviceForm, ProfileBlobRoundTrip) {
  BaseStation model;
  ValuePtr profiles;
  ASSERT_EQ(CFCreateWithFormat(&profiles, "{profiles=[{name=Home;}]currentProfile=%irestoreProfile={name=R;}}", 0), 0);
  ASSERT_EQ(model.SetPropertyForCode(MXPCode("Prof"), profiles.get(), eWhichValue_Original), 0);
  ValuePtr blob;
  // Until the profiles are marked as changed there is nothing to send, and the status says so
  // instead of a blob.
  EXPECT_EQ(model.CopyPropertyForDevice(MXPCode("Prof"), &blob, eWhichValue_Current), kMXPStatus_NotInUse);
  model.SetProfilesChanged(true);
  ASSERT_EQ(model.CopyPropertyForDevice(MXPCode("Prof"), &blob, eWhichValue_Current), 0);
  ASSERT_TRUE(blob->isData());
  // The two blobs in this test begin with different four-byte marks, and ConvertFromDevice has to
  // read both.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob->asData()->bytes()), 4), "cflz");
  ValuePtr decoded;
  ASSERT_EQ(model.ConvertFromDevice(MXPCode("Prof"), blob.get(), &decoded), 0);
  EXPECT_TRUE(decoded->equals(*profiles));

  // An unchanged list is left out on a device that keeps a restore profile.
  model.AddFeature(MXPCode("rsPr"));
  model.AddFeature(MXPCode("bpli"));
  model.SetProfilesChanged(false);
  ASSERT_EQ(model.CopyPropertyForDevice(MXPCode("Prof"), &blob, eWhichValue_Current), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob->asData()->bytes()), 4), "CFB0");
  ASSERT_EQ(model.ConvertFromDevice(MXPCode("Prof"), blob.get(), &decoded), 0);
  // Only "restoreProfile" is left; "profiles" and "currentProfile" were not written.
  EXPECT_EQ(decoded->asDictionary()->count(), 1u);
  EXPECT_TRUE(decoded->asDictionary()->contains("restoreProfile"));
}

}  // namespace
