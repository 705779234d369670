#pragma once
// Text forms of IPv4 and IPv6 addresses with ports, prefixes and scopes.
// IPv4 addresses are 32-bit numbers in host order; IPv6 addresses are 16
// bytes in network order. Parsers write their outputs only on success; every
// out-parameter may be null. Plain functions; any thread may call.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

// Buffer sizes that always hold the formatters' texts.
inline constexpr size_t kIPv4AddressTextSize = 22;
inline constexpr size_t kIPv6AddressTextSize = 64;

enum : uint32_t {
  kStringToIPFlag_NoPort = 1,
  kStringToIPFlag_NoPrefix = 2,
  kStringToIPFlag_NoScope = 4,          // IPv6 only
  kStringToIPFlag_NoEmbeddedIPv4 = 8,   // IPv6 only
};

// Exactly four decimal octets joined by '.' from the NUL-terminated `text`.
// -6750 for no text or fewer than four octets, -6710 for an octet above 255,
// -6751 for a fifth octet, -6742 for a '.' after the fourth. `outEnd` points
// at the first character after the address.
MXPStatus IPv4Address_ParseDotted(const char* text, uint8_t outBytes[4], const char** outEnd);

// A dotted address, optionally ":port" and "/prefix" (in that order). The
// mask and the router (first host of the subnet) are written only when a
// prefix is present, the port only when ':' is.
MXPStatus StringToIPv4Address(const char* text, uint32_t flags, uint32_t* outAddress, int* outPort,
                              uint32_t* outSubnetMask, uint32_t* outRouter, const char** outEnd);

// An IPv6 address, optionally bracketed, with "::" compression and an
// embedded dotted IPv4 tail, then in any order ']' , ":port", "/prefix" and
// "%scope" (an interface name or a decimal index).
MXPStatus StringToIPv6Address(const char* text, uint32_t flags, uint8_t outAddress[16],
                              uint32_t* outScope, int* outPort, int* outPrefix, const char** outEnd);

// "a.b.c.d", plus ":port" when `port` is above 0. `buffer` holds
// kIPv4AddressTextSize bytes. Returns `buffer`.
char* IPv4AddressToCString(uint32_t address, int port, char* buffer);

// The compressed IPv6 text, "%scope" for a scope other than 0 (the interface
// name, or the index when no interface has it); brackets and "]:port" for a
// port above 0, brackets alone for a port of -2; "/prefix" for a prefix of 0
// or more. Never writes more than kIPv6AddressTextSize bytes. Returns `buffer`.
char* IPv6AddressToCString(const uint8_t address[16], uint32_t scope, int port, int prefix,
                           char* buffer);
