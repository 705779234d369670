#pragma once
// DNS names in their two forms: text with backslash escapes ("My\.Box" for a
// dot inside a label, "\032" for a byte by its decimal value) and wire form
// (length-prefixed labels, a zero byte last). Plain functions; any thread.
#include "host/status.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kDNSSDMaxDomainName = 1009;  // text of a full name and its NUL
inline constexpr size_t kDNSWireNameMax = 255;
inline constexpr size_t kDNSLabelMax = 63;

// Wire form to text: labels joined by "." and a final "."; "." and "\" in a
// label get a "\"; bytes of 32 or less become "\DDD"; the root is ".".
// -6742 for a label longer than 63 bytes, a name over 255 bytes or one that
// runs past `length`; `outUsed` (may be null) gets the wire bytes read.
MXPStatus DNSName_FromWire(const uint8_t* wire, size_t length, std::string* outText, size_t* outUsed);
// Text to wire form, escapes decoded. -6742 for a bad escape, an empty or too
// long label, or a name over 255 bytes.
MXPStatus DNSName_ToWire(const char* text, std::string* outWire);
// The escaped full name of a service instance: the instance name (may be
// null) with "." and "\" escaped and bytes of 32 or less as "\DDD", then the
// type and the domain, each ending in ".". kDNSSDError_BadParam for a missing
// type or domain. Into a kDNSSDMaxDomainName buffer when the caller copies it.
MXPStatus DNSSD_ConstructFullName(const char* instance, const char* type, const char* domain, std::string* outName);
// The name with one unescaped final dot, or without it.
std::string DNSName_WithFinalDot(const std::string& name);
std::string DNSName_WithoutFinalDot(const std::string& name);
// Compares two names in text form, escapes decoded, without regard to ASCII
// case and to a final dot.
bool DNSName_Equal(const std::string& a, const std::string& b);
