/*
 * Converts IPv4 and IPv6 socket addresses to and from text, reads and changes their parts, sorts
 * addresses into ranges, and sets socket options. The address functions go by the family field, so
 * that has to be valid before a port, length or copy is asked for. The range tests share one
 * bitwise prefix match and differ in their tables. IPv4 addresses enter those tests in network
 * order, while the text functions work in host order, so the conversions happen at that border.
 */
#include "core/net/socket_address.h"

#include "core/log/log.h"
#include "core/net/socket_address_internal.h"
#include "core/text/ip_address_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

WB_LOG_CATEGORY_DEFINE(socket_address, "socket_address", kLogLevelNotice, 0x41);

namespace {

// The bytes are in network order and those not written are 0. Rows used for IPv4 may have at most
// 32 bits, since just four address bytes are compared.
struct Prefix {
  uint8_t bytes[16];
  int bits;
};

const Prefix kIPv4Special[] = {
    {{0, 0, 0, 0}, 8},       {{0, 0, 0, 0}, 32},      {{10, 0, 0, 0}, 8},      {{127, 0, 0, 0}, 8},
    {{128, 0, 0, 0}, 16},    {{172, 16, 0, 0}, 12},   {{169, 254, 0, 0}, 16},  {{191, 255, 0, 0}, 16},
    {{192, 0, 0, 0}, 24},    {{192, 0, 2, 0}, 24},    {{192, 168, 0, 0}, 16},  {{198, 18, 0, 0}, 15},
    {{223, 255, 255, 0}, 24}, {{224, 0, 0, 0}, 4},    {{240, 0, 0, 0}, 4},
};

// Row numbers matter: the flags of IPv6Address_IsSpecialPurpose name rows 0, 19 and 20.
const Prefix kIPv6Special[] = {
    {{0}, 128},                                              // 0 ::/128
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},  // 1 ::1/128
    {{0}, 96},                                               // 2 ::/96
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96},        // 3 ::ffff:0:0/96
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0}, 100},       // 4 ::e000:0/100
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7f}, 104},       // 5 ::7f00:0/104
    {{0}, 104},                                              // 6 ::/104
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff}, 104},       // 7 ::ff00:0/104
    {{0}, 8},                                                // 8 ::/8
    {{0x02, 0x00}, 7},                                       // 9 200::/7
    {{0x3f, 0xfe}, 16},                                      // 10 3ffe::/16
    {{0x20, 0x01, 0x0d, 0xb8}, 32},                          // 11 2001:db8::/32
    {{0x20, 0x02, 0xe0, 0x00}, 20},                          // 12 2002:e000::/20
    {{0x20, 0x02, 0x7f, 0x00}, 24},                          // 13 2002:7f00::/24
    {{0x20, 0x02, 0x00, 0x00}, 24},                          // 14 2002::/24
    {{0x20, 0x02, 0xff, 0x00}, 24},                          // 15 2002:ff00::/24
    {{0x20, 0x02, 0x0a, 0x00}, 24},                          // 16 2002:a00::/24
    {{0x20, 0x02, 0xac, 0x10}, 28},                          // 17 2002:ac10::/28
    {{0x20, 0x02, 0xc0, 0xa8}, 32},                          // 18 2002:c0a8::/32
    {{0xfc, 0x00}, 7},                                       // 19 fc00::/7
    {{0xfe, 0x80}, 10},                                      // 20 fe80::/10
    {{0xfe, 0xc0}, 10},                                      // 21 fec0::/10
    {{0xff, 0x00}, 8},                                       // 22 ff00::/8
};
// Must be kept in step when a row is added to or moved in kIPv6Special.
constexpr int kIPv6RowUnspecified = 0;
constexpr int kIPv6RowUniqueLocal = 19;
constexpr int kIPv6RowLinkLocal = 20;

// Used when the system's limit cannot be read or is not positive.
constexpr int64_t kDefaultSystemMaximum = 262144;
constexpr int kBufferStep = 1024;
// Where the search for a buffer size gives up: a size at or below this that is refused ends it
// with an error.
constexpr int kBufferSmallest = 33791;

