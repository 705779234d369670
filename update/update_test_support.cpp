/*
 * Points the feed code at loopback servers and test keys, and builds the signed documents those
 * servers hand out. The value helpers make a feed tree, which is turned into XML bytes, signed and
 * served next to its signature, or else written straight into the cache. The world's constructor
 * changes settings that belong to the whole process, and its destructor puts them back once no
 * refresh is running. Tests must therefore create the world before they use the feed and keep it
 * alive until they are done.
 */
#include "update/update_test_support.h"

#include "core/net/reachability.h"
#include "core/values/property_list_file.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/url/url_loading.h"
#include "host/values/xml_plist.h"
#include "update/mxp_software_update_keys.h"
#include "update/software_update_feed.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <filesystem>

namespace update_test {

// Calls to Dict and List can be nested to write a whole feed as one expression. Both return new
// containers that a test may go on changing.
wb::Ref<wb::Dictionary> Dict(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries) {
  wb::Ref<wb::Dictionary> dictionary = wb::Dictionary::create();
  for (const auto& [key, value] : entries) dictionary->set(key, value);
  return dictionary;
}

wb::Ref<wb::Array> List(std::initializer_list<wb::ValuePtr> items) {
  wb::Ref<wb::Array> array = wb::Array::create();
  for (const wb::ValuePtr& item : items) array->append(item);
  return array;
}

wb::ValuePtr Text(const char* text) { return wb::MakeString(text); }
wb::ValuePtr Int(int64_t value) { return wb::MakeNumber(value); }

std::vector<uint8_t> PlistBytes(const wb::Value& value) {
  std::vector<uint8_t> bytes;
  wb::PropertyList_WriteXML(value, &bytes);
  return bytes;
}

wb::Ref<wb::Dictionary> FirmwareEntry(int productID, const char* version, const char* sourceVersion) {
  wb::Ref<wb::Dictionary> entry = Dict({{"productID", Int(productID)}, {"version", Text(version)}});
  if (sourceVersion) entry->set("sourceVersion", Text(sourceVersion));
  entry->set("location", Text((std::string("https://images.test/") + version + ".basebinary").c_str()));
  return entry;
}

FeedWorld::FeedWorld() {
  MXPSoftwareUpdate_SetKeyTable({TestSigningKey::Shared(0).publicKeyDER(), TestSigningKey::Shared(1).publicKeyDER(),
                                 TestSigningKey::Shared(2).publicKeyDER()});
  // The public server speaks HTTPS with a certificate made for the tests, so loading from it needs
  // this extra trust. The servers are members and exist before this body runs, which is why their
  // certificate and ports can be read here.
  URLLoading_SetAdditionalTrustedCertificate(publicServer.certificatePEM());
  SetPreference(kSUU_PublicServerPreference, publicServer.hostAndPort().c_str());
  SetPreference(kSUU_InternalServerPreference, internalServer.hostAndPort().c_str());
  SetPreference(kFeedHost_TestHostPreference, "internal.test");
  NetworkReachability_SetResolver([](const std::string& name, std::vector<sockaddr_storage>* out) {
    if (name != "internal.test") return kMXPStatus_NotFound;
    sockaddr_storage storage{};
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    out->push_back(storage);
    return kMXPStatus_NoError;
  });
  m_network.bringUp("lo", "127.0.0.2");
  // A world starts with the internal network failing its test; a test that wants the internal feed
  // turns it on.
  setInternalNetwork(false);
  // With an error code the removal does not throw, so a cache folder that cannot be removed does
  // not end the constructor.
  std::error_code ignored;
  std::filesystem::remove_all(SoftwareUpdateUtilities_CopyCacheFolderPath(), ignored);
}

FeedWorld::~FeedWorld() {
  // A background refresh still talking to this world's servers ends first.
  SpinMainLoopUntil([] { return !SoftwareUpdateUtilities_RefreshRunning(); }, std::chrono::seconds(30));
  // The list also has the private and internal feed preferences, which the constructor does not
  // set, so a test may set them without clearing them. The servers are destroyed only after this
  // body, so no setting is left naming a server that is gone.
  for (const char* key : {kSUU_PublicServerPreference, kSUU_InternalServerPreference, kSUU_PrivateFeedPreference,
                          kSUU_InternalFeedPreference, kFeedHost_TestHostPreference,
                          kFeedHost_AddressBlockPreference}) {
    SetPreference(key, nullptr);
  }
  NetworkReachability_SetResolver(nullptr);
  URLLoading_SetAdditionalTrustedCertificate("");
  MXPSoftwareUpdate_RestoreBuiltInKeys();
}

void FeedWorld::publish(HTTPTestServer& server, const std::string& path, const std::vector<uint8_t>& bytes,
                        size_t key, HTTPTestRoute route) {
  // The route is the caller's copy with only its body replaced, so other settings of it still
  // apply to the document. The signature gets a plain route of its own and covers the full bytes.
  route.body = bytes;
  server.setRoute(path, route);
  server.setRoute(path + ".signature", HTTPTestRoute::Body(TestSigningKey::Shared(key).sign(bytes)));
}

void FeedWorld::publishFeed(HTTPTestServer& server, const std::string& path, const wb::Value& feed, size_t key) {
  publish(server, path, PlistBytes(feed), key);
}

void FeedWorld::setInternalNetwork(bool passes) {
  SetPreference(kFeedHost_AddressBlockPreference, passes ? "127.0.0.0/8" : "192.0.2.0/24");
}

void FeedWorld::SetPreference(const char* key, const char* text) {
  wb::Preferences::Standard().setValue(key, text ? wb::MakeString(text).get() : nullptr);
}

void FeedWorld::writeCache(const wb::Dictionary& feed, const double* age) {
  // The stamp goes into a deep copy, so the caller's feed stays unchanged and can be written again
  // with another age.
  wb::ValuePtr copy = wb::ValueDeepCopy(&feed, wb::Mutability::MutableContainers);
  // An age of 3600 stamps the feed one hour before now, and a negative age stamps it in the
  // future. Without an age, a stamp already in the feed is kept.
  if (age) copy->asDictionary()->set("plistTimestamp", wb::Date::create(Clock_WallSecondsSince2001() - *age));
  SoftwareUpdateUtilities_WriteCachedPlist(kSUUFlag_PublicFeed, copy->asDictionary());
}

std::string FeedWorld::cachePath() const { return SoftwareUpdateUtilities_CopyCacheFolderPath() + "/version.xml"; }

}  // namespace update_test
