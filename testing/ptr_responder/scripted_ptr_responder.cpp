/*
 * Serves reverse look-ups on loopback from a table of names that tests fill. The constructor binds
 * the sockets, points the process's look-ups at their port and starts a thread, where run() polls
 * and serve() parses, records and perhaps answers one datagram. The table and the question list
 * are shared with callers under m_mutex; the socket list is complete before the thread starts, so
 * it needs no lock.
 */
#include "testing/ptr_responder/scripted_ptr_responder.h"

#include "core/net/dns_ptr_test_support.h"
#include "core/net/reverse_dns_query_internal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wb::testing {

namespace {

// The address a question "d.c.b.a.in-addr.arpa" PTR asks about, or empty.
std::string _AskedAddress(const uint8_t* datagram, size_t length) {
  // Drops anything shorter than the 12-byte DNS header, and responses (top flag bit set).
  if (length < 12 || (datagram[2] & 0x80) != 0) return {};
  std::vector<std::string> labels;
  size_t offset = 12;
  while (offset < length && datagram[offset] != 0) {
    const size_t size = datagram[offset];
    // Lengths above 63 are not plain labels (compression pointers, for one); the second test keeps
    // the read inside the datagram.
    if (size > 63 || offset + 1 + size > length) return {};
    labels.emplace_back(reinterpret_cast<const char*>(datagram + offset + 1), size);
    offset += 1 + size;
  }
  // From the closing zero byte, five bytes must remain: that byte, type and class. A name that ran
  // off the end fails here too.
  if (offset + 5 > length || labels.size() != 6 || labels[4] != "in-addr" || labels[5] != "arpa") return {};
  if (datagram[offset + 1] != 0 || datagram[offset + 2] != 12) return {};  // type PTR
  // The labels come reversed: 8.0.0.127.in-addr.arpa gives 127.0.0.8.
  return labels[3] + '.' + labels[2] + '.' + labels[1] + '.' + labels[0];
}

}  // namespace

ScriptedPTRResponder::ScriptedPTRResponder(const std::vector<std::string>& addresses) {
  if (pipe(m_wake) != 0) return;
  m_listening = true;
  for (const std::string& address : addresses) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Zero for the first socket, so the kernel picks; later ones must get that same port on their
    // own address.
    local.sin_port = htons(m_port);
    if (fd < 0 || inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
      if (fd >= 0) close(fd);
      m_listening = false;
      continue;
    }
    socklen_t length = sizeof(local);
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
    m_sockets.push_back(fd);
  }
  ReverseDNSQuery_SetPortForTesting(m_port);
  m_thread = std::thread([this] { run(); });
}

ScriptedPTRResponder::~ScriptedPTRResponder() {
  ReverseDNSQuery_SetPortForTesting(kReverseDNSQueryPort);
  if (m_wake[1] >= 0) {
    const char stop = 0;
    (void)!write(m_wake[1], &stop, 1);
  }
  // Joined before the descriptors close, as the thread still polls them.
  if (m_thread.joinable()) m_thread.join();
  for (int fd : m_sockets) close(fd);
  for (int fd : m_wake) {
    if (fd >= 0) close(fd);
  }
}

void ScriptedPTRResponder::answer(const std::string& address, const std::string& hostName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_names[address] = hostName;
}

std::vector<std::string> ScriptedPTRResponder::questions() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_questions;
}

void ScriptedPTRResponder::run() {
  std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
  for (int fd : m_sockets) fds.push_back({fd, POLLIN, 0});
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) return;
    if (fds[0].revents) return;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents & POLLIN) serve(fds[i].fd);
    }
  }
}

void ScriptedPTRResponder::serve(int fd) {
  uint8_t buffer[1500];
  sockaddr_in asker{};
  socklen_t length = sizeof(asker);
  const ssize_t received = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&asker), &length);
  if (received <= 0) return;
  sockaddr_in local{};
  socklen_t localLength = sizeof(local);
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
  char own[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &local.sin_addr, own, sizeof(own));
  const std::string asked = _AskedAddress(buffer, static_cast<size_t>(received));
  std::string hostName;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the checks below, so unanswered questions count; an unparsed datagram adds
    // an empty string.
    m_questions.push_back(asked);
    auto found = m_names.find(asked);
    if (asked != own || found == m_names.end()) return;
    hostName = found->second;
  }
  const dns_ptr_test::Bytes answer =
      dns_ptr_test::AnswerTo(dns_ptr_test::Bytes(buffer, buffer + received), hostName);
  sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&asker), sizeof(asker));
}

}  // namespace wb::testing
