#pragma once
// The records of the device's binary tables as dictionaries, and back: the
// legacy access list and legacy WDS peers (40-byte records), the legacy port
// mappings (8 bytes) and USB printers (720 bytes). Every text read from a
// record is bounded by its field. Pure functions; any thread may call.
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t kBSPeerMACDescriptionMax = 20;  // bytes of a record's description
inline constexpr size_t kBSPortMapRecordSize = 8;
inline constexpr size_t kBSUSBPrinterEntrySize = 720;

// {"PeerMAC" = upper-case MAC text, "Description" = at most 20 bytes of the
// text, cut at a character boundary}. False for missing arguments or text
// that is not UTF-8.
bool BSSettings_CreatePeerMACRecord(const uint8_t mac[6], std::string_view description,
                                    wb::Ref<wb::Dictionary>* outRecord);
// Clears the outputs, parses "PeerMAC" (false when it does not parse) and
// copies "Description" cut at a character boundary so that it fits the
// buffer with its NUL; a missing description leaves the empty text.
bool BSSettings_ParsePeerMACRecord(const wb::Dictionary* record, uint8_t outMAC[6], char* outDescription,
                                   size_t descriptionSize);

// {"PORT_MAP_PRIV_IP" = a.b.c.d, "PORT_MAP_PRIV_PORT", "PORT_MAP_PUB_PORT" =
// decimal texts} from {IPv4, private port, external port}, big-endian.
bool BSSettings_CreatePortMapRecord(const uint8_t entry[kBSPortMapRecordSize], wb::Ref<wb::Dictionary>* outRecord);
// The address must parse; a port text that is not empty must be a decimal
// number up to 65535, and an empty one leaves its field as it was.
bool BSSettings_ParsePortMapRecord(const wb::Dictionary* record, uint8_t entry[kBSPortMapRecordSize]);

// {"USB_PRINTER_NAME", "USB_PRINTER_UNIQUEID", "USB_PRINTER_MAKE_MODEL"
// (make, a space, model), "USB_PRINTER_ENTRY" (the bytes),
// "USB_PRINTER_PLUGGED_IN"}. False for text that is not UTF-8.
bool BSSettings_CreateUSBPrinterRecord(const uint8_t entry[kBSUSBPrinterEntrySize],
                                       wb::Ref<wb::Dictionary>* outRecord);
// The record's entry bytes with its name (at most 63 bytes) and unique
// identifier (at most 127) written into their cleared fields; false when any
// of them is missing, of the wrong size or too long.
bool BSSettings_ParseUSBPrinterRecord(const wb::Dictionary* record, uint8_t outEntry[kBSUSBPrinterEntrySize]);
