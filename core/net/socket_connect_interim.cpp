// Interim connect for the socket transport: numeric IPv4 and IPv6 addresses
// only ("a.b.c.d", "a.b.c.d:port", "[v6]:port", "v6"), one non-blocking
// connect with a poll bounded by the time-out and the cancel pipe. The
// asynchronous connection module, which also resolves host names and DNS-SD
// service names, replaces this file (the issue on sockets and DNS-SD).
#include "core/log/log.h"
#include "core/net/socket_transport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

WB_LOG_CATEGORY_DEFINE(socket_connect, "socket_connect", kLogLevelOff, 0x41);

namespace {

// Splits "host", "host:port", "[v6]", "[v6]:port" and a bare IPv6 address.
bool _SplitHostPort(const std::string& text, std::string* host, std::string* port) {
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return false;
    *host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      *port = text.substr(close + 2);
    }
    return true;
  }
  size_t colon = text.find(':');
  if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    *host = text.substr(0, colon);
    *port = text.substr(colon + 1);
  } else {
    *host = text;
  }
  return true;
}

}  // namespace

MXPStatus SocketTransport_ConnectTCP(SocketTransportRef t, const char* destination, int defaultPort,
                                     int32_t timeoutSecs) {
  if (!t || t->tag != kSocketTransportTag) return kMXPStatus_BadReference;
  if (t->cancelled) return kMXPStatus_Cancelled;
  if (!destination || !*destination) return kMXPStatus_BadArgument;
  std::string host, port;
  if (!_SplitHostPort(destination, &host, &port)) return kMXPStatus_Malformed;
  if (port.empty()) port = std::to_string(defaultPort < 0 ? -defaultPort : defaultPort);
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    WB_LOG(socket_connect, kLogLevelNotice, "### connect %s: not a numeric address\n", destination);
    return kMXPStatus_ConnectionFailed;
  }
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    freeaddrinfo(found);
    return errno ? errno : kMXPStatus_ConversionFailed;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  int rc = connect(fd, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  MXPStatus status = kMXPStatus_NoError;
  if (rc != 0 && errno == EINPROGRESS) {
    status = SocketTransport_Wait(t, fd, kSocketTransportWait_Writable, timeoutSecs);
    if (status == kMXPStatus_NoError) {
      int error = 0;
      socklen_t length = sizeof(error);
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) status = kMXPStatus_ConnectionFailed;
    } else if (status == kMXPStatus_TimedOut) {
      status = kMXPStatus_ConnectionFailed;
    }
  } else if (rc != 0) {
    status = kMXPStatus_ConnectionFailed;
  }
  if (status == kMXPStatus_NoError) status = SocketTransport_SetSocket(t, fd);
  if (status != kMXPStatus_NoError) {
    close(fd);
    WB_LOG(socket_connect, kLogLevelNotice, "### connect %s failed: %d\n", destination, status);
  }
  return status;
}
