/*
 * Fetches the kernel's scan results for one wireless interface over generic netlink and files the
 * information elements of each BSS under its BSSID text. One socket and one deadline serve two
 * exchanges: the first asks for the family number of nl80211, which the second needs to address
 * its dump request. Received bytes pass from the socket to a walk over messages, then over
 * attributes, then into the BSS nests. Malformed scan attributes are logged and skipped without
 * failing the dump. Status values are 0 or a positive errno number.
 */
#include "host/wifi/nl80211_scan.h"

#include "host/hostlog/host_log.h"
#include "host/netconfig/netlink_messages.h"
#include "host/runtime/clock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wb {
namespace {

constexpr ClockDuration kDumpBound = std::chrono::seconds(5);
// A datagram that does not fit is cut by recv and its tail is lost, so the buffer has to hold a
// whole run.
constexpr size_t kReceiveBufferSize = 64 * 1024;

// The body points into the bytes being walked and is valid only while they stay unchanged.
struct Attribute {
  uint16_t type;
  std::span<const uint8_t> body;
};

// Calls `visit(Attribute)` for each attribute of [bytes, bytes + size).
// False when an attribute runs past the end (the rest is not read).
template <class Visit>
bool _ForEachAttribute(const uint8_t* bytes, size_t size, Visit&& visit) {
  // The offset never passes size, so the unsigned subtractions below cannot wrap.
  size_t offset = 0;
  while (size - offset >= NLA_HDRLEN) {
    // Copied out because a byte pointer promises no alignment for nlattr.
    nlattr header;
    std::memcpy(&header, bytes + offset, sizeof(header));
    // A length shorter than the header is refused too: with 0 the loop would never move on.
    if (header.nla_len < NLA_HDRLEN || header.nla_len > size - offset) return false;
    // The mask removes the nested and byte order flags, which share the type field.
    visit(Attribute{static_cast<uint16_t>(header.nla_type & NLA_TYPE_MASK),
                    {bytes + offset + NLA_HDRLEN, header.nla_len - size_t(NLA_HDRLEN)}});
    // Attributes are padded to four bytes, but the last may lack its padding. A length of 10 moves
    // 12 bytes, or just to the end when fewer remain.
    offset += std::min<size_t>(NLA_ALIGN(header.nla_len), size - offset);
  }
  // One to three stray bytes after the last attribute also count as a failure.
  return offset == size;
}

// Whether the element list ends where its last element does.
bool _ElementsAreWhole(std::span<const uint8_t> elements) {
  // An element is an id byte, a length byte and that many bytes, so 00 03 61 62 63 moves 5. A
  // length that is too long carries the offset past the end, and a lone last byte leaves it short;
  // both fail the comparison. An empty list is whole.
  size_t offset = 0;
  while (offset + 2 <= elements.size()) offset += 2 + size_t(elements[offset + 1]);
  return offset == elements.size();
}

// Needs at least six bytes. The result is 17 characters of lower-case hex and colons, the form
// used as the key of the results.
std::string _BSSIDText(std::span<const uint8_t> bytes) {
  char text[18];
  std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

// One BSS nest: its BSSID and elements, or nothing when it has none usable.
void _ReadBSS(std::span<const uint8_t> nest, Nl80211ScanElements* out) {
  // Attributes can come in any order, so they are gathered first and judged after the walk. If a
  // type repeats, the last usable one counts.
  std::optional<std::string> bssid;
  std::optional<std::span<const uint8_t>> probeElements;
  std::optional<std::span<const uint8_t>> beaconElements;
  const bool whole = _ForEachAttribute(nest.data(), nest.size(), [&](const Attribute& attribute) {
    switch (attribute.type) {
      case NL80211_BSS_BSSID:
        if (attribute.body.size() == 6) bssid = _BSSIDText(attribute.body);
        break;
      case NL80211_BSS_INFORMATION_ELEMENTS:
        probeElements = attribute.body;
        break;
      case NL80211_BSS_BEACON_IES:
        beaconElements = attribute.body;
        break;
      default:
        break;
    }
  });
  // What was gathered before the break is still used.
  if (!whole) HostLog_Failure("nl80211 scan: a BSS attribute runs past its nest; the rest is skipped");
  if (!bssid) {
    HostLog_Failure("nl80211 scan: a BSS without a BSSID is skipped");
    return;
  }
  // The choice goes by presence, not content: an empty information elements attribute still wins
  // over the beacon's. The chosen bytes are copied out below, as the spans point into the receive
  // buffer, and they replace an earlier entry for the same BSSID.
  std::optional<std::span<const uint8_t>> elements = probeElements ? probeElements : beaconElements;
  if (!elements) return;
  if (!_ElementsAreWhole(*elements)) {
    HostLog_Failure("nl80211 scan: the elements of %s end inside an element; skipped",
                    bssid->c_str());
    return;
  }
  (*out)[*bssid].assign(elements->begin(), elements->end());
}

void _ReadScanResult(const nlmsghdr* message, Nl80211ScanElements* out) {
  // Protects both the copy of the command header and the subtraction for size, which would wrap on
  // a shorter message.
  if (message->nlmsg_len < NLMSG_SPACE(GENL_HDRLEN)) return;
  genlmsghdr genl;
  std::memcpy(&genl, NLMSG_DATA(message), sizeof(genl));
  if (genl.cmd != NL80211_CMD_NEW_SCAN_RESULTS) return;
  const auto* attributes = reinterpret_cast<const uint8_t*>(message) + NLMSG_SPACE(GENL_HDRLEN);
  const size_t size = message->nlmsg_len - NLMSG_SPACE(GENL_HDRLEN);
  const bool whole = _ForEachAttribute(attributes, size, [&](const Attribute& attribute) {
    if (attribute.type == NL80211_ATTR_BSS) _ReadBSS(attribute.body, out);
  });
  if (!whole) HostLog_Failure("nl80211 scan: an attribute runs past its message; the rest is skipped");
}

// The error number of an error reply or of the end of a dump (0 when none).
int _ErrorOf(const nlmsghdr* message) {
  // Both message kinds start with an int, which the kernel sends negated: -19 becomes 19. An error
  // message carrying 0 is an acknowledgement, and a body too short for the number also counts as
  // 0.
  int error = 0;
  if (message->nlmsg_len >= NLMSG_LENGTH(sizeof(int)))
    std::memcpy(&error, NLMSG_DATA(message), sizeof(error));
  // The number is the sender's: one that has no positive form is no error
  // number at all.
  if (error == std::numeric_limits<int>::min()) return EPROTO;
  return error < 0 ? -error : error;
}

// Owns the descriptor; copying is disabled so that it is closed once.
class NetlinkSocket {
 public:
  // Opening can fail, so fd() has to be checked before use. The socket is non-blocking, which
  // leaves all waiting to the poll with its deadline.
  NetlinkSocket() : m_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_GENERIC)) {}
  ~NetlinkSocket() {
    if (m_fd >= 0) close(m_fd);
  }
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;
  int fd() const { return m_fd; }

