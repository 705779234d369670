/*
 * Registers one service with avahi-daemon and makes the asynchronous registration look synchronous
 * to the caller. start() builds the poll, the client and the entry group in that order, commits
 * the service, and only then starts the poll's thread. GroupChanged records the group's state
 * under the mutex and wakes start(), which waits for a final state. stop() takes everything down
 * and nulls the pointers, so the destructor can call it again.
 */
#include "testing/basestation_sim_dnssd/basestation_publisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wb::testing {

struct BaseStationPublisher::Impl {
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  AvahiEntryGroup* group = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  // -1 is none of the states start() waits for, so the wait cannot end before a callback has
  // reported one.
  int groupState = -1;  // guarded by mutex

  static void ClientChanged(AvahiClient*, AvahiClientState, void*) {}
  static void GroupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void* context) {
    auto* impl = static_cast<Impl*>(context);
    // start() takes this mutex only after its last Avahi call, so a callback made from inside one
    // of those calls cannot deadlock here.
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->groupState = state;
    impl->changed.notify_all();
  }
};

BaseStationPublisher::BaseStationPublisher() : m_impl(std::make_unique<Impl>()) {}

BaseStationPublisher::~BaseStationPublisher() { stop(); }

MXPStatus BaseStationPublisher::start(const std::string& instanceName, int port, const std::string& pairs) {
  // A TXT string stores its length in one byte, hence 255. The port check keeps the cast to
  // uint16_t below from cutting the number: 65536 would become 0.
  if (pairs.size() > 255 || port <= 0 || port > 65535) return kMXPStatus_BadArgument;
  Impl& impl = *m_impl;
  impl.poll = avahi_threaded_poll_new();
  if (!impl.poll) return kMXPStatus_NoMemory;
  int error = 0;
  // With AVAHI_CLIENT_NO_FAIL a daemon that is not running yet is not by itself an error of this
  // call.
  impl.client = avahi_client_new(avahi_threaded_poll_get(impl.poll), AVAHI_CLIENT_NO_FAIL, Impl::ClientChanged,
                                 &impl, &error);
  if (!impl.client) return kMXPStatus_ConnectionFailed;
  impl.group = avahi_entry_group_new(impl.client, Impl::GroupChanged, &impl);
  if (!impl.group) return kMXPStatus_ConnectionFailed;
  AvahiStringList* txt = avahi_string_list_new(pairs.c_str(), nullptr);
  error = avahi_entry_group_add_service_strlst(impl.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                               static_cast<AvahiPublishFlags>(0), instanceName.c_str(),
                                               "_wavebox._tcp", nullptr, nullptr, static_cast<uint16_t>(port), txt);
  avahi_string_list_free(txt);
  if (error == 0) error = avahi_entry_group_commit(impl.group);
  if (error != 0) return kMXPStatus_ConnectionFailed;
  // Started last: until now no other thread uses the client, so the calls above need no poll lock.
  if (avahi_threaded_poll_start(impl.poll) != 0) return kMXPStatus_NotInitialized;
  std::unique_lock<std::mutex> lock(impl.mutex);
  // The wait releases the mutex so that GroupChanged can store the state. The predicate looks at
  // the stored state, so a change that came before the wait is not lost.
  bool settled = impl.changed.wait_for(lock, std::chrono::seconds(10), [&] {
    return impl.groupState == AVAHI_ENTRY_GROUP_ESTABLISHED || impl.groupState == AVAHI_ENTRY_GROUP_COLLISION ||
           impl.groupState == AVAHI_ENTRY_GROUP_FAILURE;
  });
  if (!settled) return kMXPStatus_TimedOut;
  // A name collision and a group failure both come back as kMXPStatus_InUse.
  return impl.groupState == AVAHI_ENTRY_GROUP_ESTABLISHED ? kMXPStatus_NoError : kMXPStatus_InUse;
}

void BaseStationPublisher::stop() {
  Impl& impl = *m_impl;
  // The thread stops first so that no callback runs while its objects are freed, and the client
  // goes before the poll it was built on. The null checks let this clean up after a start() that
  // failed halfway.
  if (impl.poll) avahi_threaded_poll_stop(impl.poll);
  if (impl.client) avahi_client_free(impl.client);  // frees the group too
  if (impl.poll) avahi_threaded_poll_free(impl.poll);
  impl.poll = nullptr;
  impl.client = nullptr;
  impl.group = nullptr;
}

}  // namespace wb::testing
