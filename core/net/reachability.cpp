/*
 * Tells whether a host name, an address or the link-local network can be reached, and notifies
 * observers of changes. An object made with a serial queue resolves its name there, on a repeating
 * timer or after a status query, with a time limit kept on the main thread; an object without a
 * queue reads its target's flags and can watch them. Results land in m_curFlags under m_lock, and
 * the static mappings turn those bits into a status. Stopping is final, since a stopped object
 * ignores a later start. The free functions at the end make one-off blocking tests.
 */
#include "core/net/reachability.h"

#include "core/log/log.h"
#include "core/net/reachability_internal.h"
#include "core/platform/main_thread_invoker.h"
#include "host/notify/notification_center.h"
#include "host/prefs/preferences.h"
#include "host/runtime/main_loop.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

WB_LOG_CATEGORY_DEFINE(reachability, "reachability", kLogLevelOff, 0);

namespace {

constexpr auto kCheckInterval = std::chrono::seconds(10);
constexpr auto kCheckTimeLimit = std::chrono::seconds(2);

std::mutex gSharedLock;
ReachabilityRef gShared;  // guarded by gSharedLock

sockaddr_in _IPv4(uint32_t hostOrderAddress) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(hostOrderAddress);
  return address;
}

void _Cancel(const DispatchTimerRef& timer) {
  if (timer) DispatchTimer_Cancel(timer);
}

}  // namespace

// A null or non-null queue fixes the kind of object for life: with a queue it checks a host name
// by resolving it, without one it relies on its target's flags. Later code tests m_curQueue to
// tell the two apart.
Reachability::Reachability(Private, NetworkReachabilityTargetRef target, DispatchQueueRef queue, bool localWiFi)
    : m_localWiFiRef(localWiFi), m_curQueue(std::move(queue)), m_reachabilityRef(std::move(target)) {}

// Reads the timers without m_lock because no reference is left to compete for them. The timer
// handlers hold weak references, so a late tick finds no object and does nothing.
Reachability::~Reachability() {
  _Cancel(m_reachTimer);
  _Cancel(m_watchdogTimer);
}

ReachabilityRef Reachability::reachabilityWithHostName(const char* hostName) {
  NetworkReachabilityTargetRef target = NetworkReachability_CreateWithName(hostName);
  if (!target) {
    WB_LOG(reachability, kLogLevelNotice, "### no reachability target for host name \"%s\"\n", hostName ? hostName : "");
    return nullptr;
  }
  DispatchQueueRef queue = DispatchQueue_CreateSerial("reachability");
  if (!queue) {
    WB_LOG(reachability, kLogLevelError, "### no check queue for %s\n", hostName);
    return nullptr;
  }
  auto object = std::make_shared<Reachability>(Private{}, std::move(target), std::move(queue), false);
  object->setHostName(hostName);
  std::lock_guard<std::mutex> guard(gSharedLock);
  // Only an empty slot is filled: a second object, even for another host, goes to its caller but
  // does not replace the shared one.
  if (!gShared) gShared = object;
  return object;
}

ReachabilityRef Reachability::reachabilityWithAddress(const sockaddr* address) {
  NetworkReachabilityTargetRef target = NetworkReachability_CreateWithAddress(address);
  if (!target) {
    WB_LOG(reachability, kLogLevelNotice, "### no reachability target for that address\n");
    return nullptr;
  }
  return std::make_shared<Reachability>(Private{}, std::move(target), nullptr, false);
}

ReachabilityRef Reachability::reachabilityForInternetConnection() {
  const sockaddr_in any = _IPv4(INADDR_ANY);
  return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&any));
}

ReachabilityRef Reachability::reachabilityForLocalWiFi() {
  const sockaddr_in linkLocal = _IPv4(0xA9FE0000);  // 169.254.0.0
  NetworkReachabilityTargetRef target = NetworkReachability_CreateWithAddress(reinterpret_cast<const sockaddr*>(&linkLocal));
  if (!target) return nullptr;
  // The true flag makes status queries use localWiFiStatusForFlags, which also demands a direct
  // route.
  return std::make_shared<Reachability>(Private{}, std::move(target), nullptr, true);
}

ReachabilityRef Reachability::sharedReachabilityWithHostName() {
  std::lock_guard<std::mutex> guard(gSharedLock);
  return gShared;
}

void Reachability::sharedReachabilityWithHostNameRelease() {
  ReachabilityRef shared;
  {
    std::lock_guard<std::mutex> guard(gSharedLock);
    // Moving out empties gShared under the lock, while the stop below runs after the lock is
    // released. Stopping waits for the main thread, which could itself be waiting for gSharedLock.
    shared = std::move(gShared);
  }
  if (shared) shared->stopNotifier();
}

