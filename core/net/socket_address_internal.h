#pragma once
// Shared between socket_address.cpp, neighbor_table.cpp and their test.
#include <cstdint>

// The first buffer size Socket_SetBufferSize tries for a size of 0 or a
// negative size other than -1, given the system's maximum.
int SocketBuffer_FirstTry(int64_t systemMaximum, int size);
