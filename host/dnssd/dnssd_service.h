#pragma once
// DNSSDService: one DNS-SD service instance as an object, over the DNSSD_*
// calls: it resolves its host name, port, TXT record and addresses (ending
// after a time-out on the program's clock) and watches its TXT record. Its
// delegate is called through the executor it was made with (the main thread
// unless another is given), one call at a time, never inline. Any thread may
// call its methods. Once setDelegate() or stop() has returned, the delegate
// (or the request) it ended hears nothing more; destroying the object ends
// every request it has open, waiting for the back end to let go of them, and
// its delegate is never called again. Shared references; the browser hands
// out the services it finds.
#include "host/dnssd/dnssd.h"
#include "host/runtime/clock.h"
#include "host/runtime/executor.h"
#include "host/values/value.h"

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DNSSDService;
using DNSSDServiceRef = std::shared_ptr<DNSSDService>;

// The largest TXT record taken from the network; a larger one is dropped
// with a failure line, as the base stations' records are.
inline constexpr size_t kDNSSDServiceTXTMaxLength = 8192;

// Every method is optional; the default does nothing.
class DNSSDServiceDelegate {
 public:
  virtual ~DNSSDServiceDelegate() = default;
  virtual void netServiceWillResolve(DNSSDService& service);
  // New addresses were found; addresses() holds every one so far. May come
  // more than once while the resolve runs.
  virtual void netServiceDidResolveAddress(DNSSDService& service);
  // The resolve ended without an address: kMXPStatus_TimedOut when the
  // time-out passed, kMXPStatus_Busy when a resolve was running already, or
  // the DNS-SD error.
  virtual void netServiceDidNotResolve(DNSSDService& service, MXPStatus error);
  // The watched TXT record, as received (at most kDNSSDServiceTXTMaxLength bytes).
  virtual void netServiceDidUpdateTXTRecordData(DNSSDService& service, const std::vector<uint8_t>& txtRecord);
};

class DNSSDService : public std::enable_shared_from_this<DNSSDService> {
 public:
  // `type` ("_rfb._tcp." or without the final dot) and `domain` ("local.")
  // as DNS-SD writes them; `interfaceIndex` 0 for every interface.
  static DNSSDServiceRef create(const std::string& domain, const std::string& type, const std::string& name,
                                uint32_t interfaceIndex = 0, Executor where = MainThreadExecutor());
  ~DNSSDService();
  DNSSDService(const DNSSDService&) = delete;
  DNSSDService& operator=(const DNSSDService&) = delete;

  const std::string& name() const { return m_name; }
  const std::string& type() const { return m_type; }
  const std::string& domain() const { return m_domain; }
  uint32_t interfaceIndex() const { return m_interfaceIndex; }

  // Not owned; the caller clears it before the delegate goes.
  void setDelegate(DNSSDServiceDelegate* delegate);
  DNSSDServiceDelegate* delegate() const;

  // Looks up the service's host, port and TXT record, then the host's
  // addresses, until `timeout` passes or stop().
  void resolveWithTimeout(ClockDuration timeout);
  // Ends a resolve; nothing is reported for it afterwards.
  void stop();
  // Reports the TXT record now and at every change until stopMonitoring().
  void startMonitoring();
  void stopMonitoring();

  // What the resolve found so far: empty (0) until then. The host name is
  // as DNS-SD gives it, with its final dot ("box.local.").
  std::string hostName() const;
  uint16_t port() const;
  std::vector<sockaddr_storage> addresses() const;
  std::vector<uint8_t> txtRecordData() const;

  // A TXT record as a dictionary: each key (first item of a key only; keys
  // compared without ASCII case) to its value as data, empty for a bare key.
  // Null for a record over kDNSSDServiceTXTMaxLength bytes or one whose items
  // run past its end.
  static wb::Ref<wb::Dictionary> dictionaryFromTXTRecordData(const std::vector<uint8_t>& txtRecord);

  struct Core;

 private:
  DNSSDService(std::string domain, std::string type, std::string name, uint32_t interfaceIndex);

  const std::string m_name, m_type, m_domain;
  const uint32_t m_interfaceIndex;
  std::shared_ptr<Core> m_core;  // shared with the replies and calls on their way
};

// Returns once every DNS-SD reply that reached the browsers and services so
// far has been handed to their executors (what a test waits for before it
// looks at the main loop). Any thread; it never waits for the main thread.
void DNSSDObject_FlushReplies();
