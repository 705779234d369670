/*
 * Turns the raw link data that the two ends of a connection report into one set of statistics, and
 * answers setting keys from it. Setters store each side as an immutable dictionary under the node
 * lock. Readers take a reference under that lock and then work without it. The statistics are
 * built afresh on each request from the medium and the two sides, so nothing has to be invalidated
 * when link data changes. A single field is looked up in that same result.
 */
#include "topology/nodes/topo_connection_node.h"

#include "core/log/log.h"
#include "core/wifi/wifi_utils.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

WB_LOG_CATEGORY_DEFINE(topo_node_connection, "topo_node_connection", kLogLevelNotice, 0);

namespace {

// Atomic, so connections created on different threads at once still get different numbers.
std::atomic<uint64_t> gNextConnectionID{0};

// On a missing key or a value that is no number, out keeps what it held. deviceConnectionStats()
// relies on this to let one side fill in what the other left out.
bool _Int64(const wb::Dictionary* info, const char* key, int64_t* out) {
  const wb::Value* value = info ? info->get(key) : nullptr;
  if (!value || !value->asNumber()) return false;
  *out = value->asNumber()->int64Value();
  return true;
}

// Makes an absent figure and a reported 0 look the same; use _Int64 where the difference matters.
int64_t _Int64Or0(const wb::Dictionary* info, const char* key) {
  int64_t value = 0;
  _Int64(info, key, &value);
  return value;
}

// The statistics' own key of each field a setting key names.
constexpr std::pair<const char*, const char*> kStatsFields[] = {
    {"connectionStats.Quality", "quality"},     {"connectionStats.XmitSpeed", "transmitSpeed"},
    {"connectionStats.SignalStrength", "rssi"}, {"connectionStats.PHYMode", "phyMode"},
    {"connectionStats.XmitSpeedMax", "capSpeed"}, {"connectionStats.Duplex", "duplex"},
};

}  // namespace

wb::Ref<wb::Dictionary> TopoNode_PublishedDictionary(const wb::Dictionary* dictionary) {
  if (!dictionary) return nullptr;
  // The cast is only there because the reference type holds a non-const pointer; an immutable
  // dictionary cannot be changed through it.
  if (!dictionary->isMutable()) return wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(dictionary));
  wb::ValuePtr copy = wb::ValueDeepCopy(dictionary, wb::Mutability::Immutable);
  return wb::Ref<wb::Dictionary>::retain(copy->asDictionary());
}

std::shared_ptr<TopoDeviceConnectionNode> TopoDeviceConnectionNode::create() {
  auto node = std::make_shared<TopoDeviceConnectionNode>(gNextConnectionID.fetch_add(1));
  node->initTopoNodeSettingsProtocolCommon();
  return node;
}

// Skips the common set-up that create() does, because initWithCoder() runs it once the base class
// has decoded.
std::shared_ptr<TopoDeviceConnectionNode> TopoDeviceConnectionNode::createRestored() {
  return std::make_shared<TopoDeviceConnectionNode>(0);
}

std::string TopoDeviceConnectionNode::deviceIdentifier() const {
  // The longest text is 11 characters of prefix, 10 digits and the terminator, 22 in all, so it is
  // never cut off.
  char text[32];
  std::snprintf(text, sizeof(text), "connection:%u", static_cast<uint32_t>(m_connectionID));
  return text;
}

// A connection without a child compares with an empty key instead of failing.
int TopoDeviceConnectionNode::localizedCompareDeviceNode(const TopoNode& other) const {
  const TopoNodePtr mine = childAtIndex(0);
  const TopoNodePtr theirs = other.childAtIndex(0);
  const std::string myKey = mine ? mine->comparisonKey() : std::string();
  const std::string theirKey = theirs ? theirs->comparisonKey() : std::string();
  const int result = TopoNode_LocalizedCompare(myKey, theirKey);
  WB_LOG(topo_node_connection, kLogLevelChatty, "self compare key = '%s' node compare key = '%s' result = %d\n",
         myKey.c_str(), theirKey.c_str(), result);
  return result;
}

std::string TopoDeviceConnectionNode::debugLine() const {
  const int32_t kind = medium();
  const char* name = kind == kTopoConnectionMedium_WiFi       ? "WiFi"
                     : kind == kTopoConnectionMedium_Ethernet ? "Ethernet"
                                                              : "unknown medium";
  return debugPrefix() + " (" + name + ")";
}

wb::Ref<wb::Dictionary> TopoDeviceConnectionNode::upstreamConnectionInfo() const {
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_upstreamInfo;
}

void TopoDeviceConnectionNode::setUpstreamConnectionInfo(const wb::Dictionary* info) {
  // Made before the lock is taken, so a deep copy of a large dictionary does not hold up readers
  // of the node.
  wb::Ref<wb::Dictionary> published = TopoNode_PublishedDictionary(info);
  std::lock_guard<std::mutex> hold(nodeLock());
  m_upstreamInfo = std::move(published);
}

wb::Ref<wb::Dictionary> TopoDeviceConnectionNode::downstreamConnectionInfo() const {
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_downstreamInfo;
}

void TopoDeviceConnectionNode::setDownstreamConnectionInfo(const wb::Dictionary* info) {
  wb::Ref<wb::Dictionary> published = TopoNode_PublishedDictionary(info);
  std::lock_guard<std::mutex> hold(nodeLock());
  m_downstreamInfo = std::move(published);
}

