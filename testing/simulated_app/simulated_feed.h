#pragma once
// The update feed of the simulated run: an HTTPS server on 127.0.0.1 with a
// signing key made when the run starts (its public half replaces the
// program's feed keys for this process only; the private half never leaves
// memory), serving a signed feed that offers newer firmware for the
// dual-band product and the signed image itself, throttled so that the
// progress can be watched. The run's own preferences point the public feed
// host at it; the product executable never has such a key. While it lives,
// transfers to its server go over loopback by libcurl, and every other
// address to the run's stand-in, which finds no server. Test peer only;
// main thread (its transfers run on any thread).
#include "host/status.h"
#include "host/url/url_loading.h"
#include "testing/http_server/http_test_server.h"
#include "testing/http_server/test_signing_key.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wb::testing {

// The firmware the feed offers ("7.9.3", source version "79300.1") and the
// one the dual-band stations run before an update.
inline constexpr char kSimulatedFeed_OfferedVersion[] = "7.9.3";
inline constexpr char kSimulatedFeed_RunningVersion[] = "7.9.1";
inline constexpr char kSimulatedFeed_RunningSourceVersion[] = "79100.1";

class SimulatedFeed : public URLLoadingBackend {
 public:
  SimulatedFeed();
  ~SimulatedFeed();
  // Makes the key, serves the feed and the image of `productID`, and points
  // the run's feed preference at the server. Fails when the server or the
  // key cannot be made.
  MXPStatus start(uint32_t productID);
  // One line for the run's description.
  std::string describe() const;

  MXPStatus load(const URLRequest& request, URLResponse* outResponse) override;

 private:
  URLLoadingBackend* m_previous = nullptr;  // not owned: the run's stand-in
  bool m_installed = false;
  std::unique_ptr<wb::testing_support::TestSigningKey> m_key;
  wb::testing_support::HTTPTestServer m_server{wb::testing_support::HTTPTestServer::Scheme::HTTPS};
};

}  // namespace wb::testing
