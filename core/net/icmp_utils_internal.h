#pragma once
// The echo packet and the reply test of ICMPUtils, shared with its test, and
// the close that the process itself never needs but each test case does.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t kICMPEchoRequestSize = 92;

// The sequence number after `sequence`: 65535 is followed by 1, never by 0.
uint16_t ICMPUtils_NextSequence(uint16_t sequence);
// Type 8, code 0, the Internet checksum, `identifier` in host order and
// `sequence` in network order, then zero bytes.
void ICMPUtils_BuildEchoRequest(uint16_t identifier, uint16_t sequence, uint8_t out[kICMPEchoRequestSize]);
// The ones'-complement sum of 16-bit big-endian words (an odd last byte
// padded with zero), folded to 16 bits and not complemented.
uint16_t ICMPUtils_OnesComplementSum(const uint8_t* bytes, size_t length);

// Whether the echo socket is a raw one (replies then carry the IP header).
bool ICMPUtils_IsRawSocketForTesting();
// The kernel's identifier of a datagram socket (its bound "port").
uint16_t ICMPUtils_SocketIdentifierForTesting();
// Closes the socket and forgets the callback and the requests sent.
void ICMPUtils_CloseSocketForTesting();