MXPStatus _Errno() { return errno ? errno : kMXPStatus_ConversionFailed; }

bool _InPrefixes(uint32_t address, const Prefix* rows, size_t count) {
  uint8_t bytes[4];
  // Copying the bytes keeps their order in memory, so the match works the same on machines of
  // either byte order.
  memcpy(bytes, &address, 4);  // network order: the first byte is the most significant
  for (size_t i = 0; i < count; ++i) {
    if (AddressPrefix_Matches(bytes, rows[i].bytes, rows[i].bits)) return true;
  }
  return false;
}

int64_t _SystemMaximum(int which) {
  const char* path = which == kSocketBuffer_Send ? "/proc/sys/net/core/wmem_max" : "/proc/sys/net/core/rmem_max";
  FILE* file = fopen(path, "re");
  long long value = 0;
  // A file that does not open, holds no number or holds 0 or less gives the default instead of an
  // error.
  const bool ok = file && fscanf(file, "%lld", &value) == 1 && value > 0;
  if (file) fclose(file);
  return ok ? value : kDefaultSystemMaximum;
}

}  // namespace

// Takes 85 percent of the limit and rounds it up to a multiple of 4096: 262144 gives 222822 and
// then 225280. A negative size caps the result at its absolute value, so -65536 gives 65536, while
// 0 sets no cap. The last step keeps a huge system limit within an int.
int SocketBuffer_FirstTry(int64_t systemMaximum, int size) {
  int64_t target = systemMaximum * 85 / 100;
  target = (target + 4095) / 4096 * 4096;
  if (size < 0) target = std::min<int64_t>(target, -static_cast<int64_t>(size));
  return static_cast<int>(std::min<int64_t>(target, INT32_MAX));
}

// Tries IPv4 first and takes it only when the text is used up to its end; otherwise the IPv6 parse
// decides and supplies the error. The size is checked after the parse, and on failure neither the
// storage nor outLength is written.
MXPStatus SocketAddress_FromString(const char* text, void* storage, size_t storageSize, size_t* outLength) {
  if (!text || !storage) return kMXPStatus_BadArgument;
  uint32_t v4 = 0;
  int port = 0;
  const char* end = nullptr;
  if (StringToIPv4Address(text, kStringToIPFlag_NoPrefix, &v4, &port, nullptr, nullptr, &end) ==
          kMXPStatus_NoError &&
      *end == '\0') {
    if (storageSize < kSocketAddressIPv4Length) return kMXPStatus_WrongSize;
    // Clears the whole storage, not just the part used, so no old bytes stay behind the address.
    memset(storage, 0, storageSize);
    auto* sin = static_cast<sockaddr_in*>(storage);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(static_cast<uint16_t>(port));
    sin->sin_addr.s_addr = htonl(v4);
    if (outLength) *outLength = kSocketAddressIPv4Length;
    return kMXPStatus_NoError;
  }
  uint8_t v6[16];
  uint32_t scope = 0;
  // Drops whatever the IPv4 attempt may have left here.
  port = 0;
  MXPStatus status = StringToIPv6Address(text, kStringToIPFlag_NoPrefix, v6, &scope, &port, nullptr, &end);
  if (status != kMXPStatus_NoError) return status;
  // The end is checked here because the parser may stop before the text does; trailing text makes
  // the address malformed.
  if (*end != '\0') return kMXPStatus_Malformed;
  if (storageSize < kSocketAddressIPv6Length) return kMXPStatus_WrongSize;
  memset(storage, 0, storageSize);
  auto* sin6 = static_cast<sockaddr_in6*>(storage);
  sin6->sin6_family = AF_INET6;
  sin6->sin6_port = htons(static_cast<uint16_t>(port));
  memcpy(&sin6->sin6_addr, v6, 16);
  sin6->sin6_scope_id = scope;
  if (outLength) *outLength = kSocketAddressIPv6Length;
  return kMXPStatus_NoError;
}

