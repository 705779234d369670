#pragma once
// Walking a received run of rtnetlink messages and the attributes of one
// message. The bytes come from a socket: every message and attribute is
// checked against what is left before it is read, and a length that runs
// past the end (a last message whose padding was not received among them)
// stops the walk. The run starts 4-byte aligned, as a receive buffer does.
// Header only; any thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

namespace wb {

// Calls `visit(const nlmsghdr*)` for each whole message, in order, until it
// returns false.
template <class Visit>
void NetlinkMessages_ForEach(const uint8_t* bytes, size_t length, Visit&& visit) {
  for (size_t offset = 0; bytes && length - offset >= sizeof(nlmsghdr);) {
    const auto* message = reinterpret_cast<const nlmsghdr*>(bytes + offset);
    if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > length - offset) return;
    if (!visit(message)) return;
    offset += std::min<size_t>(NLMSG_ALIGN(message->nlmsg_len), length - offset);
  }
}

// Calls `visit(const rtattr*)` for each whole attribute of `message` (one
// that NetlinkMessages_ForEach gave), whose fixed part (ifinfomsg, ifaddrmsg,
// ndmsg, ...) is `fixedSize` bytes. Nothing for a message too short for its
// fixed part.
template <class Visit>
void NetlinkAttributes_ForEach(const nlmsghdr* message, size_t fixedSize, Visit&& visit) {
  if (message->nlmsg_len < NLMSG_SPACE(fixedSize)) return;
  const auto* attributes = reinterpret_cast<const uint8_t*>(message) + NLMSG_SPACE(fixedSize);
  const size_t length = message->nlmsg_len - NLMSG_SPACE(fixedSize);
  for (size_t offset = 0; length - offset >= sizeof(rtattr);) {
    const auto* attribute = reinterpret_cast<const rtattr*>(attributes + offset);
    if (attribute->rta_len < sizeof(rtattr) || attribute->rta_len > length - offset) return;
    visit(attribute);
    offset += std::min<size_t>(RTA_ALIGN(attribute->rta_len), length - offset);
  }
}

}  // namespace wb