void Reachability::startNotifier() { mainThreadInvoker(this)->invoke(&Reachability::_startOnMain); }

void Reachability::stopNotifier() { mainThreadInvoker(this)->invoke(&Reachability::_stopOnMain); }

// The target's flags changed: on the main thread.
void ReachabilityCallback(const std::weak_ptr<Reachability>& object, uint32_t flags) {
  ReachabilityRef self = object.lock();
  if (!self || self->m_stopped) return;
  self->setCurFlags(flags);
  WB_LOG(reachability, kLogLevelInfo, "reachability flags now 0x%X\n", flags);
  wb::NotificationCenter::Default().post(kNetworkReachabilityChangedNotification, self.get(), nullptr);
}

void Reachability::_startOnMain() {
  if (m_stopped) return;
  if (!m_curQueue) {
    NetworkReachabilityTargetRef target = _target();
    // A second start keeps the watch already running.
    if (m_watch || !target) return;
    // The object owns the watch, so a strong reference in its handler would form a cycle and keep
    // the object alive until stopped.
    std::weak_ptr<Reachability> weak = weak_from_this();
    m_watch = NetworkReachability_StartWatch(target, MainThreadExecutor(),
                                             [weak](uint32_t flags) { ReachabilityCallback(weak, flags); });
    if (!m_watch) {
      WB_LOG(reachability, kLogLevelError, "### no change reports for this address\n");
      return;
    }
    // Stores the flags as they stand at the start without posting a notification; only later
    // reports post one.
    setCurFlags(m_watch->flags());
    return;
  }
  std::weak_ptr<Reachability> weak = weak_from_this();
  DispatchTimerRef timer = MainLoop_CreateTimer(kCheckInterval, kCheckInterval, [weak] {
    if (ReachabilityRef self = weak.lock()) self->reachTimerCallback();
  });
  if (!timer) WB_LOG(reachability, kLogLevelError, "### no check timer for %s\n", hostName().c_str());
  // A repeated start swaps in the new timer before cancelling the old one, so two tick sources
  // don't stay active.
  DispatchTimerRef old = reachTimer();
  setReachTimer(std::move(timer));
  _Cancel(old);
}

// Queued checks see m_stopped and change nothing; one already resolving
// finishes its call to the resolver first.
void Reachability::_stopOnMain() {
  // Set before anything is torn down, so that a check running on the queue sees it and leaves the
  // flags alone. Nothing here waits for that queue, which may itself be waiting for the main
  // thread.
  m_stopped = true;
  m_watch.reset();
  DispatchTimerRef reach, watchdog;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_reachabilityRef.reset();
    reach = std::exchange(m_reachTimer, nullptr);
    watchdog = std::exchange(m_watchdogTimer, nullptr);
  }
  _Cancel(reach);
  _Cancel(watchdog);
}

// Returns its own reference, so a caller can go on using the target while a stop drops the member.
NetworkReachabilityTargetRef Reachability::_target() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_reachabilityRef;
}

int32_t Reachability::currentReachabilityStatus() {
  NetworkReachabilityTargetRef target = _target();
  if (!target) return kNetworkStatus_NotReachable;
  if (!m_curQueue) {
    uint32_t flags = 0;
    // If the flags can't be read, the answer falls back on those stored last.
    if (NetworkReachability_GetFlags(target, &flags)) setCurFlags(flags);
  }
  const uint32_t flags = curFlags();
  if (m_localWiFiRef) return localWiFiStatusForFlags(flags);
  // This test, possibly off the main thread, only saves needless posts;
  // performCheckForHostNameOnMain decides again. The answer below doesn't wait for the new check,
  // so a fresh host-name object reports not reachable until one has succeeded.
  if (m_curQueue && m_queuedChecks == 0) {
    std::weak_ptr<Reachability> weak = weak_from_this();
    MainLoop_Post([weak] {
      if (ReachabilityRef self = weak.lock()) self->performCheckForHostNameOnMain();
    });
  }
  return networkStatusForFlags(flags);
}

bool Reachability::connectionRequired() {
  uint32_t flags = 0;
  NetworkReachabilityTargetRef target = _target();
  return target && NetworkReachability_GetFlags(target, &flags) &&
         (flags & kNetworkReachabilityFlag_ConnectionRequired) != 0;
}

// A required connection counts as reachable only if it can come up by itself. Reachable with
// ConnectionRequired alone gives not reachable; adding ConnectionOnDemand gives reachable; adding
// InterventionRequired to that gives not reachable again.
int32_t Reachability::networkStatusForFlags(uint32_t flags) {
  if (!(flags & kNetworkReachabilityFlag_Reachable)) return kNetworkStatus_NotReachable;
  const bool automatic = (flags & (kNetworkReachabilityFlag_ConnectionOnTraffic |
                                   kNetworkReachabilityFlag_ConnectionOnDemand)) != 0;
  if ((flags & kNetworkReachabilityFlag_ConnectionRequired) &&
      (!automatic || (flags & kNetworkReachabilityFlag_InterventionRequired))) {
    return kNetworkStatus_NotReachable;
  }
  return kNetworkStatus_Reachable;
}