// Returns the port in host order, or -1 for a family other than the two.
int SocketAddress_GetPort(const void* address) {
  const auto* sa = static_cast<const sockaddr*>(address);
  if (sa->sa_family == AF_INET) return ntohs(static_cast<const sockaddr_in*>(address)->sin_port);
  if (sa->sa_family == AF_INET6) return ntohs(static_cast<const sockaddr_in6*>(address)->sin6_port);
  return -1;
}

void SocketAddress_SetPort(void* address, int port) {
  auto* sa = static_cast<sockaddr*>(address);
  // Just the low 16 bits are kept, so 65537 would become port 1. An address of another family is
  // left unchanged.
  const uint16_t network = htons(static_cast<uint16_t>(port));
  if (sa->sa_family == AF_INET) static_cast<sockaddr_in*>(address)->sin_port = network;
  if (sa->sa_family == AF_INET6) static_cast<sockaddr_in6*>(address)->sin6_port = network;
}

size_t SocketAddress_GetLength(const void* address) {
  const auto family = static_cast<const sockaddr*>(address)->sa_family;
  if (family == AF_INET) return kSocketAddressIPv4Length;
  if (family == AF_INET6) return kSocketAddressIPv6Length;
  return 0;
}

void SocketAddress_Copy(const void* address, void* destination) {
  const size_t length = SocketAddress_GetLength(address);
  // An unknown family has length 0 and leaves the destination untouched. memmove allows the two to
  // overlap; the destination needs room for the length of the source's family.
  if (length) memmove(destination, address, length);
}

// The buffer's size is not passed, so the caller must provide room for the longest text. An
// unsupported family leaves the buffer unwritten.
MXPStatus SocketAddress_ToCString(const void* address, uint32_t flags, char* buffer) {
  const auto family = static_cast<const sockaddr*>(address)->sa_family;
  const int port = (flags & kSocketAddressToCStringFlag_NoPort) ? 0 : SocketAddress_GetPort(address);
  if (family == AF_INET) {
    IPv4AddressToCString(ntohl(static_cast<const sockaddr_in*>(address)->sin_addr.s_addr), port, buffer);
    return kMXPStatus_NoError;
  }
  if (family == AF_INET6) {
    const auto* sin6 = static_cast<const sockaddr_in6*>(address);
    const uint32_t scope = (flags & kSocketAddressToCStringFlag_NoScope) ? 0 : sin6->sin6_scope_id;
    int shownPort = port;
    // With no port to show, -2 asks for the brackets that a port would otherwise bring.
    if (shownPort <= 0 && (flags & kSocketAddressToCStringFlag_Brackets)) shownPort = -2;
    IPv6AddressToCString(sin6->sin6_addr.s6_addr, scope, shownPort, -1, buffer);
    return kMXPStatus_NoError;
  }
  WB_LOG(socket_address, kLogLevelNotice, "### socket address to text: family %d unsupported\n", family);
  return kMXPStatus_Unsupported;
}

MXPStatus Socket_SetNonBlocking(int socket, bool on) {
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return _Errno();
  // Changes one bit and keeps the other status flags; when it is already as wanted, the second
  // system call is left out.
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && fcntl(socket, F_SETFL, wanted) < 0) return _Errno();
  return kMXPStatus_NoError;
}

// A positive size is set as given and a refusal is returned at once. -1 leaves the socket alone, 0
// searches for the largest size accepted, and a value below -1 does the same with its absolute
// value as the cap.
MXPStatus Socket_SetBufferSize(int socket, int which, int size) {
  if (socket < 0 || (which != kSocketBuffer_Send && which != kSocketBuffer_Receive)) return kMXPStatus_BadArgument;
  const int option = which == kSocketBuffer_Send ? SO_SNDBUF : SO_RCVBUF;
  // Must come before the search, which would read -1 as a cap of one byte.
  if (size == -1) return kMXPStatus_NoError;
  if (size > 0) {
    return setsockopt(socket, SOL_SOCKET, option, &size, sizeof(size)) == 0 ? kMXPStatus_NoError : _Errno();
  }
  int tryingSize = SocketBuffer_FirstTry(_SystemMaximum(which), size);
  // Goes down by 1024 after each refusal. From 225280 it reaches 33792, still above the limit of
  // 33791, so 32768 is the last size tried. A start at or below the limit gets a single try.
  for (;;) {
    if (setsockopt(socket, SOL_SOCKET, option, &tryingSize, sizeof(tryingSize)) == 0) return kMXPStatus_NoError;
    const MXPStatus status = _Errno();
    if (tryingSize <= kBufferSmallest) {
      WB_LOG(socket_address, kLogLevelNotice, "### set buffer size %d of socket %d: %#m\n", tryingSize, socket,
             status);
      return status;
    }
    tryingSize -= kBufferStep;
  }
}

