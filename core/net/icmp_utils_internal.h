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

// Reads a datagram of the echo socket: true with its sequence number for an
// echo reply (type 0, code 0). A raw socket's datagrams begin with the IP
// header, whose length the datagram gives, and its replies must carry
// `identifier` (host order, as sent); a datagram socket's identifier is the
// kernel's.
bool ICMPUtils_ParseEchoReply(const uint8_t* datagram, size_t length, bool raw, uint16_t identifier,
                              uint16_t* outSequence);

// Whether the echo socket is a raw one (replies then carry the IP header).
bool ICMPUtils_IsRawSocketForTesting();
// The kernel's identifier of a datagram socket (its bound "port").
uint16_t ICMPUtils_SocketIdentifierForTesting();
// Closes the socket and forgets the callback and the requests sent.
void ICMPUtils_CloseSocketForTesting();
