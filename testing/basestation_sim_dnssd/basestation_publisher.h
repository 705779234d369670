#pragma once
// Publishes a simulated base station as "_wavebox._tcp" with its TXT record
// (one string of comma-separated name=value pairs, as base stations publish
// it) through the host's avahi-daemon. Test peer only: run it inside a
// network namespace with a daemon of its own. Not thread-safe: one owner.
#include "host/status.h"

#include <memory>
#include <string>

namespace wb::testing {

class BaseStationPublisher {
 public:
  BaseStationPublisher();
  ~BaseStationPublisher();
  BaseStationPublisher(const BaseStationPublisher&) = delete;
  BaseStationPublisher& operator=(const BaseStationPublisher&) = delete;

  // Returns once the daemon has established the service, or with its error.
  // `pairs` is the TXT string ("waMA=00:11:22:33:44:55,syVs=7.9.1"), at most 255 bytes.
  MXPStatus start(const std::string& instanceName, int port, const std::string& pairs);
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace wb::testing
