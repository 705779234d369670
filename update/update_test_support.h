#pragma once
// A world for the update tests: the feed keys replaced by keys made at test
// time, an HTTPS server for the public feed and an HTTP server for the
// internal one on loopback, the preferences that name them, an internal
// network that passes or fails its test, and an empty feed cache. Test code
// only; one world at a time.
#include "host/netreach/network_reachability_test_support.h"
#include "host/values/value.h"
#include "testing/http_server/http_test_server.h"
#include "testing/http_server/test_signing_key.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace update_test {

using wb::testing_support::HTTPTestRoute;
using wb::testing_support::HTTPTestServer;
using wb::testing_support::TestSigningKey;

// Keys 0 to 2 are the feed's; key 3 signs nothing the program trusts.
inline constexpr size_t kForeignKey = 3;

wb::Ref<wb::Dictionary> Dict(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries);
wb::Ref<wb::Array> List(std::initializer_list<wb::ValuePtr> items);
wb::ValuePtr Text(const char* text);
wb::ValuePtr Int(int64_t value);

std::vector<uint8_t> PlistBytes(const wb::Value& value);
wb::Ref<wb::Dictionary> FirmwareEntry(int productID, const char* version, const char* sourceVersion);

class FeedWorld {
 public:
  FeedWorld();
  ~FeedWorld();
  FeedWorld(const FeedWorld&) = delete;
  FeedWorld& operator=(const FeedWorld&) = delete;

  // Serves `bytes` at `path` and their signature by `key` at path + ".signature".
  void publish(HTTPTestServer& server, const std::string& path, const std::vector<uint8_t>& bytes,
               size_t key = 0, HTTPTestRoute route = {});
  void publishFeed(HTTPTestServer& server, const std::string& path, const wb::Value& feed, size_t key = 0);
  void setInternalNetwork(bool passes);
  static void SetPreference(const char* key, const char* text);  // null removes it
  // Writes the cache file "version.xml" stamped `age` seconds ago (none: no stamp).
  void writeCache(const wb::Dictionary& feed, const double* age);
  std::string cachePath() const;

  HTTPTestServer publicServer{HTTPTestServer::Scheme::HTTPS};
  HTTPTestServer internalServer;

 private:
  ScriptedNetwork m_network;
};

}  // namespace update_test
