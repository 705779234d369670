/*
 * Exercises the record conversions at their limits: texts cut inside a character, buffers too
 * small for their text, ports beyond sixteen bits and printer fields without a NUL. Most checks go
 * through one direction only; the printer test creates a record, edits it and parses it back, so
 * its steps depend on each other.
 */
#include "device/bsref/bs_settings_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Text(const wb::Dictionary* record, const char* key) {
  const wb::Value* value = record ? record->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : "<none>";
}

TEST(BSSettingsRecords, PeerMACDescriptionsAreCutAtACharacterBoundary) {
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x0a};
  struct Case {
    std::string description;
    std::string stored;
  } cases[] = {
      {"Laptop", "Laptop"},
      {"123456789012345678901234567890", "12345678901234567890"},
      {"1234567890123456789\xC3\xA9", "1234567890123456789"},  // "é" would straddle byte 20
      {"12345678901234567\xE2\x82\xAC", "12345678901234567\xE2\x82\xAC"},  // "€" ends at byte 20
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    wb::Ref<wb::Dictionary> record;
    ASSERT_TRUE(BSSettings_CreatePeerMACRecord(mac, c.description, &record));
    EXPECT_EQ(Text(record.get(), "PeerMAC"), "00:11:22:33:44:0A");
    EXPECT_EQ(Text(record.get(), "Description"), c.stored);
  }
  wb::Ref<wb::Dictionary> record;
  // Two bytes are well under the limit, so no cut takes place and the refusal comes from the UTF-8
  // check alone.
  EXPECT_FALSE(BSSettings_CreatePeerMACRecord(mac, "\xFF\xFE", &record));
}

TEST(BSSettingsRecords, PeerMACRecordsParseIntoBoundedBuffers) {
  auto record = wb::Dictionary::create();
  // Dashes and lower case differ from the form the Create function writes, so the parser must
  // accept more than its own output.
  record->set("PeerMAC", wb::MakeString("00-11-22-33-44-0a"));
  record->set("Description", wb::MakeString("Caf\xC3\xA9 corner"));
  uint8_t mac[6];
  // Room for four bytes and the NUL. The fourth and fifth bytes of the text form one character, so
  // the cut falls back to three.
  char description[5];
  ASSERT_TRUE(BSSettings_ParsePeerMACRecord(record.get(), mac, description, sizeof(description)));
  EXPECT_EQ(mac[5], 0x0a);
  EXPECT_STREQ(description, "Caf");  // "é" does not fit with the NUL
  record->remove("Description");
  ASSERT_TRUE(BSSettings_ParsePeerMACRecord(record.get(), mac, description, sizeof(description)));
  // The buffer still held "Caf" from the call before, so this also proves that it is cleared.
  EXPECT_STREQ(description, "");
  record->set("PeerMAC", wb::MakeString("not a mac"));
  EXPECT_FALSE(BSSettings_ParsePeerMACRecord(record.get(), mac, description, sizeof(description)));
}

TEST(BSSettingsRecords, PortMapPortsMustFitSixteenBits) {
  struct Case {
    const char* address;
    const char* privatePort;
    const char* publicPort;
    bool parsed;
    uint16_t privateValue;
    uint16_t publicValue;
  } cases[] = {
      {"10.0.1.20", "80", "8080", true, 80, 8080},
      {"10.0.1.20", "", "8080", true, 0x1111, 8080},  // an empty port keeps its field
      {"10.0.1.20", "65535", "1", true, 65535, 1},
      {"10.0.1.20", "65536", "80", false, 0, 0},
      {"10.0.1.20", "80", "99999999999", false, 0, 0},
      {"10.0.1.20", "-1", "80", false, 0, 0},
      {"10.0.1", "80", "80", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.privatePort) + " " + c.publicPort);
    auto record = wb::Dictionary::create();
    record->set("PORT_MAP_PRIV_IP", wb::MakeString(c.address));
    record->set("PORT_MAP_PRIV_PORT", wb::MakeString(c.privatePort));
    record->set("PORT_MAP_PUB_PORT", wb::MakeString(c.publicPort));
    // The two port fields start with different marks, 0x1111 and 0x2222, so a kept field can be
    // told from a parsed one.
    uint8_t entry[8] = {0, 0, 0, 0, 0x11, 0x11, 0x22, 0x22};
    ASSERT_EQ(BSSettings_ParsePortMapRecord(record.get(), entry), c.parsed);
    // The values in refused rows are fillers and are not compared.
    if (!c.parsed) continue;
    EXPECT_EQ(entry[0], 10);
    EXPECT_EQ((entry[4] << 8) | entry[5], c.privateValue);
    EXPECT_EQ((entry[6] << 8) | entry[7], c.publicValue);
  }
}

TEST(BSSettingsRecords, PrinterTextsStayInsideTheirFields) {
  // Without a NUL anywhere, an unbounded read would run on into the next field; the sizes below
  // must equal the field sizes exactly.
  std::vector<uint8_t> entry(720, 'x');  // no NUL in any field
  entry[716] = 0;
  wb::Ref<wb::Dictionary> record;
  ASSERT_TRUE(BSSettings_CreateUSBPrinterRecord(entry.data(), &record));
  EXPECT_EQ(Text(record.get(), "USB_PRINTER_NAME").size(), 64u);
  EXPECT_EQ(Text(record.get(), "USB_PRINTER_UNIQUEID").size(), 128u);
  EXPECT_EQ(Text(record.get(), "USB_PRINTER_MAKE_MODEL").size(), 256u + 1 + 256u);
  EXPECT_FALSE(record->get("USB_PRINTER_PLUGGED_IN")->asBoolean()->value());

  // Written back, the name and identifier must fit with their NUL.
  uint8_t back[720];
  // The texts are 64 and 128 bytes long, each one byte over what the parser takes.
  EXPECT_FALSE(BSSettings_ParseUSBPrinterRecord(record.get(), back));
  record->set("USB_PRINTER_NAME", wb::MakeString("Desk"));
  record->set("USB_PRINTER_UNIQUEID", wb::MakeString("USB-7"));
  ASSERT_TRUE(BSSettings_ParseUSBPrinterRecord(record.get(), back));
  // The field held only 'x' before, so the comparison succeeds only if the rest was cleared.
  EXPECT_STREQ(reinterpret_cast<const char*>(back + 136), "Desk");
  EXPECT_STREQ(reinterpret_cast<const char*>(back + 8), "USB-7");
  // The make has no edited text, so this byte must come from the stored entry.
  EXPECT_EQ(back[204], 'x');
  // One byte short of an entry; the size must match exactly.
  record->set("USB_PRINTER_ENTRY", wb::MakeData(back, 719));
  EXPECT_FALSE(BSSettings_ParseUSBPrinterRecord(record.get(), back));
}

}  // namespace