  int send(const std::vector<uint8_t>& request) {
    // A zero port number addresses the kernel.
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent = sendto(m_fd, request.data(), request.size(), 0,
                          reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel));
    return sent == ssize_t(request.size()) ? 0 : (sent < 0 ? errno : EIO);
  }

  // Receives runs until `apply(bytes, size)` returns true (the end).
  template <class Apply>
  int receiveUntilEnd(MonotonicTime deadline, Apply&& apply) {
    std::vector<uint8_t> buffer(kReceiveBufferSize);
    // The deadline is a fixed point in time, so interrupted or empty rounds do not extend the
    // wait.
    for (;;) {
      pollfd ready = {m_fd, POLLIN, 0};
      int count = Clock_Poll(&ready, 1, deadline);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return errno;
      if (count == 0) return ETIMEDOUT;
      ssize_t received = recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (received < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (received < 0) return errno;
      // The next round overwrites the buffer, so apply must copy whatever it wants to keep.
      if (apply(buffer.data(), size_t(received))) return 0;
    }
  }

 private:
  int m_fd;
};

// A generic netlink request: header, command and attributes.
class GenlRequest {
 public:
  GenlRequest(uint16_t family, uint16_t flags, uint8_t command) {
    // Resizing zero-fills, and nlmsg_len stays 0 until bytes() sets it.
    m_bytes.resize(NLMSG_SPACE(GENL_HDRLEN));
    nlmsghdr header = {};
    header.nlmsg_type = family;
    header.nlmsg_flags = NLM_F_REQUEST | flags;
    header.nlmsg_seq = 1;
    std::memcpy(m_bytes.data(), &header, sizeof(header));
    genlmsghdr genl = {};
    genl.cmd = command;
    genl.version = 1;
    std::memcpy(m_bytes.data() + NLMSG_HDRLEN, &genl, sizeof(genl));
  }
  // nla_len counts the header and body without the padding, while the buffer grows by the padded
  // size. A 4-byte index gives length 8; a 5-byte body would give 9 and take 12, with zeros in the
  // gap.
  void add(uint16_t type, const void* body, size_t size) {
    const size_t at = m_bytes.size();
    m_bytes.resize(at + NLA_ALIGN(NLA_HDRLEN + size));
    nlattr header = {static_cast<uint16_t>(NLA_HDRLEN + size), type};
    std::memcpy(m_bytes.data() + at, &header, sizeof(header));
    std::memcpy(m_bytes.data() + at + NLA_HDRLEN, body, size);
  }
  // Call this after the last add(), since the total length is written here. The reference is valid
  // as long as the request lives and is not extended.
  const std::vector<uint8_t>& bytes() {
    const uint32_t length = uint32_t(m_bytes.size());
    std::memcpy(m_bytes.data(), &length, sizeof(length));  // nlmsg_len leads the header
    return m_bytes;
  }

