#pragma once
// Dotted IPv4 text as the Network pane, its model and the entry sheets edit
// it: the network part of an address (its first one to three octets with the
// dot after them), its host part, and the device layer's address parsing and
// formatting in QString form. Pure functions; any thread.
#include <QString>

#include <cstdint>

// (location, length) of a prefix; location kIPv4Prefix_NotFound when none.
struct IPv4PrefixRange {
  qsizetype location = -1;
  qsizetype length = 0;
};
inline constexpr qsizetype kIPv4Prefix_NotFound = -1;

// The first n octets of a valid address with the dot after them, for n from
// 1 to 3; not found for any other n or an address that does not parse.
IPv4PrefixRange IPv4Prefix_GetRange(const QString& address, int n);
// That prefix's text ("10.0." for 10.0.1.1 and n 2), or "".
QString IPv4Prefix_CopySubstring(const QString& address, int n);
// The last n octets ("1.1" for 10.0.1.1 and n 2), or "".
QString IPv4Suffix_CopySubstring(const QString& address, int n);

// The whole text is one dotted address, without port or prefix.
bool IPv4Text_IsValid(const QString& text);
// The address in host order (first octet most significant); false when the
// text does not parse.
bool IPv4Text_Parse(const QString& text, uint32_t* outAddress);
QString IPv4Text_FromAddress(uint32_t address);
// The first `octets` octets of `network` with the rest of `host` (1 to 3);
// "" when either does not parse.
QString IPv4Text_WithHostPart(const QString& network, const QString& host, int octets);
// The address with its octet `index` (1 for the first ... 4) set to the
// decimal `octet`; the address unchanged when it does not parse or the
// octet is not a number from 0 to 255.
QString IPv4Text_ReplacingOctet(const QString& address, int index, const QString& octet);
// The text up to and including its last "."; "" when it has none.
QString IPv4Text_NetworkPart(const QString& address);