MXPStatus Socket_SetReceiveAnyInterface(int socket, bool on) {
  return fcntl(socket, F_GETFD) < 0 ? _Errno() : kMXPStatus_NoError;
}

bool AddressPrefix_Matches(const uint8_t* address, const uint8_t* prefix, int prefixBits) {
  const int wholeBytes = prefixBits / 8;
  if (memcmp(address, prefix, static_cast<size_t>(wholeBytes)) != 0) return false;
  const int restBits = prefixBits % 8;
  // Also keeps a full-length prefix, 32 or 128 bits, from reading the byte behind the address.
  if (restBits == 0) return true;
  const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - restBits));
  return (address[wholeBytes] & mask) == (prefix[wholeBytes] & mask);
}

bool IPv4Address_IsSpecialPurpose(uint32_t address) {
  return _InPrefixes(address, kIPv4Special, std::size(kIPv4Special));
}

// The first matching row decides, so the row order counts. With AllowUnspecified, :: must meet row
// 0 before ::/96 in row 2, which would call it special. The flags lift just their own row: ::1
// stays special whichever are set.
bool IPv6Address_IsSpecialPurpose(const uint8_t address[16], uint32_t flags) {
  for (int row = 0; row < static_cast<int>(std::size(kIPv6Special)); ++row) {
    if (!AddressPrefix_Matches(address, kIPv6Special[row].bytes, kIPv6Special[row].bits)) continue;
    if (row == kIPv6RowUnspecified && (flags & kIPv6SpecialFlag_AllowUnspecified)) return false;
    if (row == kIPv6RowLinkLocal && (flags & kIPv6SpecialFlag_AllowLinkLocal)) return false;
    if (row == kIPv6RowUniqueLocal && (flags & kIPv6SpecialFlag_AllowUniqueLocal)) return false;
    return true;
  }
  return false;
}

bool IPv4Address_IsGlobalUnicast(uint32_t address) {
  // 224 with 3 bits covers first octets 224 to 255, so multicast and the range above it need one
  // row.
  static const Prefix kNotGlobal[] = {
      {{169, 254}, 16}, {{0}, 8},         {{224}, 3},          {{127}, 8},          {{192, 168}, 16},
      {{10}, 8},        {{172, 16}, 12},  {{192, 0, 2}, 24},   {{198, 51, 100}, 24}, {{203, 0, 113}, 24},
  };
  return !_InPrefixes(address, kNotGlobal, std::size(kNotGlobal));
}

bool IPv4Address_IsPrivate(uint32_t address) {
  static const Prefix kPrivate[] = {{{10}, 8}, {{172, 16}, 12}, {{192, 168}, 16}};
  return _InPrefixes(address, kPrivate, std::size(kPrivate));
}

// Private addresses count as usable here; link-local, loopback and 0.x.x.x do not.
bool IPv4Address_IsUsable(uint32_t address) {
  static const Prefix kUnusable[] = {{{169, 254}, 16}, {{127}, 8}, {{0}, 8}};
  return !_InPrefixes(address, kUnusable, std::size(kUnusable));
}

bool InterfaceName_IsPeerToPeer(const char* name) { return name && strncmp(name, "p2p-", 4) == 0; }

int IPv4AddressPort_Compare(const uint8_t a[6], const uint8_t b[6]) {
  const int order = memcmp(a, b, 6);  // both fields big-endian, address first: byte order is number order
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
