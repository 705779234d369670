#pragma once
// Shared between socket_address.cpp, neighbor_table.cpp and their test.
#include <cstddef>
#include <cstdint>
#include <functional>

// The first buffer size Socket_SetBufferSize tries for a size of 0 or a
// negative size other than -1, given the system's maximum.
int SocketBuffer_FirstTry(int64_t systemMaximum, int size);

// One entry of a neighbour dump; `address` (4 or 16 bytes) points into the
// bytes read.
struct NeighborEntry {
  const uint8_t* address;
  uint32_t interfaceIndex;
};

enum class NeighborDumpRun { More, Done, Refused };

// Reads one received run of an rtnetlink neighbour dump of `family`
// (AF_INET or AF_INET6), calling `visit` for each entry whose link-layer
// address is `mac`: Done at the dump's end, Refused at an error reply, More
// when the dump goes on in the next run.
NeighborDumpRun NeighborTable_ParseRun(const uint8_t* bytes, size_t length, int family, const uint8_t mac[6],
                                       const std::function<void(const NeighborEntry&)>& visit);
