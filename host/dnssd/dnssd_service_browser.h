#pragma once
// DNSSDServiceBrowser: browsing one service type in one domain as an object,
// over DNSSD_Browse. Each instance that appears is handed to the delegate as
// a DNSSDService (one per instance and interface), and the same object again
// when it goes away. The delegate is called through the executor the browser
// was made with (the main thread unless another is given), one call at a
// time, never inline. Any thread may call. Once setDelegate() or stop() has
// returned, the delegate (or the search) it ended hears nothing more;
// destroying the browser ends its search, waiting for the back end to let go
// of it, and its delegate is never called again.
#include "host/dnssd/dnssd_service.h"
#include "host/runtime/executor.h"
#include "host/status.h"

#include <memory>
#include <string>

class DNSSDServiceBrowser;
using DNSSDServiceBrowserRef = std::shared_ptr<DNSSDServiceBrowser>;

// Every method is optional; the default does nothing.
class DNSSDServiceBrowserDelegate {
 public:
  virtual ~DNSSDServiceBrowserDelegate() = default;
  virtual void netServiceBrowserWillSearch(DNSSDServiceBrowser& browser);
  // The search did not start, or the back end ended it (the DNS-SD error).
  virtual void netServiceBrowserDidNotSearch(DNSSDServiceBrowser& browser, MXPStatus error);
  // After stop() of a running search.
  virtual void netServiceBrowserDidStopSearch(DNSSDServiceBrowser& browser);
  // `moreComing`: the back end has more answers at hand.
  virtual void netServiceBrowserDidFindServiceMoreComing(DNSSDServiceBrowser& browser, const DNSSDServiceRef& service,
                                                         bool moreComing);
  // `service` is the object handed over when it was found.
  virtual void netServiceBrowserDidRemoveServiceMoreComing(DNSSDServiceBrowser& browser,
                                                           const DNSSDServiceRef& service, bool moreComing);
};

class DNSSDServiceBrowser : public std::enable_shared_from_this<DNSSDServiceBrowser> {
 public:
  // The services found get the same executor.
  static DNSSDServiceBrowserRef create(Executor where = MainThreadExecutor());
  ~DNSSDServiceBrowser();
  DNSSDServiceBrowser(const DNSSDServiceBrowser&) = delete;
  DNSSDServiceBrowser& operator=(const DNSSDServiceBrowser&) = delete;

  // Not owned; the caller clears it before the delegate goes.
  void setDelegate(DNSSDServiceBrowserDelegate* delegate);
  DNSSDServiceBrowserDelegate* delegate() const;

  // Browses `type` ("_rfb._tcp.") in `domain` ("local."; empty for the
  // default) on every interface. One search at a time: another while one
  // runs is refused with netServiceBrowserDidNotSearch and kMXPStatus_Busy.
  void searchForServicesOfType(const std::string& type, const std::string& domain);
  // Ends the search and forgets the services found;
  // netServiceBrowserDidStopSearch follows when one was running.
  void stop();

  struct Core;

 private:
  DNSSDServiceBrowser();
  std::shared_ptr<Core> m_core;  // shared with the replies and calls on their way
};
