/*
 * Checks TXT records, reads a base station's comma-separated pairs and works out which device an
 * instance belongs to. One pair walker serves both the rebuild into standard items and the "waMA"
 * lookup, each with its own visitor. Addresses from all sources pass through one helper, so two
 * spellings of an address give equal identity text.
 */
#include "device/discovery/hailnet_txt.h"

#include "core/log/log.h"
#include "core/text/escaped_token.h"
#include "core/text/hex_text.h"
#include "host/dnssd/txt_record.h"

#include <strings.h>

WB_LOG_CATEGORY_DEFINE(hailnet_txt, "hailnet_txt", kLogLevelOff, 0);

bool HailnetTXT_IsWellFormed(const uint8_t* txt, size_t length) {
  if (!txt || length == 0 || length > kHailnetTXTMaxLength) return false;
  size_t offset = 0;
  while (offset < length) offset += 1 + txt[offset];
  // Each step adds a length byte and its item, so the walk lands exactly on the end only if the
  // last item fits. A length byte of 3 before "a=b" gives 4 of 4 bytes; a length byte of 5 there
  // gives 6 and is refused.
  return offset == length;
}

MXPStatus HailnetTXT_ForEachPair(const uint8_t* txt, size_t length,
                                 const std::function<void(std::string_view, std::string_view)>& visit) {
  // The order matters: txt[0] is read only once the record is known to hold a byte. The last test
  // keeps the whole first string inside the record.
  if (!txt || length == 0 || txt[0] == 0 || 1 + static_cast<size_t>(txt[0]) > length) return kMXPStatus_WrongSize;
  const char* position = reinterpret_cast<const char*>(txt + 1);
  const char* end = position + txt[0];
  char name[kHailnetPairNameMax + 1];
  char value[kHailnetPairValueMax + 1];
  for (;;) {
    size_t nameStored = 0, nameFull = 0, valueStored = 0, valueFull = 0;
    MXPStatus status = NameValuePair_ParseNext(position, end, name, sizeof(name), &nameStored, &nameFull, value,
                                               sizeof(value), &valueStored, &valueFull, &position);
    // Running out of pairs is the normal end of the list.
    if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;
    if (status != kMXPStatus_NoError) {
      WB_LOG(hailnet_txt, kLogLevelWarning, "### TXT pairs malformed: %d\n", status);
      return status;
    }
    // A full length above the stored one means the text was cut. The pair is dropped because a
    // shortened name could match another key; the parser has already moved `position` past it.
    if (nameFull != nameStored || valueFull != valueStored) {
      WB_LOG(hailnet_txt, kLogLevelWarning, "### TXT pair skipped: name of %zu or value of %zu bytes\n", nameFull,
             valueFull);
      continue;
    }
    visit(std::string_view(name, nameStored), std::string_view(value, valueStored));
  }
}

MXPStatus HailnetTXT_RebuildPairs(const uint8_t* txt, size_t length, std::string* outRecord) {
  TXTRecordBuilder builder;
  MXPStatus status = HailnetTXT_ForEachPair(txt, length, [&](std::string_view name, std::string_view value) {
    MXPStatus itemStatus = builder.setValue(name, value);
    if (itemStatus != kMXPStatus_NoError) {
      WB_LOG(hailnet_txt, kLogLevelWarning, "### TXT pair skipped: %d\n", itemStatus);
    }
  });
  // The output is left alone on failure, even when some pairs were already collected.
  if (status != kMXPStatus_NoError) return status;
  *outRecord = builder.bytes();
  return kMXPStatus_NoError;
}

bool HailnetServiceType_Is(std::string_view serviceType, std::string_view wanted) {
  if (!serviceType.empty() && serviceType.back() == '.') serviceType.remove_suffix(1);
  if (!wanted.empty() && wanted.back() == '.') wanted.remove_suffix(1);
  // The sizes are compared first because the views need not end in a zero, so they alone bound the
  // comparison.
  return serviceType.size() == wanted.size() &&
         strncasecmp(serviceType.data(), wanted.data(), wanted.size()) == 0;
}

static std::string _HailnetIdentity_FromAddressText(std::string_view text) {
  uint8_t address[6];
  if (text.empty() || HardwareAddressFromString(text.data(), text.size(), 6, address) != kMXPStatus_NoError) {
    return std::string();
  }
  // Twelve hex digits, five colons and a terminating zero.
  char canonical[18];
  return HardwareAddressToCString(address, 6, canonical);
}

std::string HailnetIdentity_Derive(std::string_view serviceType, std::string_view instance, const uint8_t* txt,
                                   size_t length) {
  if (HailnetServiceType_Is(serviceType, "_sonacast._tcp")) {
    size_t valueLength = 0;
    const uint8_t* value = TXTRecord_GetValue(txt, length, "deviceid", &valueLength);
    if (!value) return std::string();
    return _HailnetIdentity_FromAddressText(std::string_view(reinterpret_cast<const char*>(value), valueLength));
  }
  if (HailnetServiceType_Is(serviceType, "_wavebox._tcp")) {
    std::string identity;
    HailnetTXT_ForEachPair(txt, length, [&](std::string_view name, std::string_view value) {
      // The first "waMA" that parses wins; one that does not leaves the identity empty, so a later
      // one can still fill it. An address found before a malformed tail also counts, as the
      // walker's status is not looked at.
      if (identity.empty() && name == "waMA") identity = _HailnetIdentity_FromAddressText(value);
    });
    return identity;
  }
  if (HailnetServiceType_Is(serviceType, "_wvp._tcp") || HailnetServiceType_Is(serviceType, "_raop._tcp")) {
    size_t at = instance.find('@');
    if (at == std::string_view::npos) return std::string();
    return _HailnetIdentity_FromAddressText(instance.substr(0, at));
  }
  return std::string();
}