int32_t Reachability::localWiFiStatusForFlags(uint32_t flags) {
  const uint32_t both = kNetworkReachabilityFlag_Reachable | kNetworkReachabilityFlag_IsDirect;
  return (flags & both) == both ? kNetworkStatus_Reachable : kNetworkStatus_NotReachable;
}

uint32_t Reachability::curFlags() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_curFlags;
}

void Reachability::setCurFlags(uint32_t flags) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_curFlags = flags;
}

std::string Reachability::hostName() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hostName;
}

void Reachability::setHostName(const std::string& hostName) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hostName = hostName;
}

DispatchTimerRef Reachability::reachTimer() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_reachTimer;
}

void Reachability::setReachTimer(DispatchTimerRef timer) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_reachTimer = std::move(timer);
}

DispatchTimerRef Reachability::watchdogTimer() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_watchdogTimer;
}

void Reachability::setWatchdogTimer(DispatchTimerRef timer) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_watchdogTimer = std::move(timer);
}

void Reachability::performCheckForHostNameOnMain() {
  if (!m_curQueue || m_stopped || m_queuedChecks > 0) return;
  // Counted before queueing, because the check may start at once and does its work only when it
  // sees a count of 1.
  ++m_queuedChecks;
  ReachabilityRef self = shared_from_this();  // the check keeps the object alive
  if (DispatchQueue_Async(m_curQueue, [self] { self->_checkHostName(); }) != kMXPStatus_NoError) {
    --m_queuedChecks;
    WB_LOG(reachability, kLogLevelError, "### name check of %s not queued\n", hostName().c_str());
    return;
  }
  std::weak_ptr<Reachability> weak = self;
  // Arming the limit after queueing is not a race: the check's finish step runs on the main
  // thread, so it can't cancel the limit before this method has stored it.
  DispatchTimerRef limit = MainLoop_CreateTimer(kCheckTimeLimit, ClockDuration::zero(), [weak] {
    if (ReachabilityRef object = weak.lock()) object->watchdogTimerCallback();
  });
  DispatchTimerRef old = watchdogTimer();
  setWatchdogTimer(std::move(limit));
  _Cancel(old);
}

void Reachability::reachTimerCallback() { performCheckForHostNameOnMain(); }

// The overdue check is not aborted and still holds the count, so no other is queued meanwhile. If
// a reachable host takes 5 seconds to resolve, the bit is cleared and posted at 2 seconds, then
// set and posted again when the name resolves.
void Reachability::watchdogTimerCallback() {
  _invalidateWatchdog();
  if (_clearReachable()) {
    WB_LOG(reachability, kLogLevelInfo, "name check of %s took too long\n", hostName().c_str());
    wb::NotificationCenter::Default().post(kNetworkReachabilityChangedNotification, this, nullptr);
  }
}

// True when the flags changed.
bool Reachability::_clearReachable() {
  std::lock_guard<std::mutex> guard(m_lock);
  const uint32_t before = m_curFlags;
  m_curFlags &= ~uint32_t{kNetworkReachabilityFlag_Reachable};
  return m_curFlags != before;
}

// On the check queue.
void Reachability::_checkHostName() {
  bool changed = false;
  if (!m_stopped && m_queuedChecks == 1) {
    const uint32_t before = curFlags();
    // Only the status of the call matters here; the addresses are not examined.
    std::vector<sockaddr_storage> addresses;
    const std::string name = hostName();
    const MXPStatus status = NetworkReachability_ResolveName(name.c_str(), &addresses);
    if (status != kMXPStatus_NoError) {
      WB_LOG(reachability, kLogLevelInfo, "### %s did not resolve: %d\n", name.c_str(), (int)status);
    }
    // Tested again because a stop may have come while the name was resolving.
    if (!m_stopped) {
      uint32_t flags = before & ~uint32_t{kNetworkReachabilityFlag_Reachable};
      if (status == kMXPStatus_NoError) flags |= kNetworkReachabilityFlag_Reachable;
      std::lock_guard<std::mutex> guard(m_lock);
      // Compares with the current flags rather than the earlier copy, since the time limit may
      // have cleared the bit in between.
      changed = flags != m_curFlags;
      m_curFlags = flags;
    }
  }
  ReachabilityRef self = shared_from_this();
  // Runs for a skipped check too, because the finish step is what gives the count back. If the
  // hand-over fails, the count is lowered here, or no further check could be queued.
  if (MainLoop_RunAndWait([self, changed] { self->_finishCheckOnMain(changed); }) != kMXPStatus_NoError) {
    WB_LOG(reachability, kLogLevelError, "### name check of %s not handed to the main thread\n", hostName().c_str());
    --m_queuedChecks;
  }
}

