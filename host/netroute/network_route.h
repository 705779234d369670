#pragma once
// Whether the kernel has a route to an address, asked without sending a
// packet (a datagram socket connected to it makes the kernel look the route
// up). Plain function; any thread; does not block.
#include <sys/socket.h>

// IPv4 and IPv6 socket addresses; false for other families and on any error.
bool NetworkRoute_Exists(const sockaddr* address);
