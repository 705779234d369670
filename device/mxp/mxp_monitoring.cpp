/*
 * Keeps one connection open and turns what the device sends on it into callbacks on the main
 * thread. Create connects, sends the start request and then starts a reader thread, which reads
 * one event, waits until the main thread has delivered it and reads the next. Stop only marks the
 * channel; the memory goes later, on the main thread, when no delivery is under way. The registry
 * of live and freed addresses lets Stop judge a pointer before reading through it, and its lock is
 * taken before a channel's own lock, never after.
 */
#include "device/mxp/mxp_monitoring.h"

#include "core/values/cfl_binary.h"
#include "device/mxp/mxp_client_internal.h"
#include "device/mxp/mxp_client_requests.h"
#include "host/byte_order.h"
#include "host/runtime/main_loop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kMonitoringTag = 0x6E6F6D61;  // "noma"
constexpr MXPDuration kStartReplyTimeout = 30000;
constexpr size_t kEventHeaderSize = 8;
// How many freed channels a late stop is still answered for.
constexpr size_t kRetiredChannelMemory = 1024;

// Every channel alive, and the addresses of the last ones freed, so that a
// stop never reads a freed channel: a stop on a freed one is told it was
// already stopped, a stop on anything else is a bad reference.
struct ChannelRegistry {
  std::mutex lock;
  std::set<const void*> live;
  std::deque<const void*> retired;

  static ChannelRegistry& shared() {
    static ChannelRegistry registry;
    return registry;
  }
  void add(const void* channel) {
    std::lock_guard<std::mutex> guard(lock);
    std::erase(retired, channel);  // the allocator gave a freed address out again
    live.insert(channel);
  }
  void retire(const void* channel) {
    std::lock_guard<std::mutex> guard(lock);
    live.erase(channel);
    retired.push_back(channel);
    // The oldest address is forgotten first; a stop on it then reports a bad reference in place of
    // already stopped.
    if (retired.size() > kRetiredChannelMemory) retired.pop_front();
  }
  // Takes no lock itself: the caller must hold it, and std::mutex cannot be locked twice by one
  // thread.
  bool isRetired(const void* channel) const {
    return std::find(retired.begin(), retired.end(), channel) != retired.end();
  }
};

}  // namespace

struct MXPMonitoringClient {
  uint32_t tag = kMonitoringTag;
  std::mutex lock;  // guards stopping, client and inFlight
  bool stopping = false;
  MXPClientRef client = nullptr;  // owned
  std::string host, password;
  MXPClientOptions options = 0;
  MXPMonitoringCallback callback = nullptr;
  void* context = nullptr;
  wb::Ref<wb::Dictionary> filter;
  // Not joinable when the start failed before the thread was made.
  std::thread reader;
  // Raised by the reader before it hands an event over and lowered when the delivery ends. While
  // it is above 0 the channel must not be freed.
  std::atomic<int32_t> inFlight{0};
};

// Runs on the main thread. The order matters: cancelling ends a read that has no timeout, the join
// waits for the reader to leave, and only then can the client it was using be released.
static void _MXPMonitoring_Free(MXPMonitoringClientRef channel) {
  if (channel->inFlight.load() > 0) return;  // the last delivery frees
  {
    std::lock_guard<std::mutex> guard(channel->lock);
    if (channel->client) MXPClientCancel(channel->client);
  }
  if (channel->reader.joinable()) channel->reader.join();
  if (channel->client) MXPClientRelease(channel->client);
  channel->tag = 0;
  // From here on a stop answers from the registry alone.
  ChannelRegistry::shared().retire(channel);
  // Comes after the retire because a new channel may get this address at once, and a late retire
  // would strike that one from the live set.
  delete channel;
}

