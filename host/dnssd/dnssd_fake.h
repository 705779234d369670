#pragma once
// DNSSDFake: in-process DNS-SD records for tests. While one lives it serves
// every DNS-SD request of the process in place of Avahi (one at a time;
// create it before the first request and drop it after the last). A test
// adds, changes and removes services, addresses and raw records on interface
// indexes and names it chooses; open requests see each change as DNS-SD
// reports it (an add, a remove, a TXT change as a remove and an add). Any
// thread may call.
#include "host/dnssd/dnssd.h"

#include <memory>
#include <string>
#include <vector>

class DNSSDFake {
 public:
  struct Reconfirmation {
    uint32_t interfaceIndex;
    std::string fullName;
    uint16_t rrtype;
    std::string rdata;
  };

  DNSSDFake();
  ~DNSSDFake();
  DNSSDFake(const DNSSDFake&) = delete;
  DNSSDFake& operator=(const DNSSDFake&) = delete;

  void addInterface(uint32_t index, const std::string& name);

  // A service instance: its PTR record under "type.domain.", its SRV and TXT
  // records under its full name. Returns the service's id.
  int addService(uint32_t interfaceIndex, const std::string& instance, const std::string& type,
                 const std::string& domain, const std::string& hostTarget, uint16_t port, const std::string& txt);
  void setServiceTXT(int serviceID, const std::string& txt);
  void removeService(int serviceID);

  // An A or AAAA record of `hostName` from a numeric address text. Returns
  // the record's id, or -1 for a text that is not an address.
  int addAddress(uint32_t interfaceIndex, const std::string& hostName, const std::string& address);
  // Any record; `rdata` in wire form. Returns the record's id.
  int addRecord(uint32_t interfaceIndex, const std::string& name, uint16_t rrtype, const std::string& rdata);
  void removeRecord(int recordID);

  // Every DNSSD_ReconfirmRecord call so far, in order.
  std::vector<Reconfirmation> reconfirmations() const;
  // Requests now open on the fake (each address look-up or query counts one).
  size_t openRequestCount() const;
  // Every request started and every answer sent so far, in order, one line
  // each: "request browse _wavebox._tcp.local on 0", "answer browse Box add
  // on 4", "request record 16 Box._wavebox._tcp.local. on 4", "answer record
  // 16 Box._wavebox._tcp.local. add on 4", and likewise "resolve" (the
  // instance name) and "address" (the host name).
  std::vector<std::string> history() const;

  struct Impl;

 private:
  // Shared with the requests still open, which a test may end after the
  // fake is gone (a browser stopping on its own thread).
  std::shared_ptr<Impl> m_impl;
};