 private:
  std::vector<uint8_t> m_bytes;
};

// The generic netlink family number of nl80211; ENOENT when the kernel has none.
int _ResolveFamily(NetlinkSocket& socket, MonotonicTime deadline, uint16_t* outFamily) {
  // A family lookup is answered by a single message with no end marker, so an acknowledgement is
  // requested to finish the receive loop.
  GenlRequest request(GENL_ID_CTRL, NLM_F_ACK, CTRL_CMD_GETFAMILY);
  // sizeof counts the terminating NUL, so the name goes out as a complete string.
  request.add(CTRL_ATTR_FAMILY_NAME, NL80211_GENL_NAME, sizeof(NL80211_GENL_NAME));
  int status = socket.send(request.bytes());
  if (status != 0) return status;
  std::optional<uint16_t> family;
  int error = 0;
  status = socket.receiveUntilEnd(deadline, [&](const uint8_t* bytes, size_t size) {
    bool ended = false;
    NetlinkMessages_ForEach(bytes, size, [&](const nlmsghdr* message) {
      // The acknowledgement arrives as NLMSG_ERROR with number 0, so this is the normal end as
      // well as the failure path.
      if (message->nlmsg_type == NLMSG_ERROR || message->nlmsg_type == NLMSG_DONE) {
        error = _ErrorOf(message);
        ended = true;
        return false;
      }
      if (message->nlmsg_type != GENL_ID_CTRL || message->nlmsg_len < NLMSG_SPACE(GENL_HDRLEN))
        return true;
      const auto* attributes = reinterpret_cast<const uint8_t*>(message) + NLMSG_SPACE(GENL_HDRLEN);
      _ForEachAttribute(attributes, message->nlmsg_len - NLMSG_SPACE(GENL_HDRLEN),
                        [&](const Attribute& attribute) {
                          if (attribute.type == CTRL_ATTR_FAMILY_ID && attribute.body.size() == 2) {
                            uint16_t id;
                            std::memcpy(&id, attribute.body.data(), sizeof(id));
                            family = id;
                          }
                        });
      return true;
    });
    return ended;
  });
  // A local send or receive failure comes first, then the kernel's own error. ENOENT is left for a
  // clean end that brought no family number.
  if (status != 0) return status;
  if (error != 0) return error;
  if (!family) return ENOENT;
  *outFamily = *family;
  return 0;
}

}  // namespace

// Handles one received run and returns true once the end or an error message is seen, telling the
// caller to stop receiving. *outError is written only then, and outError may be null. Results read
// before an error stay in out.
bool Nl80211Scan_ReadDumpRun(const uint8_t* bytes, size_t size, Nl80211ScanElements* out,
                             int* outError) {
  bool ended = false;
  NetlinkMessages_ForEach(bytes, size, [&](const nlmsghdr* message) {
    if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
      if (outError) *outError = _ErrorOf(message);
      ended = true;
      return false;
    }
    // Types below NLMSG_MIN_TYPE are netlink's own control messages and carry no scan data.
    if (message->nlmsg_type >= NLMSG_MIN_TYPE) _ReadScanResult(message, out);
    return true;
  });
  return ended;
}

// Entries are added to out without clearing it, so after a failure it may hold part of the dump.
int Nl80211Scan_DumpInterface(const std::string& ifName, Nl80211ScanElements* out) {
  const uint32_t index = if_nametoindex(ifName.c_str());
  if (index == 0) return ENODEV;
  NetlinkSocket socket;
  if (socket.fd() < 0) return errno;
  // Taken once, so the family lookup and the dump share the five seconds.
  const MonotonicTime deadline = Clock_DeadlineAfter(kDumpBound);
  uint16_t family = 0;
  int status = _ResolveFamily(socket, deadline, &family);
  if (status != 0) return status;
  // A dump answers with many messages and closes with NLMSG_DONE, so no acknowledgement is
  // requested here.
  GenlRequest request(family, NLM_F_DUMP, NL80211_CMD_GET_SCAN);
  request.add(NL80211_ATTR_IFINDEX, &index, sizeof(index));
  status = socket.send(request.bytes());
  if (status != 0) return status;
  int error = 0;
  status = socket.receiveUntilEnd(deadline, [&](const uint8_t* bytes, size_t size) {
    return Nl80211Scan_ReadDumpRun(bytes, size, out, &error);
  });
  // A timeout or socket error takes precedence; otherwise the number from the closing message
  // decides, 0 meaning a complete dump.
  return status != 0 ? status : error;
}

}  // namespace wb