// Reads one event: an 8-byte header whose last four bytes are the body length, then a CFB0 dictionary.
static MXPStatus _MXPMonitoring_ReadEvent(MXPClientRef client, wb::Ref<wb::Dictionary>* outEvent) {
  uint8_t header[kEventHeaderSize];
  MXPStatus status = MXPClientReceive(client, 0, kMXPNoTimeout, sizeof(header), sizeof(header), header, nullptr);
  if (status != kMXPStatus_NoError) return status;
  const uint32_t length = ByteOrder_ReadBig32(header + 4);
  // An event without a body is valid and is delivered as an empty dictionary.
  if (length == 0) {
    *outEvent = wb::Dictionary::create();
    return kMXPStatus_NoError;
  }
  // Checked before the buffer is made, so a wrong length cannot ask for up to 4 GB. Exactly 4 MB
  // (4194304 bytes) still passes.
  if (length > kMXPMaxMonitoringEventSize) return kMXPStatus_TooLarge;
  std::vector<uint8_t> body(length);
  status = MXPClientReceive(client, 0, kMXPNoTimeout, body.size(), body.size(), body.data(), nullptr);
  if (status != kMXPStatus_NoError) return status;
  wb::ValuePtr value;
  status = CFLBinary_CreateObject(body.data(), body.size(), &value);
  if (status != kMXPStatus_NoError) return status;
  if (!value->isDictionary()) return kMXPStatus_WrongKind;
  *outEvent = wb::Ref<wb::Dictionary>::retain(value->asDictionary());
  return kMXPStatus_NoError;
}

static void __MXPMonitoring_Deliver(MXPMonitoringClientRef channel, const wb::Dictionary& event) {
  bool stopping;
  {
    std::lock_guard<std::mutex> guard(channel->lock);
    stopping = channel->stopping;
  }
  // Called without the lock, since the callback may call Stop, which takes the same lock. An event
  // whose channel was stopped while it waited is dropped.
  if (!stopping) channel->callback(kMXPStatus_NoError, event, channel->context);
  bool freeNow;
  {
    std::lock_guard<std::mutex> guard(channel->lock);
    // fetch_sub returns the count before the subtraction, so 1 means this was the last delivery.
    // If the callback stopped the channel, Stop saw a count of 1 and freed nothing, and the free
    // falls to this line.
    freeNow = channel->inFlight.fetch_sub(1) == 1 && channel->stopping;
  }
  // Posted, not called: the reader is still waiting for this delivery to return, and joining it
  // from here would block both threads for good.
  if (freeNow) MainLoop_Post([channel] { _MXPMonitoring_Free(channel); });
}

static void __MXPMonitoring_ReaderThread(MXPMonitoringClientRef channel) {
  for (;;) {
    wb::Ref<wb::Dictionary> event;
    MXPStatus status = _MXPMonitoring_ReadEvent(channel->client, &event);
    if (status != kMXPStatus_NoError) {
      // Cancelling is how the free ends a read, so it is not logged as an error.
      if (status != kMXPStatus_Cancelled) {
        WB_LOG(mxp_client, kLogLevelNotice, "[MXPMonitoring %p] read event error: %#m\n", static_cast<void*>(channel),
               status);
      }
      return;  // the channel stays, silent, until its owner stops it
    }
    {
      std::lock_guard<std::mutex> guard(channel->lock);
      // The test and the count share one hold of the lock. Stop therefore sees either a reader
      // that will leave or a delivery that will finish, and nothing in between.
      if (channel->stopping) return;
      channel->inFlight.fetch_add(1);
    }
    MXPStatus posted = MainLoop_RunAndWait([channel, event] { __MXPMonitoring_Deliver(channel, *event); });
    if (posted != kMXPStatus_NoError) {
      channel->inFlight.fetch_sub(1);
      return;
    }
  }
}

