/*
 * Turns the back end's browse replies into delegate calls in two hops: a reply updates the table
 * of known services under the mutex, and the call it causes is then posted to the executor. The
 * state lives in a core that queued calls keep alive after the browser has gone; they reach the
 * browser itself only through a weak pointer. Beginning a search, stopping and releasing each
 * advance an epoch, and whatever is made for a search carries its epoch, so leftovers of an
 * earlier one are dropped on arrival. Requests are cancelled after the mutex is let go, since a
 * reply being handled may need it.
 */
#include "host/dnssd/dnssd_service_browser.h"

#include "host/dnssd/delegate_slot.h"
#include "host/dnssd/dnssd_object_internal.h"
#include "host/hostlog/host_log.h"

#include <functional>
#include <map>
#include <mutex>
#include <utility>

void DNSSDServiceBrowserDelegate::netServiceBrowserWillSearch(DNSSDServiceBrowser&) {}
void DNSSDServiceBrowserDelegate::netServiceBrowserDidNotSearch(DNSSDServiceBrowser&, MXPStatus) {}
void DNSSDServiceBrowserDelegate::netServiceBrowserDidStopSearch(DNSSDServiceBrowser&) {}
void DNSSDServiceBrowserDelegate::netServiceBrowserDidFindServiceMoreComing(DNSSDServiceBrowser&,
                                                                            const DNSSDServiceRef&, bool) {}
void DNSSDServiceBrowserDelegate::netServiceBrowserDidRemoveServiceMoreComing(DNSSDServiceBrowser&,
                                                                              const DNSSDServiceRef&, bool) {}

struct DNSSDServiceBrowser::Core : std::enable_shared_from_this<DNSSDServiceBrowser::Core> {
  Executor executor;
  std::weak_ptr<DNSSDServiceBrowser> owner;
  DelegateSlot<DNSSDServiceBrowserDelegate> slot;

  std::mutex mutex;
  bool released = false;  // guarded by mutex, like every field below
  DNSSDConnectionRef connection;
  uint64_t epoch = 0;  // tells the replies and calls of a stopped search from those of the current one
  static constexpr uint64_t kAnyEpoch = UINT64_MAX;  // a call that belongs to no search
  bool searching = false;
  std::string type;
  DNSSDRequestRef request;
  // By interface, instance, type and domain.
  std::map<std::string, DNSSDServiceRef> found;

  // Hands `call` to the executor; it reaches the delegate only while the
  // search it belongs to is the current one (kAnyEpoch: while not released).
  void post(uint64_t forEpoch, std::function<void(DNSSDServiceBrowserDelegate&, DNSSDServiceBrowser&)> call) {
    // The callers hold the mutex here, so the executor must not run this inline: the lambda locks
    // the same mutex.
    executor([core = shared_from_this(), forEpoch, call = std::move(call)] {
      // This strong reference spans the whole call: if the delegate drops the last other one, the
      // destructor runs only after slot.call() has returned.
      DNSSDServiceBrowserRef browser = core->owner.lock();
      if (!browser) return;
      core->slot.call([&](DNSSDServiceBrowserDelegate& delegate) {
        {
          // The lock ends with this block, before the delegate runs, because a delegate that calls
          // back into the browser needs the same mutex.
          std::lock_guard<std::mutex> lock(core->mutex);
          if (core->released || (forEpoch != kAnyEpoch && core->epoch != forEpoch)) return;
        }
        call(delegate, *browser);
      });
    });
  }

  void search(const std::string& serviceType, const std::string& domain);
  void replied(uint64_t forEpoch, const DNSSDReply& reply);
  // With the mutex held: the search's request and services, for the caller
  // to drop once it has let go of the mutex.
  std::pair<DNSSDRequestRef, std::map<std::string, DNSSDServiceRef>> takeSearch() {
    searching = false;
    auto taken = std::make_pair(std::move(request), std::move(found));
    // A moved-from map has no promised content, so both members are emptied explicitly for the
    // next search.
    request.reset();
    found.clear();
    return taken;
  }
};

DNSSDServiceBrowser::DNSSDServiceBrowser() : m_core(std::make_shared<Core>()) {}

DNSSDServiceBrowserRef DNSSDServiceBrowser::create(Executor where) {
  // The private constructor rules out make_shared, and `owner` can be set only once this shared
  // pointer exists.
  DNSSDServiceBrowserRef browser(new DNSSDServiceBrowser());
  browser->m_core->executor = where ? std::move(where) : MainThreadExecutor();
  browser->m_core->owner = browser;
  return browser;
}

DNSSDServiceBrowser::~DNSSDServiceBrowser() {
  std::pair<DNSSDRequestRef, std::map<std::string, DNSSDServiceRef>> taken;
  DNSSDConnectionRef connection;
  {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    // From here on even calls posted with kAnyEpoch stop at the check in post().
    m_core->released = true;
    ++m_core->epoch;
    taken = m_core->takeSearch();
    connection = std::move(m_core->connection);
  }
  // Returns once the back end has let go of the request.
  DNSSD_Cancel(taken.first);
  DNSSD_CloseConnection(connection);
  m_core->slot.close();
}

void DNSSDServiceBrowser::setDelegate(DNSSDServiceBrowserDelegate* delegate) { m_core->slot.set(delegate); }

DNSSDServiceBrowserDelegate* DNSSDServiceBrowser::delegate() const { return m_core->slot.get(); }

void DNSSDServiceBrowser::searchForServicesOfType(const std::string& type, const std::string& domain) {
  m_core->search(type, domain);
}