void Reachability::_invalidateWatchdog() {
  DispatchTimerRef limit = watchdogTimer();
  setWatchdogTimer(nullptr);
  _Cancel(limit);  // also from its own handler, which then returns normally
}

// The check leaves the count on the main thread, where checks are queued, so
// that a check asked for after this one finished is never turned away.
void Reachability::_finishCheckOnMain(bool changed) {
  _invalidateWatchdog();
  --m_queuedChecks;
  if (changed) wb::NotificationCenter::Default().post(kNetworkReachabilityChangedNotification, this, nullptr);
}

// With ConnectionRequired set on a reachable host, the answer is simply allowConnectionRequired.
bool Host_IsReachableByName(const char* hostName, bool allowConnectionRequired) {
  NetworkReachabilityTargetRef target = NetworkReachability_CreateWithName(hostName);
  uint32_t flags = 0;
  if (!target || !NetworkReachability_GetFlags(target, &flags)) {
    WB_LOG(reachability, kLogLevelNotice, "### no reachability flags for \"%s\"\n", hostName ? hostName : "");
    return false;
  }
  if (!(flags & kNetworkReachabilityFlag_Reachable)) return false;
  return allowConnectionRequired || !(flags & kNetworkReachabilityFlag_ConnectionRequired);
}

bool FeedHost_IsReachableInBlock(const char* hostName, uint32_t network, unsigned prefixLength) {
  if (!hostName || !*hostName || prefixLength > 32) return false;
  if (!Host_IsReachableByName(hostName, false)) return false;
  std::vector<sockaddr_storage> addresses;
  if (NetworkReachability_ResolveName(hostName, &addresses) != kMXPStatus_NoError) return false;
  const uint32_t mask = prefixLength == 0 ? 0 : ~uint32_t{0} << (32 - prefixLength);
  for (const sockaddr_storage& address : addresses) {
    if (address.ss_family != AF_INET) continue;
    const uint32_t ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(&address)->sin_addr.s_addr);
    // The first IPv4 address decides alone; later ones are not tried. Masking both sides lets the
    // network carry host bits.
    return (ipv4 & mask) == (network & mask);
  }
  return false;
}

bool FeedHost_IsReachableAt(const char* hostName, uint8_t blockFirstOctet) {
  return FeedHost_IsReachableInBlock(hostName, uint32_t{blockFirstOctet} << 24, 8);
}

bool FeedHost_ParseAddressBlock(const char* text, uint32_t* outNetwork, unsigned* outPrefixLength) {
  if (!text) return false;
  const char* slash = strchr(text, '/');
  // The longest dotted address has 15 characters, which leaves room for the terminator in the
  // zeroed 16-byte buffer. The prefix must be one or two characters, so its sum can't overflow.
  if (!slash || slash - text >= 16 || !slash[1] || strlen(slash + 1) > 2) return false;
  char address[16] = {};
  memcpy(address, text, static_cast<size_t>(slash - text));
  in_addr parsed{};
  if (inet_pton(AF_INET, address, &parsed) != 1) return false;
  unsigned prefix = 0;
  for (const char* digit = slash + 1; *digit; ++digit) {
    if (*digit < '0' || *digit > '9') return false;
    prefix = prefix * 10 + static_cast<unsigned>(*digit - '0');
  }
  // Two digits can still be out of range, as in "33".
  if (prefix > 32) return false;
  *outNetwork = ntohl(parsed.s_addr);
  *outPrefixLength = prefix;
  return true;
}

// An unset preference and one without a string value both come back as an empty string.
static std::string _FeedHost_Preference(const char* key) {
  wb::ValuePtr value = wb::Preferences::Standard().copyValue(key);
  return value && value->asString() ? value->asString()->str() : std::string();
}

bool FeedHost_IsReachable() {
  const std::string host = _FeedHost_Preference(kFeedHost_TestHostPreference);
  const std::string block = _FeedHost_Preference(kFeedHost_AddressBlockPreference);
  uint32_t network = 0;
  unsigned prefixLength = 0;
  // An unset block needs no test of its own: the parser finds no slash in empty text and refuses
  // it.
  if (host.empty() || !FeedHost_ParseAddressBlock(block.c_str(), &network, &prefixLength)) {
    WB_LOG(reachability, kLogLevelInfo, "internal-network test: host or address block not set\n");
    return false;
  }
  return FeedHost_IsReachableInBlock(host.c_str(), network, prefixLength);
}
