#pragma once
// Full DNS-SD names of service instances in the escaped text form that browse
// records carry ("My\.Box._wavebox._tcp.local."). Plain function; any thread.
#include "host/status.h"

#include <cstddef>

inline constexpr size_t kHailnetFullNameSize = 1005;  // 1,004 characters and a terminating zero

// The instance name (may be null) with "." and "\" preceded by "\", and bytes
// below 33, "%" and ":" written as "\" and three decimal digits, then ".";
// then the type and the domain, each followed by "." unless it ends in an
// unescaped one. -65540 when the type is missing, shorter than six characters
// or does not end in "_tcp" or "_udp" (before an optional final dot), the
// domain is missing or empty, or the name does not fit `outName`.
MXPStatus HailnetConstructFullName(char outName[kHailnetFullNameSize], const char* instance, const char* serviceType,
                                   const char* domain);
