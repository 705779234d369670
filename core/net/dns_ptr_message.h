#pragma once
// The two DNS messages of a reverse look-up: the PTR question for an IPv4
// address ("d.c.b.a.in-addr.arpa", type PTR, class IN) and the parse of one
// answer datagram into the address it names and the host name it carries.
// Plain functions without shared state; any thread. The parser takes outside
// input: it never reads past the datagram and follows compression pointers
// only backwards, so every name read ends.
#include "core/values/data_buffer.h"
#include "host/status.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kDNSPTRMessageMaxSize = 1500;
inline constexpr uint16_t kDNSTypePTR = 12;
inline constexpr uint16_t kDNSClassIN = 1;

// Appends the query for `address` (network order) with identifier `queryID`
// and the recursion-desired flag to `buffer`; the buffer's first error.
MXPStatus DNSPTRQuery_Build(uint32_t address, uint16_t queryID, DataBuffer* buffer);

struct DNSPTRAnswer {
  uint16_t queryID = 0;
  uint32_t address = 0;     // network order; the question's address, bytes un-reversed
  std::string addressText;  // dotted decimal
  std::string hostName;     // labels joined with ".", no final dot
};

// -6742 for anything but exactly one PTR/IN question about an in-addr.arpa
// name and exactly one PTR/IN answer (cache-flush bit clear) whose data is a
// name; -6750 when a name, a field or the data runs past `length`.
MXPStatus DNSPTRAnswer_Parse(const uint8_t* datagram, size_t length, DNSPTRAnswer* outAnswer);
