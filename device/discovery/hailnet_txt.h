#pragma once
// The TXT records the device browser reads: well-formedness, the device
// identity of an instance, and base stations' single-string records of
// comma-separated name=value pairs rebuilt into standard TXT items. Records
// come from any host on the network: every read is bounded by its length.
// Plain functions; any thread.
#include "host/status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr size_t kHailnetTXTMaxLength = 8192;   // larger records are dropped
inline constexpr size_t kHailnetPairNameMax = 6;       // longer pair names are skipped
inline constexpr size_t kHailnetPairValueMax = 255;
inline constexpr size_t kHailnetIdentityMax = 63;

// Non-empty, at most kHailnetTXTMaxLength bytes, and no item runs past the end.
bool HailnetTXT_IsWellFormed(const uint8_t* txt, size_t length);

// Each pair of the record's first string, unescaped, in order. Pairs with a
// name over kHailnetPairNameMax bytes are skipped (logged). -6743 for an
// empty record or string; -6750 for a string that ends inside an escape.
MXPStatus HailnetTXT_ForEachPair(const uint8_t* txt, size_t length,
                                 const std::function<void(std::string_view name, std::string_view value)>& visit);

// The pairs as a standard TXT record, one item per pair; a pair that cannot
// be an item (key outside printable ASCII) is skipped. Statuses as above.
MXPStatus HailnetTXT_RebuildPairs(const uint8_t* txt, size_t length, std::string* outRecord);

// The identity of an instance of `serviceType` (with or without its final
// dot): the hardware address in canonical text ("00:11:22:AA:BB:CC") from
// "deviceid" (_sonacast._tcp), the "waMA" pair (_wavebox._tcp) or the
// instance name before "@" (_wvp._tcp, _raop._tcp); empty when there is none.
std::string HailnetIdentity_Derive(std::string_view serviceType, std::string_view instance, const uint8_t* txt,
                                   size_t length);

// Whether `serviceType` names `wanted` ("_raop._tcp."), without regard to
// case and to a final dot.
bool HailnetServiceType_Is(std::string_view serviceType, std::string_view wanted);
