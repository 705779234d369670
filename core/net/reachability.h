#pragma once
// Reachability: whether a host name, an address or the link-local network
// can be reached now, and a notification when that answer changes. A
// host-name object does not trust the host's flags: every 10 seconds it
// resolves the name on its own queue and counts the host reachable only while
// the name resolves within 2 seconds. An address object's notifier follows
// the host's network configuration and reports each change of its flags.
// Objects are shared references; start, stop, the timers, the change reports
// and the notification run on the main thread (start and stop wait for it
// from other threads); status queries may come from any.
#include "host/netreach/network_reachability.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/dispatch_timer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <sys/socket.h>

// Posted on the main thread with the object as the sender whenever a name
// check or its time limit changes an object's flags, or the network
// configuration changes those of a started address object.
inline constexpr char kNetworkReachabilityChangedNotification[] = "kNetworkReachabilityChangedNotification";

// Network status values.
enum : int32_t {
  kNetworkStatus_NotReachable = 0,
  kNetworkStatus_Reachable = 3,
};

// The preferences of the internal-network test (FeedHost_IsReachable): the
// host it asks for, and the IPv4 block ("a.b.c.d/n") where that host's first
// address must lie. Neither has a default: while either is unset the test
// fails and no internal source is used.
inline constexpr char kFeedHost_TestHostPreference[] = "internalNetworkTestHost";
inline constexpr char kFeedHost_AddressBlockPreference[] = "internalNetworkAddressBlock";

class Reachability;
using ReachabilityRef = std::shared_ptr<Reachability>;

class Reachability : public std::enable_shared_from_this<Reachability> {
  struct Private {};

 public:
  // Null when no target can be made. The first host-name object made while
  // none is shared becomes the shared one and stays alive until released.
  static ReachabilityRef reachabilityWithHostName(const char* hostName);
  static ReachabilityRef reachabilityWithAddress(const sockaddr* address);
  static ReachabilityRef reachabilityForInternetConnection();  // 0.0.0.0
  static ReachabilityRef reachabilityForLocalWiFi();           // 169.254.0.0
  static ReachabilityRef sharedReachabilityWithHostName();
  // Forgets the shared object, stops its notifier on the main thread and drops it.
  static void sharedReachabilityWithHostNameRelease();

  // Start arms the 10-second check timer of a host-name object and watches
  // the target of an address object; stop ends every timer, watch and check
  // for good (the object then answers 0 or false).
  void startNotifier();
  void stopNotifier();

  // kNetworkStatus_*. An address object reads the host's flags; a host-name
  // object answers from its last check and schedules one when none is queued.
  int32_t currentReachabilityStatus();
  // The host's connection-required flag; false without a target. Blocks
  // while a host name resolves.
  bool connectionRequired();

  static int32_t networkStatusForFlags(uint32_t flags);
  static int32_t localWiFiStatusForFlags(uint32_t flags);

  uint32_t curFlags() const;
  void setCurFlags(uint32_t flags);
  std::string hostName() const;
  void setHostName(const std::string& hostName);
  DispatchTimerRef reachTimer() const;
  void setReachTimer(DispatchTimerRef timer);
  DispatchTimerRef watchdogTimer() const;
  void setWatchdogTimer(DispatchTimerRef timer);

  // Main thread: queues one name check (unless one is queued) and arms its time limit.
  void performCheckForHostNameOnMain();
  void reachTimerCallback();
  void watchdogTimerCallback();

  Reachability(Private, NetworkReachabilityTargetRef target, DispatchQueueRef queue, bool localWiFi);
  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

 private:
  void _startOnMain();
  void _stopOnMain();
  void _checkHostName();
  void _finishCheckOnMain(bool changed);
  void _invalidateWatchdog();
  bool _clearReachable();
  NetworkReachabilityTargetRef _target() const;

  friend void ReachabilityCallback(const std::weak_ptr<Reachability>& object, uint32_t flags);

  const bool m_localWiFiRef;
  const DispatchQueueRef m_curQueue;      // host-name objects only; runs the name checks
  mutable std::mutex m_lock;
  NetworkReachabilityTargetRef m_reachabilityRef;  // guarded by m_lock; dropped by stop
  uint32_t m_curFlags = 0;                         // guarded by m_lock
  std::string m_hostName;                          // guarded by m_lock
  DispatchTimerRef m_reachTimer;                   // guarded by m_lock
  DispatchTimerRef m_watchdogTimer;                // guarded by m_lock
  NetworkReachabilityWatchPtr m_watch;            // address objects while started; main thread
  std::atomic<int> m_queuedChecks{0};
  std::atomic<bool> m_stopped{false};
};

// True when the name resolves to a reachable address and either a connection
// need not be set up first or the caller allows that. Blocks while it resolves.
bool Host_IsReachableByName(const char* hostName, bool allowConnectionRequired);
// The host of the internal-network test is reachable without setting up a
// connection and its first IPv4 address lies in the block, both named by the
// preferences above. Blocks while it resolves.
bool FeedHost_IsReachable();