void DNSSDServiceBrowser::stop() {
  std::pair<DNSSDRequestRef, std::map<std::string, DNSSDServiceRef>> taken;
  {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    const bool wasSearching = m_core->searching;
    // The stop notice is posted under the new epoch, so it passes the check in post(), while finds
    // and removals still queued from the old search do not.
    const uint64_t stopped = ++m_core->epoch;
    taken = m_core->takeSearch();
    if (wasSearching) {
      m_core->post(stopped,
                   [](DNSSDServiceBrowserDelegate& d, DNSSDServiceBrowser& b) { d.netServiceBrowserDidStopSearch(b); });
    }
  }
  // Both waits come after the mutex is released: a reply or a delegate call under way may be
  // blocked on it.
  DNSSD_Cancel(taken.first);
  m_core->slot.waitForCalls();
}

void DNSSDServiceBrowser::Core::search(const std::string& serviceType, const std::string& domain) {
  std::lock_guard<std::mutex> lock(mutex);
  if (released) return;
  if (searching) {
    HostLog_Failure("dnssd: browser of \"%s\" searches already", type.c_str());
    // The refusal belongs to no search, so it still arrives if the running one is stopped before
    // the call gets its turn.
    post(kAnyEpoch, [](DNSSDServiceBrowserDelegate& d, DNSSDServiceBrowser& b) {
      d.netServiceBrowserDidNotSearch(b, kMXPStatus_Busy);
    });
    return;
  }
  const uint64_t forEpoch = ++epoch;
  type = serviceType;
  MXPStatus status = kMXPStatus_NoError;
  // The connection is made on first use and kept across searches until the destructor closes it.
  if (!connection && DNSSD_CreateConnection(DNSSDObject_ReplyQueue(), &connection) != kMXPStatus_NoError) {
    connection.reset();
    status = kDNSSDError_Unknown;
  }
  if (status == kMXPStatus_NoError) {
    // The handler holds the core weakly; a strong pointer would form a cycle through the request
    // that the core keeps.
    std::weak_ptr<Core> weak = shared_from_this();
    status = DNSSD_Browse(connection, 0, 0, serviceType.c_str(), domain.empty() ? nullptr : domain.c_str(),
                          [weak, forEpoch](const DNSSDReply& reply) {
                            if (auto core = weak.lock()) core->replied(forEpoch, reply);
                          },
                          &request);
  }
  if (status != kMXPStatus_NoError) {
    HostLog_Failure("dnssd: browse of \"%s\" not started: %d", serviceType.c_str(), status);
    request.reset();
    post(forEpoch, [status](DNSSDServiceBrowserDelegate& d, DNSSDServiceBrowser& b) {
      d.netServiceBrowserDidNotSearch(b, status);
    });
    return;
  }
  // Set before the mutex is released: a reply that comes in meanwhile waits in replied(), then
  // finds the search running, and its call is posted after this one.
  searching = true;
  post(forEpoch, [](DNSSDServiceBrowserDelegate& d, DNSSDServiceBrowser& b) { d.netServiceBrowserWillSearch(b); });
}

void DNSSDServiceBrowser::Core::replied(uint64_t forEpoch, const DNSSDReply& reply) {
  std::pair<DNSSDRequestRef, std::map<std::string, DNSSDServiceRef>> ended;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A stop moves the epoch; a failure leaves it alone, so that its own notice gets through, and
    // only `searching` turns later replies away.
    if (forEpoch != epoch || !searching) return;
    const bool moreComing = (reply.flags & kDNSSDFlag_MoreComing) != 0;
    if (reply.error != kMXPStatus_NoError) {
      HostLog_Failure("dnssd: browse of \"%s\" failed: %d", type.c_str(), reply.error);
      ended = takeSearch();
      const MXPStatus error = reply.error;
      post(forEpoch, [error](DNSSDServiceBrowserDelegate& d, DNSSDServiceBrowser& b) {
        d.netServiceBrowserDidNotSearch(b, error);
      });
    } else {
      // The NUL bytes keep the fields apart, as in "7", "Kitchen", "_sonacast._tcp.", "local.";
      // the same instance on interface 4 has another key and is a service of its own.
      const std::string key =
          std::to_string(reply.interfaceIndex) + '\0' + reply.name + '\0' + reply.type + '\0' + reply.domain;
      auto known = found.find(key);
      if (reply.flags & kDNSSDFlag_Add) {
        // An instance announced again keeps its first object and causes no call.
        if (known != found.end()) return;
        DNSSDServiceRef service =
            DNSSDService::create(reply.domain, reply.type, reply.name, reply.interfaceIndex, executor);
        found.emplace(key, service);
        post(forEpoch, [service, moreComing](DNSSDServiceBrowserDelegate& d, DNSSDServiceBrowser& b) {
          d.netServiceBrowserDidFindServiceMoreComing(b, service, moreComing);
        });
      } else if (known != found.end()) {
        // Taken out before the erase, so that the delegate gets the very object it was handed when
        // the service was found.
        DNSSDServiceRef service = std::move(known->second);
        found.erase(known);
        post(forEpoch, [service, moreComing](DNSSDServiceBrowserDelegate& d, DNSSDServiceBrowser& b) {
          d.netServiceBrowserDidRemoveServiceMoreComing(b, service, moreComing);
        });
      }
    }
  }
  // Dropped outside the mutex: the request is the one replying (its cancel
  // returns at once from its own handler).
  DNSSD_Cancel(ended.first);
}