// Call without holding nodeLock(): both info getters take it, and a std::mutex must not be locked
// twice by one thread. The local references keep the two dictionaries alive even if a setter
// replaces them meanwhile.
wb::Ref<wb::Dictionary> TopoDeviceConnectionNode::deviceConnectionStats() const {
  const int32_t kind = medium();
  const wb::Ref<wb::Dictionary> upstream = upstreamConnectionInfo();
  const wb::Ref<wb::Dictionary> downstream = downstreamConnectionInfo();
  wb::Ref<wb::Dictionary> result;
  if (kind == kTopoConnectionMedium_WiFi) {
    // The lowest int64 marks "no side reported one", since 0 and negative numbers could be real
    // readings.
    int64_t rssi = std::numeric_limits<int64_t>::min();  // absent
    int64_t rate = 0;
    wb::ValuePtr phyMode;
    // Overwrites only the figures this side has, so a second call adds to or replaces those of the
    // first. The side must not be null.
    auto takeSide = [&](const wb::Dictionary* side) {
      _Int64(side, "rssi_local", &rssi);
      _Int64(side, "txrate_local", &rate);
      if (const wb::Value* mode = side->get("phy_mode")) phyMode = wb::ValuePtr::retain(const_cast<wb::Value*>(mode));
    };
    if (downstream) {
      takeSide(downstream.get());
      result = wb::Dictionary::create();
      result->set("downstream", downstream);
    }
    if (upstream) {
      // The downstream figures win as soon as they include an rssi: with -50 downstream and -60
      // upstream, -50 stays and the upstream rate is not looked at. If downstream gave a rate of
      // 300 but no rssi, and upstream gives -60 and 200, the result is -60 and 200. The upstream
      // dictionary itself is attached in either case.
      if (rssi == std::numeric_limits<int64_t>::min()) takeSide(upstream.get());
      if (!result) result = wb::Dictionary::create();
      result->set("upstream", upstream);
    }
    if (result) {
      result->set("quality", wb::MakeNumber(WiFiUtils::barsForRSSI(static_cast<int32_t>(rssi))));
      // An rssi no side reported is left out: it is no strength to show.
      if (rssi != std::numeric_limits<int64_t>::min()) result->set("rssi", wb::MakeNumber(rssi));
      // A rate of 0 means that none was reported, so the key is left out.
      if (rate != 0) result->set("transmitSpeed", wb::MakeNumber(rate));
      if (phyMode) result->set("phyMode", phyMode);
    }
  } else if (kind == kTopoConnectionMedium_Ethernet && upstream) {
    const int64_t duplex = _Int64Or0(upstream.get(), "duplex");
    const int64_t tx = _Int64Or0(upstream.get(), "transmitSpeed");
    const int64_t cap = _Int64Or0(upstream.get(), "capSpeed");
    int64_t quality = 4;
    // A downstream side at its own maximum shows that the slower link is
    // what the device allows, not a fault of the cable.
    const bool downstreamSlowed =
        !downstream || _Int64Or0(downstream.get(), "transmitSpeed") != _Int64Or0(downstream.get(), "capSpeed");
    // With a capSpeed of 1000 the limit is 100: a speed of 50 gives 2, 100 gives 3, and 1000 keeps
    // 4. The division drops fractions.
    if (tx < cap && downstreamSlowed) quality = tx < cap / 10 ? 2 : 3;
    // A duplex that was not reported also reads as 0 and costs the point, so Ethernet quality runs
    // from 1 to 4.
    if (duplex == 0) --quality;
    result = wb::Dictionary::create();
    result->set("quality", wb::MakeNumber(quality));
    result->set("transmitSpeed", wb::MakeNumber(tx));
    result->set("capSpeed", wb::MakeNumber(cap));
    result->set("duplex", wb::MakeNumber(duplex));
  }
  // Still null for an unknown medium, for WiFi with neither side reported and for Ethernet without
  // upstream data.
  if (!result) return nullptr;
  result->set("medium", wb::MakeNumber(kind));
  WB_LOG(topo_node_connection, kLogLevelChatty, "returing %@\n", result.get());
  return result;
}

MXPStatus TopoDeviceConnectionNode::copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) {
  if (!outValue || !key) return kMXPStatus_BadArgument;
  // Cleared first, so a caller that gets an error never sees an old value.
  outValue->reset();
  const std::string_view name = key;
  if (name == "connectionType") {
    *outValue = wb::MakeNumber(medium());
    return kMXPStatus_NoError;
  }
  const char* field = nullptr;
  // A null field from here on stands for the whole dictionary. "connectionStats.SignalStrength",
  // for example, selects "rssi", while a name outside the table ends here before any statistics
  // are built.
  if (name != "connectionStats") {
    for (const auto& [settingKey, statsKey] : kStatsFields) {
      if (name == settingKey) field = statsKey;
    }
    if (!field) return kMXPStatus_NotFound;
  }
  wb::Ref<wb::Dictionary> stats = deviceConnectionStats();
  if (!stats) return kMXPStatus_NotFound;
  if (!field) {
    *outValue = std::move(stats);
    return kMXPStatus_NoError;
  }
  wb::Value* value = stats->get(field);
  // A known key can still have no value: Ethernet statistics carry no "rssi", and WiFi ones no
  // "duplex".
  if (!value) return kMXPStatus_NotFound;
  *outValue = wb::ValuePtr::retain(value);
  return kMXPStatus_NoError;
}

MXPStatus TopoDeviceConnectionNode::initWithCoder(wb::KeyedUnarchiver& coder) {
  const MXPStatus status = TopoNode_SettingsProtocol::initWithCoder(coder);
  if (status != kMXPStatus_NoError) return status;
  initTopoNodeSettingsProtocolCommon();
  return kMXPStatus_NoError;
}
