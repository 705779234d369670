#pragma once
// Loopback listeners and a completion recorder for the connection tests.
// Test code only.
#include "core/net/async_connection.h"
#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

// A TCP listener on a loopback address. A stalled one has its accept queue
// filled, so that the kernel drops further connection requests and a connect
// to it neither succeeds nor fails.
class LoopbackListener {
 public:
  explicit LoopbackListener(const char* address = "127.0.0.1", int port = 0, bool stalled = false) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &sin.sin_addr);
    m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0 && listen(m_fd, stalled ? 0 : 16) == 0;
    socklen_t length = sizeof(sin);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&sin), &length);
    m_port = ntohs(sin.sin_port);
    if (stalled && m_bound) fillAcceptQueue(sin);
  }
  ~LoopbackListener() {
    for (int fd : m_fillers) close(fd);
    close(m_fd);
  }
  bool bound() const { return m_bound; }
  int port() const { return m_port; }
  int fd() const { return m_fd; }

 private:
  // A backlog of 0 holds one connection; a second fills the SYN queue's slot.
  void fillAcceptQueue(const sockaddr_in& target) {
    for (int i = 0; i < 2; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
      m_fillers.push_back(fd);
      if (i == 0) {  // the first one must be established before the queue counts as full
        pollfd ready{fd, POLLOUT, 0};
        poll(&ready, 1, 5000);
      }
    }
  }
  int m_fd = -1;
  int m_port = 0;
  bool m_bound = false;
  std::vector<int> m_fillers;
};

// Records every completion and progress call of a connection.
struct ConnectRecorder {
  std::mutex mutex;
  int completions = 0;
  MXPStatus status = 1;
  int socket = -1;
  std::vector<int> phases;
  std::string lastConnecting;
  TestLatch done;
  TestLatch connecting;

  ~ConnectRecorder() {
    if (socket >= 0) close(socket);
  }
  static void Completed(int socket, MXPStatus status, void* context) {
    auto* self = static_cast<ConnectRecorder*>(context);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      ++self->completions;
      self->status = status;
      self->socket = socket;
    }
    self->done.countDown();
  }
  static void Progress(int phase, const void* detail, void* context) {
    auto* self = static_cast<ConnectRecorder*>(context);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->phases.push_back(phase);
      if (phase == kAsyncConnectionPhase_Connecting) {
        const auto* sin = static_cast<const sockaddr_in*>(detail);
        char text[INET_ADDRSTRLEN] = "";
        if (sin->sin_family == AF_INET) inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text));
        self->lastConnecting = text;
      }
    }
    if (phase == kAsyncConnectionPhase_Connecting) self->connecting.countDown();
  }
  // The peer's port and address of the connected socket ("" when none).
  std::string peer() {
    std::lock_guard<std::mutex> lock(mutex);
    sockaddr_storage ss{};
    socklen_t length = sizeof(ss);
    if (socket < 0 || getpeername(socket, reinterpret_cast<sockaddr*>(&ss), &length) != 0) return "";
    char text[INET6_ADDRSTRLEN] = "";
    int port = 0;
    if (ss.ss_family == AF_INET) {
      auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
      inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text));
      port = ntohs(sin->sin_port);
    } else {
      auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
      inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof(text));
      port = ntohs(sin6->sin6_port);
    }
    return std::string(text) + " " + std::to_string(port);
  }
};
