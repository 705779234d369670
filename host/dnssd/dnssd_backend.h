#pragma once
// The contract between the DNS-SD front end (dnssd.cpp) and its back ends
// (Avahi, the fake). A back end answers from any thread through the sink it
// was given; the front end carries each answer to the request's queue.
// Internal to host/dnssd.
#include "host/dnssd/dns_name.h"
#include "host/dnssd/dnssd.h"

#include <memory>
#include <string>

// What a request asks for; the fields that matter depend on the kind.
struct DNSSDQuery {
  enum class Kind { Browse, Record, Resolve, Address } kind;
  uint32_t flags = 0;
  uint32_t interfaceIndex = 0;
  std::string name;  // instance (browse: unused), full name, or host name
  std::string type;  // browse, resolve: "_x._tcp" without a final dot
  std::string domain;  // browse, resolve: without a final dot; empty: default
  uint16_t rrtype = 0;
  uint16_t rrclass = 0;
  uint32_t protocols = 0;  // address look-ups: kDNSSDProtocol_* bits, 0 both
};

// Thread-safe; may be called after the operation is gone (the answer is dropped).
using DNSSDAnswerSink = std::function<void(DNSSDReply&&)>;

// A running request of a back end. Destroying it stops it; no answer is
// sent through its sink once the destructor has returned.
class DNSSDBackendOperation {
 public:
  virtual ~DNSSDBackendOperation() = default;
};

class DNSSDBackend {
 public:
  virtual ~DNSSDBackend() = default;
  virtual MXPStatus start(const DNSSDQuery& query, DNSSDAnswerSink sink,
                          std::unique_ptr<DNSSDBackendOperation>* outOperation) = 0;
  virtual MXPStatus reconfirm(uint32_t interfaceIndex, const std::string& fullName, uint16_t rrtype,
                              uint16_t rrclass, const uint8_t* rdata, size_t rdataLength) = 0;
  virtual uint32_t interfaceIndex(const char* name) = 0;
  virtual bool interfaceName(uint32_t index, char* buffer) = 0;
};

// The back end every request uses: the installed one, else Avahi's.
DNSSDBackend* DNSSDBackend_Get();
// Installs `backend` (not owned) for as long as it is set; nullptr restores
// Avahi. Only while no request is open.
void DNSSDBackend_Install(DNSSDBackend* backend);
DNSSDBackend* DNSSDBackend_Avahi();

// True for names under "local".
bool DNSSD_IsMulticastName(const std::string& name);
