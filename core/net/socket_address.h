#pragma once
// Socket address utilities: text to socket address and back, port access,
// socket options, the special-purpose prefix tables, and look-ups of a
// device's IP addresses by hardware address in the kernel's neighbour tables.
// Addresses are Linux sockaddr_in / sockaddr_in6; 32-bit IPv4 values are in
// network order. Plain functions without shared state; any thread may call.
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <functional>

inline constexpr size_t kSocketAddressIPv4Length = 16;  // sizeof(sockaddr_in)
inline constexpr size_t kSocketAddressIPv6Length = 28;  // sizeof(sockaddr_in6)
// A buffer that always holds SocketAddress_ToCString's text.
inline constexpr size_t kSocketAddressTextSize = 64;

enum : uint32_t {
  kSocketAddressToCStringFlag_NoPort = 0x1,
  kSocketAddressToCStringFlag_NoScope = 0x2,
  kSocketAddressToCStringFlag_Brackets = 0x4,  // IPv6 in brackets even without a port
};

enum : int {
  kSocketBuffer_Send = 4097,
  kSocketBuffer_Receive = 4098,
};

enum : uint32_t {
  kIPv6SpecialFlag_AllowUnspecified = 0x1,
  kIPv6SpecialFlag_AllowLinkLocal = 0x2,
  kIPv6SpecialFlag_AllowUniqueLocal = 0x4,
};

// An IPv4 address with an optional ":port", else an IPv6 address (scope from
// "%", port from the bracketed form), into zeroed `storage`. -6743 when the
// storage is too small for the family parsed; the IPv6 parser's status when
// neither parses. `outLength` (may be null) gets 16 or 28.
MXPStatus SocketAddress_FromString(const char* text, void* storage, size_t storageSize, size_t* outLength);

// Host-order port; -1 for a family other than IPv4 or IPv6.
int SocketAddress_GetPort(const void* address);
void SocketAddress_SetPort(void* address, int port);
// 16, 28, or 0 for another family.
size_t SocketAddress_GetLength(const void* address);
void SocketAddress_Copy(const void* address, void* destination);

// Into a kSocketAddressTextSize buffer. -6735 for another family. A port of 0
// is never shown; an IPv6 address with a port is "[addr%scope]:port".
MXPStatus SocketAddress_ToCString(const void* address, uint32_t flags, char* buffer);

MXPStatus Socket_SetNonBlocking(int socket, bool on);
// `which` is kSocketBuffer_Send or kSocketBuffer_Receive (else -6705). A size
// above 0 is set as it is; -1 leaves the buffer alone; 0 or another negative
// size picks 85% of the system's maximum (at most |size| when negative),
// stepping down by 1 KiB while the kernel refuses.
MXPStatus Socket_SetBufferSize(int socket, int which, int size);
// Linux does not restrict sockets to some interfaces, so every socket already
// receives on any interface: this only checks the descriptor.
MXPStatus Socket_SetReceiveAnyInterface(int socket, bool on);

// True when the first `prefixBits` bits are equal (0 matches everything).
bool AddressPrefix_Matches(const uint8_t* address, const uint8_t* prefix, int prefixBits);
bool IPv4Address_IsSpecialPurpose(uint32_t address);
bool IPv6Address_IsSpecialPurpose(const uint8_t address[16], uint32_t flags);
bool IPv4Address_IsGlobalUnicast(uint32_t address);
bool IPv4Address_IsPrivate(uint32_t address);
bool IPv4Address_IsUsable(uint32_t address);
// Wi-Fi Direct group interfaces ("p2p-wlan0-0").
bool InterfaceName_IsPeerToPeer(const char* name);

// The IPv4 (or IPv6, with scope) texts of every neighbour entry with this
// hardware address. -6727 and no array when none has it; -6700 when the
// table cannot be read.
MXPStatus ARPTable_CopyIPv4AddressesForMAC(const uint8_t mac[6], wb::Ref<wb::Array>* outAddresses);
MXPStatus NeighborTable_CopyIPv6AddressesForMAC(const uint8_t mac[6], wb::Ref<wb::Array>* outAddresses);

// What answers the two look-ups above in place of the kernel's tables (tests
// give a fake); an empty member leaves that family to the kernel. Returns
// the look-ups installed before. Any thread.
using NeighborTableLookup = std::function<MXPStatus(const uint8_t mac[6], wb::Ref<wb::Array>* outAddresses)>;
struct NeighborTableLookups {
  NeighborTableLookup ipv4;
  NeighborTableLookup ipv6;
};
NeighborTableLookups NeighborTable_SetLookups(NeighborTableLookups lookups);

// Orders {4-byte address, 2-byte port} records as big-endian numbers: -1, 0, 1.
int IPv4AddressPort_Compare(const uint8_t a[6], const uint8_t b[6]);
