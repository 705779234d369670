/*
 * Converts fixed-layout binary table entries into dictionaries and back, with a Create and a Parse
 * function for each record kind. A Create function fills a private dictionary and moves it to the
 * caller as its last step, so a failure leaves the out reference as it was. A Parse function finds
 * values by key and checks them before use. The port map and printer parsers touch the caller's
 * buffer only after every check has passed, while the peer parser clears its outputs first.
 * Nothing is kept between calls.
 */
#include "device/bsref/bs_settings_records.h"

#include "core/text/hex_text.h"
#include "core/text/ip_address_text.h"
#include "host/byte_order.h"
#include "host/values/utf8.h"

#include <cstring>
#include <string>

namespace {

// Printer entry fields: offset and size.
constexpr size_t kPrinterUniqueIDOffset = 8, kPrinterUniqueIDSize = 128;
// The identifier field ends at 136, where the name starts, but the name ends at 200 and the make
// starts at 204. Bytes 200 to 203 have no field here and travel only inside "USB_PRINTER_ENTRY".
constexpr size_t kPrinterNameOffset = 136, kPrinterNameSize = 64;
constexpr size_t kPrinterMakeOffset = 204, kPrinterMakeSize = 256;
constexpr size_t kPrinterModelOffset = 460, kPrinterModelSize = 256;
constexpr size_t kPrinterPluggedInOffset = 716;

// The longest prefix of `text` of at most `maxBytes` that ends on a
// character boundary.
std::string_view _CutAtCharacter(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Reading text[end] is in range because the text is longer than the limit. With 19 ASCII bytes,
  // then C3 A9, and a limit of 20, text[20] is the continuation byte A9, so the cut moves back to
  // 19 and drops the whole character.
  size_t end = maxBytes;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The text of a zero-padded field, up to its first NUL.
std::string_view _FieldText(const uint8_t* field, size_t size) {
  const char* text = reinterpret_cast<const char*>(field);
  // A field filled to its last byte has no NUL; the bound then gives the full field size. The view
  // points into the entry and must not outlive it.
  return std::string_view(text, strnlen(text, size));
}

// Null both for an absent key and for a value that is not text. The result is borrowed from the
// record.
const wb::String* _StringAt(const wb::Dictionary* record, const char* key) {
  const wb::Value* value = record->get(key);
  return value ? value->asString() : nullptr;
}

bool _SetText(wb::Dictionary* record, const char* key, std::string_view text) {
  return UTF8_IsValid(text) && record->set(key, wb::MakeString(text));
}

// A decimal port number up to 65535.
bool _ParsePort(std::string_view text, uint16_t* outPort) {
  // Five digits keep the sum at or below 99999, so it cannot overflow. "65536" gets through the
  // loop and is refused by the range check; "000080" is refused for its length although its value
  // would fit.
  if (text.empty() || text.size() > 5) return false;
  uint32_t port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port > 0xFFFF) return false;
  *outPort = static_cast<uint16_t>(port);
  return true;
}

// Writing byte by byte gives the same result on any host: 8080 becomes 1F 90.
void _WriteBig16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

bool BSSettings_CreatePeerMACRecord(const uint8_t mac[6], std::string_view description,
                                    wb::Ref<wb::Dictionary>* outRecord) {
  if (!mac || !outRecord) return false;
  auto record = wb::Dictionary::create();
  char text[18];
  // The cut comes before the UTF-8 check, so only the bytes that are kept can cause a refusal.
  if (!_SetText(record.get(), "Description", _CutAtCharacter(description, kBSPeerMACDescriptionMax)) ||
      !_SetText(record.get(), "PeerMAC", HardwareAddressToCString(mac, 6, text))) {
    return false;
  }
  *outRecord = std::move(record);
  return true;
}

bool BSSettings_ParsePeerMACRecord(const wb::Dictionary* record, uint8_t outMAC[6], char* outDescription,
                                   size_t descriptionSize) {
  if (!record || !outMAC || !outDescription || descriptionSize == 0) return false;
  // Clearing comes before any lookup, so a false result from here on still leaves an empty
  // description.
  std::memset(outMAC, 0, 6);
  std::memset(outDescription, 0, descriptionSize);
  const wb::String* mac = _StringAt(record, "PeerMAC");
  if (!mac || mac->size() > 31 || HardwareAddressFromString(mac->str().c_str(), mac->size(), 6, outMAC) != 0) {
    return false;
  }
  if (const wb::String* description = _StringAt(record, "Description")) {
    // One byte is held back for the NUL, which the clearing above has already written. A buffer of
    // one byte therefore always receives the empty text.
    const std::string_view cut = _CutAtCharacter(description->view(), descriptionSize - 1);
    std::memcpy(outDescription, cut.data(), cut.size());
  }
  return true;
}

bool BSSettings_CreatePortMapRecord(const uint8_t entry[kBSPortMapRecordSize], wb::Ref<wb::Dictionary>* outRecord) {
  if (!entry || !outRecord) return false;
  auto record = wb::Dictionary::create();
  char address[kIPv4AddressTextSize];
  record->set("PORT_MAP_PRIV_IP", wb::MakeString(IPv4AddressToCString(ByteOrder_ReadBig32(entry), 0, address)));
  record->set("PORT_MAP_PRIV_PORT", wb::MakeString(std::to_string(ByteOrder_ReadBig16(entry + 4))));
  record->set("PORT_MAP_PUB_PORT", wb::MakeString(std::to_string(ByteOrder_ReadBig16(entry + 6))));
  *outRecord = std::move(record);
  return true;
}

bool BSSettings_ParsePortMapRecord(const wb::Dictionary* record, uint8_t entry[kBSPortMapRecordSize]) {
  if (!record || !entry) return false;
  const wb::String* address = _StringAt(record, "PORT_MAP_PRIV_IP");
  if (!address || address->size() > 31) return false;
  uint8_t octets[4];
  const char* end = nullptr;
  if (IPv4Address_ParseDotted(address->str().c_str(), octets, &end) != 0 || (end && *end != '\0')) return false;
  // The entry is input as well as output: its present ports are the defaults for a missing or
  // empty text, so the caller must have initialized bytes 4 to 7.
  uint16_t ports[2] = {ByteOrder_ReadBig16(entry + 4), ByteOrder_ReadBig16(entry + 6)};
  const char* portKeys[2] = {"PORT_MAP_PRIV_PORT", "PORT_MAP_PUB_PORT"};
  for (int i = 0; i < 2; ++i) {
    const wb::String* text = _StringAt(record, portKeys[i]);
    if (text && !text->empty() && !_ParsePort(text->view(), &ports[i])) return false;
  }
  // Writing starts only now, so a refused port also leaves the old address in place.
  std::memcpy(entry, octets, 4);
  _WriteBig16(entry + 4, ports[0]);
  _WriteBig16(entry + 6, ports[1]);
  return true;
}

bool BSSettings_CreateUSBPrinterRecord(const uint8_t entry[kBSUSBPrinterEntrySize],
                                       wb::Ref<wb::Dictionary>* outRecord) {
  if (!entry || !outRecord) return false;
  auto record = wb::Dictionary::create();
  const std::string makeModel = std::string(_FieldText(entry + kPrinterMakeOffset, kPrinterMakeSize)) + " " +
                                std::string(_FieldText(entry + kPrinterModelOffset, kPrinterModelSize));
  if (!_SetText(record.get(), "USB_PRINTER_NAME", _FieldText(entry + kPrinterNameOffset, kPrinterNameSize)) ||
      !_SetText(record.get(), "USB_PRINTER_UNIQUEID",
                _FieldText(entry + kPrinterUniqueIDOffset, kPrinterUniqueIDSize)) ||
      !_SetText(record.get(), "USB_PRINTER_MAKE_MODEL", makeModel)) {
    return false;
  }
  // The parser needs these bytes to rebuild the entry, since the other keys do not cover all of
  // it.
  record->set("USB_PRINTER_ENTRY", wb::MakeData(entry, kBSUSBPrinterEntrySize));
  record->set("USB_PRINTER_PLUGGED_IN", wb::MakeBoolean(entry[kPrinterPluggedInOffset] != 0));
  *outRecord = std::move(record);
  return true;
}

bool BSSettings_ParseUSBPrinterRecord(const wb::Dictionary* record, uint8_t outEntry[kBSUSBPrinterEntrySize]) {
  if (!record || !outEntry) return false;
  const wb::Value* bytes = record->get("USB_PRINTER_ENTRY");
  const wb::Data* data = bytes ? bytes->asData() : nullptr;
  const wb::String* name = _StringAt(record, "USB_PRINTER_NAME");
  const wb::String* uniqueID = _StringAt(record, "USB_PRINTER_UNIQUEID");
  if (!data || data->size() != kBSUSBPrinterEntrySize || !name || !uniqueID) return false;
  // Using >= keeps room for a NUL. A name that fills all 64 bytes can be read by the Create
  // function but is refused here.
  if (name->size() >= kPrinterNameSize || uniqueID->size() >= kPrinterUniqueIDSize) return false;
  // The stored entry goes in first and the edited texts over it; the reverse order would undo the
  // edits. Each field is cleared so that no tail of a longer old text remains. Changes to the make
  // and model text or the plugged-in flag are not carried over.
  std::memcpy(outEntry, data->bytes(), kBSUSBPrinterEntrySize);
  std::memset(outEntry + kPrinterNameOffset, 0, kPrinterNameSize);
  std::memcpy(outEntry + kPrinterNameOffset, name->view().data(), name->size());
  std::memset(outEntry + kPrinterUniqueIDOffset, 0, kPrinterUniqueIDSize);
  std::memcpy(outEntry + kPrinterUniqueIDOffset, uniqueID->view().data(), uniqueID->size());
  return true;
}
