/*
 * Answers whether an IPv4 or IPv6 address has a route by trying to connect a UDP socket opened for
 * that one call, so calls share no state.
 */
#include "host/netroute/network_route.h"

#include <netinet/in.h>

#include <cstring>
#include <unistd.h>

bool NetworkRoute_Exists(const sockaddr* address) {
  if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) return false;
  const socklen_t length = address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  const int fd = socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The caller's address is const and may be only as long as its family needs, so exactly that
  // length is copied before the port is set.
  sockaddr_storage target{};
  memcpy(&target, address, length);
  // Any port will do for the look-up; 0 is refused by connect.
  auto* port = address->sa_family == AF_INET ? &reinterpret_cast<sockaddr_in*>(&target)->sin_port
                                             : &reinterpret_cast<sockaddr_in6*>(&target)->sin6_port;
  if (*port == 0) *port = htons(9);
  const bool routed = connect(fd, reinterpret_cast<sockaddr*>(&target), length) == 0;
  close(fd);
  return routed;
}
