#pragma once
// DNS-SD client: browsing service types, record queries, service and address
// resolution and reconfirmation, with every reply delivered on the dispatch
// queue of the connection the request was made on. One back end serves the
// process: Avahi by default, or a DNSSDFake a test installs. Connections and
// requests are shared references; dropping the last one cancels. Any thread
// may make requests; after DNSSD_Cancel (or DNSSD_CloseConnection) returns,
// the request's handler is not running and never runs again.
#include "host/runtime/dispatch_queue.h"
#include "host/status.h"

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The DNS-SD error space, passed through as statuses.
inline constexpr MXPStatus kDNSSDError_Unknown = -65537;
inline constexpr MXPStatus kDNSSDError_NoMemory = -65539;
inline constexpr MXPStatus kDNSSDError_BadParam = -65540;
inline constexpr MXPStatus kDNSSDError_BadState = -65542;
inline constexpr MXPStatus kDNSSDError_Invalid = -65549;
inline constexpr MXPStatus kDNSSDError_NoSuchKey = -65556;
inline constexpr MXPStatus kDNSSDError_ServiceNotRunning = -65563;

enum : uint32_t {
  kDNSSDFlag_MoreComing = 0x1,
  kDNSSDFlag_Add = 0x2,  // in replies: an answer that appeared (else one that went away)
  kDNSSDFlag_ShareConnection = 0x4000,       // accepted; every request is on a connection
  kDNSSDFlag_SuppressUnusable = 0x8000,      // address look-ups: no answers of unusable families
  kDNSSDFlag_UnicastResponse = 0x400000,     // a hint the back end may ignore
};

enum : uint16_t {
  kDNSSDType_A = 1,
  kDNSSDType_PTR = 12,
  kDNSSDType_TXT = 16,
  kDNSSDType_AAAA = 28,
  kDNSSDType_SRV = 33,
  kDNSSDClass_IN = 1,
};

enum : uint32_t {
  kDNSSDProtocol_IPv4 = 0x1,
  kDNSSDProtocol_IPv6 = 0x2,  // 0 or both bits: both families
};

// One answer. Which fields carry what depends on the request:
//   browse: name (instance), type and domain (with final dots);
//   record query: name (the full name), rrtype, rrclass, rdata, ttl;
//   resolve: name (the full name), hostTarget, port, rdata (the TXT record);
//   address look-up: name (the host name), address, ttl.
// `error` other than 0 ends nothing by itself; the request stays open.
struct DNSSDReply {
  uint32_t flags = 0;
  uint32_t interfaceIndex = 0;
  MXPStatus error = kMXPStatus_NoError;
  std::string name;
  std::string type;
  std::string domain;
  std::string hostTarget;
  uint16_t port = 0;  // host order
  uint16_t rrtype = 0;
  uint16_t rrclass = 0;
  std::vector<uint8_t> rdata;
  sockaddr_storage address{};
  uint32_t ttl = 0;
};
using DNSSDReplyHandler = std::function<void(const DNSSDReply&)>;

struct DNSSDConnection;
using DNSSDConnectionRef = std::shared_ptr<DNSSDConnection>;
struct DNSSDRequest;
using DNSSDRequestRef = std::shared_ptr<DNSSDRequest>;

// A connection whose replies are delivered on `queue`. -6705 without a queue.
MXPStatus DNSSD_CreateConnection(DispatchQueueRef queue, DNSSDConnectionRef* outConnection);
// Cancels every request made on the connection; later requests fail with
// kDNSSDError_BadState.
void DNSSD_CloseConnection(const DNSSDConnectionRef& connection);

// Interface index 0 means every interface. Texts are UTF-8; a null domain is
// the default browse domain ("local.").
MXPStatus DNSSD_Browse(const DNSSDConnectionRef& connection, uint32_t flags, uint32_t interfaceIndex,
                       const char* type, const char* domain, DNSSDReplyHandler handler, DNSSDRequestRef* outRequest);
MXPStatus DNSSD_QueryRecord(const DNSSDConnectionRef& connection, uint32_t flags, uint32_t interfaceIndex,
                            const char* fullName, uint16_t rrtype, uint16_t rrclass, DNSSDReplyHandler handler,
                            DNSSDRequestRef* outRequest);
MXPStatus DNSSD_Resolve(const DNSSDConnectionRef& connection, uint32_t flags, uint32_t interfaceIndex,
                        const char* name, const char* type, const char* domain, DNSSDReplyHandler handler,
                        DNSSDRequestRef* outRequest);
// Multicast names (".local") go to the back end; a numeric address is
// answered at once; other names through the system's resolver (Avahi back end).
MXPStatus DNSSD_GetAddrInfo(const DNSSDConnectionRef& connection, uint32_t flags, uint32_t interfaceIndex,
                            uint32_t protocols, const char* hostName, DNSSDReplyHandler handler,
                            DNSSDRequestRef* outRequest);
void DNSSD_Cancel(const DNSSDRequestRef& request);

// Tells the back end that a record seems stale. Avahi has no such call: it
// drops a record whose owner stops answering when the record's TTL runs out.
MXPStatus DNSSD_ReconfirmRecord(uint32_t flags, uint32_t interfaceIndex, const char* fullName, uint16_t rrtype,
                                uint16_t rrclass, const uint8_t* rdata, size_t rdataLength);

// Interface names and indexes as the back end sees them (the fake chooses
// its own). 0 for an unknown name; false for an unknown index. `buffer`
// holds at least 16 bytes (IF_NAMESIZE).
uint32_t DNSSD_InterfaceIndexFromName(const char* name);
bool DNSSD_InterfaceNameFromIndex(uint32_t index, char* buffer);
