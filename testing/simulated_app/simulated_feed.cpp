/*
 * Turns a local HTTPS server into the program's firmware feed by replacing process-wide settings:
 * the feed key table, the additional trusted certificate, the URL loading backend, the feed host
 * preference and the internet check. start() installs these and publishes an image and a feed
 * document, each beside a signature made with the same fresh key. From then on load() stands in
 * front of the earlier backend and splits requests by address. The destructor puts the earlier
 * backend back and clears the internet check, so the object has to outlive the transfers made
 * through it.
 */
#include "testing/simulated_app/simulated_feed.h"

#include "core/log/log.h"
#include "document/sheets/wb_firmware_update_task_controller.h"
#include "host/prefs/preferences.h"
#include "host/values/xml_plist.h"
#include "testing/fixtures/firmware_image.h"
#include "update/mxp_software_update_keys.h"
#include "update/software_update_feed.h"
#include "update/software_update_utilities.h"

#include <chrono>

WB_LOG_CATEGORY_DEFINE(simulated_feed, "simulated_feed", kLogLevelNotice, 0);

namespace wb::testing {

namespace {

// 7 * 10000 + 9 * 100 + 3 = 70903. Keep it in step with kSimulatedFeed_OfferedVersion, which names
// the same version in the feed entry and the image path.
constexpr uint32_t kOfferedImageVersion = 70903;  // what the simulator then reports as "7.9.3"
constexpr size_t kImageSize = 4u << 20;
// The 4 MiB image makes 64 pieces of 64 KiB; with 40 ms for each, the download lasts at least
// about 2.6 seconds.
constexpr size_t kThrottleBytes = 64u << 10;
constexpr auto kThrottlePause = std::chrono::milliseconds(40);

std::vector<uint8_t> _XML(const Value& value) {
  std::vector<uint8_t> bytes;
  PropertyList_WriteXML(value, &bytes);
  return bytes;
}

}  // namespace

SimulatedFeed::SimulatedFeed() = default;

SimulatedFeed::~SimulatedFeed() {
  WBFirmwareUpdateTaskController::setInternetAvailableCheck({});
  // The earlier backend may be null, so the flag and not the pointer tells whether start()
  // replaced it.
  if (m_installed) URLLoading_SetBackend(m_previous);
}

MXPStatus SimulatedFeed::load(const URLRequest& request, URLResponse* outResponse) {
  // Only the feed server's own addresses leave the stand-in, and only to loopback.
  const std::string prefix = m_server.url("/");
  // The prefix ends with the slash after the port, so a longer port number that starts with the
  // same digits does not match. A URL shorter than the prefix compares unequal and goes on to the
  // earlier backend.
  if (request.url.compare(0, prefix.size(), prefix) == 0) return URLLoading_LoadWithLibcurl(request, outResponse);
  if (m_previous) return m_previous->load(request, outResponse);
  return kMXPStatus_ConnectionFailed;
}

MXPStatus SimulatedFeed::start(uint32_t productID) {
  // Checked before any process-wide setting changes, so this failure leaves nothing to undo.
  if (!m_server.isRunning()) {
    WB_LOG(simulated_feed, kLogLevelError, "### the feed server cannot be started\n");
    return kMXPStatus_NotInitialized;
  }
  m_key = std::make_unique<testing_support::TestSigningKey>();
  MXPSoftwareUpdate_SetKeyTable({m_key->publicKeyDER()});
  URLLoading_SetAdditionalTrustedCertificate(m_server.certificatePEM());
  m_previous = URLLoading_SetBackend(this);
  m_installed = true;

  const std::string imagePath = "/fw/" + std::to_string(productID) + "/" + kSimulatedFeed_OfferedVersion + ".basebinary";
  const std::vector<uint8_t> image = MakeFirmwareImage(productID, kOfferedImageVersion, kImageSize);
  testing_support::HTTPTestRoute throttled = testing_support::HTTPTestRoute::Body(image);
  throttled.throttleBytes = kThrottleBytes;
  throttled.throttlePause = kThrottlePause;
  m_server.setRoute(imagePath, throttled);
  m_server.setRoute(imagePath + ".signature", testing_support::HTTPTestRoute::Body(m_key->sign(image)));

  Ref<Dictionary> entry = Dictionary::create();
  entry->set("productID", MakeNumber(productID));
  entry->set("version", MakeString(kSimulatedFeed_OfferedVersion));
  entry->set("sourceVersion", MakeString("79300.1"));
  entry->set("location", MakeString(m_server.url(imagePath)));
  entry->set("sizeInBytes", MakeNumber(static_cast<int64_t>(image.size())));
  Ref<Array> firmware = Array::create();
  firmware->append(entry);
  // The program's own entry names the running version: no program update is offered.
  Ref<Dictionary> program = Dictionary::create();
  program->set("version", MakeString(SoftwareUpdateUtilities_ProgramVersion()));
  program->set("minimumOSVersion", MakeString("1.0"));
  Ref<Dictionary> feed = Dictionary::create();
  feed->set("WaveboxUtility", program);
  feed->set("firmwareUpdates", firmware);
  // Serialized once: the signature has to cover exactly the bytes that the route serves.
  const std::vector<uint8_t> feedBytes = _XML(*feed);
  m_server.setRoute("/version.xml", testing_support::HTTPTestRoute::Body(feedBytes));
  m_server.setRoute("/version.xml.signature", testing_support::HTTPTestRoute::Body(m_key->sign(feedBytes)));

  // The run's own preferences: the program finds the feed there.
  Preferences::Standard().setValue(kSUU_PublicServerPreference, MakeString(m_server.hostAndPort()).get());
  // The feed is on loopback: no outside host needs to answer for the download to start.
  WBFirmwareUpdateTaskController::setInternetAvailableCheck([] { return true; });
  WB_LOG(simulated_feed, kLogLevelNotice, "feed on %s\n", m_server.hostAndPort().c_str());
  return kMXPStatus_NoError;
}

std::string SimulatedFeed::describe() const {
  return std::string("Update feed on https://") + m_server.hostAndPort() + " (a key made for this run) offers " +
         kSimulatedFeed_OfferedVersion + " for the dual-band stations (running " + kSimulatedFeed_RunningVersion + ")\n";
}

}  // namespace wb::testing