static MXPStatus _MXPMonitoring_Start(MXPMonitoringClientRef channel) {
  MXPClientRef client = channel->client;
  const char* host = channel->host.c_str();
  const char* password = channel->password.c_str();
  MXPStatus status = MXPClientSetUpConnection(client, host, password, 0);
  if (status != kMXPStatus_NoError) return status;
  // The request body starts with four zero bytes, which are all of it when there is no filter. A
  // filter encoded in 60 bytes makes a body of 64.
  std::vector<uint8_t> body(4, 0);
  if (channel->filter) {
    wb::ValuePtr encoded;
    status = CFLBinary_CreateData(*channel->filter, &encoded);
    if (status != kMXPStatus_NoError) return status;
    const auto& bytes = encoded->asData()->vector();
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  // Over an encrypted connection the header is given an empty password in place of the real one.
  status = MXPClientSendHeader(client, kMXPClientOption_KeepOpen, MXPClientIsEncrypted(client) ? "" : password,
                               kMXPCommand_StartMonitoring, static_cast<uint32_t>(body.size()), body.data());
  MXPMessageHeaderFields reply{};
  if (status == kMXPStatus_NoError) status = MXPClientReceiveHeader(client, kStartReplyTimeout, &reply);
  if (status == kMXPStatus_NoError && reply.bodyLength != 4) status = kMXPStatus_WrongSize;
  if (status == kMXPStatus_NoError) {
    uint8_t unused[4];
    // The four bytes are not used but must be taken off the connection, or the reader would
    // mistake them for the start of the first event header.
    status = MXPClientReceive(client, 0, kStartReplyTimeout, 4, 4, unused, nullptr);
  }
  if (status == kMXPStatus_ConnectionFailed || status == EPIPE || status == ECONNRESET) {
    MXPClientTearDownConnection(client);
  }
  return status;
}

MXPStatus MXPMonitoringClient_Create(MXPMonitoringClientRef* outChannel, const char* host, const char* password,
                                     MXPClientOptions options, const wb::Dictionary* filter,
                                     MXPMonitoringCallback callback, void* context) {
  if (!outChannel || !host || !password || !callback) return kMXPStatus_BadArgument;
  auto* channel = new (std::nothrow) MXPMonitoringClient();
  if (!channel) return kMXPStatus_NoMemory;
  // Registered before anything can fail, because the failure path below ends in Stop, which
  // refuses an unregistered channel.
  ChannelRegistry::shared().add(channel);
  channel->host = host;
  channel->password = password;
  channel->options = options;
  channel->callback = callback;
  channel->context = context;
  if (filter) channel->filter = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(filter));
  MXPStatus status = MXPClientCreate(kMXPClientKind, options, &channel->client);
  if (status == kMXPStatus_NoError) status = _MXPMonitoring_Start(channel);
  if (status == kMXPStatus_NoError) {
    try {
      // From here events can arrive. When Create runs on a thread other than the main one, the
      // callback may be called before outChannel is written.
      channel->reader = std::thread(__MXPMonitoring_ReaderThread, channel);
    } catch (const std::system_error& error) {
      // An error code of 0 would pass for success, so it is replaced.
      status = error.code().value() ? error.code().value() : kMXPStatus_NoMemory;
    }
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(mxp_client, kLogLevelNotice, "### monitoring %s failed to start: %#m\n", host, status);
    // Also cleans up a channel that got only part of the way: the free skips a missing client and
    // a thread that never started. outChannel is left untouched.
    MXPMonitoringClient_Stop(channel);
    return status;
  }
  *outChannel = channel;
  return kMXPStatus_NoError;
}

size_t MXPMonitoringClient_LiveCount() {
  ChannelRegistry& registry = ChannelRegistry::shared();
  std::lock_guard<std::mutex> guard(registry.lock);
  return registry.live.size();
}

MXPStatus MXPMonitoringClient_Stop(MXPMonitoringClientRef channel) {
  if (!channel) return kMXPStatus_BadArgument;
  bool idle;
  {
    // The registry's lock keeps the channel from being freed while it is read here.
    ChannelRegistry& registry = ChannelRegistry::shared();
    std::lock_guard<std::mutex> registryGuard(registry.lock);
    // Only the address is compared up to here; the channel is read once it is known to be alive.
    if (!registry.live.count(channel)) {
      return registry.isRetired(channel) ? kMXPStatus_AlreadyStopped : kMXPStatus_BadReference;
    }
    if (channel->tag != kMonitoringTag) return kMXPStatus_BadReference;
    std::lock_guard<std::mutex> guard(channel->lock);
    if (channel->stopping) return kMXPStatus_AlreadyStopped;
    channel->stopping = true;
    // Read with the flag, under the lock a delivery ends under: exactly one of
    // this stop and the last delivery queues the free.
    idle = channel->inFlight.load() == 0;
  }
  if (MainLoop_IsMainThread()) {
    // Called even when a delivery is under way, as when the callback itself stops the channel; the
    // free then returns at once and the delivery queues it again.
    _MXPMonitoring_Free(channel);
  } else if (idle) {
    MainLoop_Post([channel] { _MXPMonitoring_Free(channel); });
  }
  return kMXPStatus_NoError;
}
