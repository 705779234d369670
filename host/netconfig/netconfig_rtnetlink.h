#pragma once
// The network configuration store over rtnetlink and the resolver file: one
// service per network interface (its service ID is the interface name) with
// its Interface setup entity, Link state, IPv4 and IPv6 address states and,
// for an interface with an address, the DNS state of /etc/resolv.conf; and
// the global IPv4 and IPv6 states listing the routes of each family. A
// reader on a queue of its own applies every readable run of messages and
// commits it as one batch. Create and destroy on any thread.
#include "host/netconfig/netconfig_store.h"
#include "host/runtime/read_source.h"
#include "host/status.h"

namespace wb {

class NetConfigRtnetlinkStore final : public NetConfigStore {
 public:
  // Opens the route socket, loads the links and addresses of the calling
  // thread's network namespace, and follows their changes. 0, -6705 without
  // an out-parameter, or the system's error number.
  static MXPStatus Create(std::shared_ptr<NetConfigRtnetlinkStore>* outStore);
  ~NetConfigRtnetlinkStore() override;

 private:
  struct State;
  NetConfigRtnetlinkStore();
  void readAvailable();
  void publish();

  int m_socket = -1;
  int m_dumpSocket = -1;        // after Create, used on the reader's queue only
  uint32_t m_dumpSequence = 4;  // the reader's queue
  std::unique_ptr<State>
      m_state;  // touched only on the reader's queue (and in Create before it starts)
  ReadSourceRef m_source;
};

}  // namespace wb
