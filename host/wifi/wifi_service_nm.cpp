/*
 * Turns Wi-Fi requests into blocking D-Bus calls to NetworkManager and waits for the signals that
 * tell how a scan or a join ended. Create connects, probes the daemon, subscribes to its signals
 * and then hands out a service; the interfaces made from it do the scans, joins and reads.
 * Service, interfaces and signal callback meet in one State, whose lock guards the scan and
 * activation tables and whose condition wakes the waits. An interface shares ownership of State,
 * so it can outlive the service; the destructor marks State as closing to end waits in progress.
 */
#include "host/wifi/wifi_service_nm.h"

#include "host/hostlog/host_log.h"
#include "host/syslog/system_log.h"
#include "host/wifi/nl80211_scan.h"
#include "host/wifi/wifi_service_nm_internal.h"
#include "host/wifi/wifi_service_nm_records_internal.h"

#include <QByteArrayList>
#include <QDBusArgument>
#include <QDBusObjectPath>

#include <cstdio>

namespace wb {
namespace {

// The limit handed to objectList when a device's access points are listed.
constexpr size_t kMaxAccessPoints = 1024;
// NetworkManager gives this path where a property refers to no object, so a well-formed path must
// still be compared with it before use.
const QString kNoObject = QStringLiteral("/");

// NetworkManager's reasons of a failed activation (active connection) and of
// a device state change.
constexpr uint32_t kNMActiveReasonConnectTimeout = 6;
// The two sets are numbered apart: 9 here is missing secrets, while 9 as a device reason is a
// failed supplicant configuration. A code must be compared with the constants of its own source.
constexpr uint32_t kNMActiveReasonNoSecrets = 9;
constexpr uint32_t kNMActiveReasonLoginFailed = 10;
constexpr uint32_t kNMDeviceReasonNoSecrets = 7;
constexpr uint32_t kNMDeviceReasonSupplicantDisconnect = 8;
constexpr uint32_t kNMDeviceReasonSupplicantConfigFailed = 9;
constexpr uint32_t kNMDeviceReasonSupplicantTimeout = 11;
constexpr uint32_t kNMDeviceReasonSSIDNotFound = 53;

// A missing key and a value that is not a string both give the empty string, which callers treat
// as absent.
std::string _RecordText(const Dictionary& record, std::string_view key) {
  const Value* value = record.get(key);
  return value && value->isString() ? value->asString()->str() : std::string();
}

// Tests one bit of the capability number: 0x11 gives true, 0x01 gives false. A record without a
// numeric value counts as having no privacy, so a join from it passes no pass phrase.
bool _RecordHasPrivacy(const Dictionary& record) {
  const Value* capabilities = record.get("CAPABILITIES");
  return capabilities && capabilities->isNumber() && (capabilities->asNumber()->int64Value() & 0x10);
}

// The record's security is WEP: privacy without WPA or RSN suites.
bool _RecordIsWEP(const Dictionary& record) {
  return _RecordHasPrivacy(record) && !record.contains("RSN_IE") && !record.contains("WPA_IE");
}

// Merges the two reasons into one service error; an absent reason matches nothing. The order of
// the tests decides when they disagree: active reason 9 with device reason 8 gives PasswordNeeded,
// not PasswordWrong, because missing secrets are tested first. No match at all gives JoinFailed.
int _JoinFailureCode(std::optional<uint32_t> activeReason, std::optional<uint32_t> deviceReason) {
  if (activeReason == kNMActiveReasonNoSecrets || deviceReason == kNMDeviceReasonNoSecrets)
    return kWiFiServiceError_PasswordNeeded;
  if (activeReason == kNMActiveReasonLoginFailed || deviceReason == kNMDeviceReasonSupplicantDisconnect ||
      deviceReason == kNMDeviceReasonSupplicantConfigFailed)
    return kWiFiServiceError_PasswordWrong;
  if (activeReason == kNMActiveReasonConnectTimeout || deviceReason == kNMDeviceReasonSupplicantTimeout)
    return kWiFiServiceError_AuthTimeout;
  if (deviceReason == kNMDeviceReasonSSIDNotFound) return kWiFiServiceError_NetworkNotFound;
  return kWiFiServiceError_JoinFailed;
}

}  // namespace

// One Wi-Fi device as seen through State. It keeps the device's path and name and asks the bus
// again for anything that changes, such as power, mode or the current association.
class NetworkManagerWiFiService::Interface final : public WiFiInterface {
 public:
  Interface(std::shared_ptr<State> state, NMDevice device)
      : m_state(std::move(state)), m_device(std::move(device)) {}

  std::string name() const override { return m_device.name; }

  // On means that both the software and the hardware switch allow radio and that the device is
  // past the unavailable state. A failed read of either source counts as off.
  bool powerOn() const override {
    std::optional<QVariantMap> manager = bus().properties(kNMPath, kNMInterface);
    std::optional<QVariant> state = bus().property(m_device.path, kNMDeviceInterface, QStringLiteral("State"));
    if (!manager || !state) return false;
    return manager->value(QStringLiteral("WirelessEnabled")).toBool() &&
           manager->value(QStringLiteral("WirelessHardwareEnabled")).toBool() &&
           state->toUInt() > kNMDeviceStateUnavailable;
  }

  // Reads the saved connections one by one. One that cannot be read or does not convert to a
  // wireless profile is left out, and a failed listing gives the same empty result as having no
  // profiles.
  std::vector<WiFiNetworkProfile> networkProfiles() const override {
    std::vector<WiFiNetworkProfile> profiles;
    std::optional<std::vector<QString>> paths = m_state->savedConnectionPaths();
    if (!paths) return profiles;
    for (const QString& path : *paths) {
      std::optional<NMSettings> settings = m_state->connectionSettings(path);
      std::optional<WiFiNetworkProfile> profile = settings ? NMSettings_Profile(*settings) : std::nullopt;
      if (profile) profiles.push_back(std::move(*profile));
    }
    return profiles;
  }

  // Asks for a scan, waits for its end, then reads the access points and adds the kernel's
  // elements. With `ssid` the request names that network, and the records are filtered by it as
  // well.
  int scan(const std::string* ssid, std::vector<Ref<Dictionary>>* outRecords) override {
    outRecords->clear();
    // A name over the limit cannot belong to a network, so this answers before anything is sent.
    if (ssid && ssid->size() > kNMMaxSSIDBytes) return kWiFiServiceError_NetworkNotFound;
    uint64_t changesBefore;
    {
      // The change count is taken before the request goes out, so a result that arrives before the
      // wait begins still counts as new.
      std::lock_guard<std::mutex> lock(m_state->lock);
      changesBefore = m_state->lastScans[m_device.path].changes;
    }
    std::optional<QVariant> lastScan =
        bus().property(m_device.path, kNMWirelessInterface, QStringLiteral("LastScan"));
    QVariantMap options;
    if (ssid) options[QStringLiteral("ssids")] = QVariant::fromValue(QByteArrayList{QByteArray::fromStdString(*ssid)});
    QDBusMessage reply =
        bus().call(m_device.path, kNMWirelessInterface, QStringLiteral("RequestScan"), {options});
    // Refused while a scan runs or just ran: that scan's results serve.
    if (reply.type() != QDBusMessage::ReplyMessage && !reply.errorName().endsWith(QStringLiteral(".NotAllowed"))) {
      NMReply_LogError("scan", reply);
      // A refusal by a radio that is off is reported as no network found; with the radio on it is
      // a bus failure.
      return powerOn() ? kNMError_BusFailure : kWiFiServiceError_NetworkNotFound;
    }
    // The wait returns no status: when its bound passes, the access points known by then are read
    // all the same.
    waitForScan(changesBefore, lastScan);
    int status = readAccessPoints(ssid, outRecords);
    if (status == 0) addElements(outRecords);
    return status;
  }

  // Finds the access point, adds and activates a connection for it, and waits for the outcome. A
  // failed activation is taken down and its connection deleted before the error is returned.
  int associate(const Dictionary& scanRecord, const std::string* password, const std::string* bssid,
                bool remember) override {
    const std::string ssid = _RecordText(scanRecord, "SSID_STR");
    if (ssid.empty() || ssid.size() > kNMMaxSSIDBytes) return kWiFiServiceError_BadRecord;
    // With `bssid` null, the record's own BSSID is a preference: if that access point is gone,
    // another of the same name will do. With a BSSID from the caller there is no such fallback.
    std::string wanted = bssid && !bssid->empty() ? *bssid : _RecordText(scanRecord, "BSSID");
    std::optional<QString> accessPoint = findAccessPoint(QByteArray::fromStdString(ssid), wanted, bssid != nullptr);
    if (!accessPoint) {
      HostLog_Failure("Wi-Fi (NetworkManager): join: the network is no longer seen");
      return kWiFiServiceError_NetworkNotFound;
    }
    // An open network takes no pass phrase, whatever the caller gives.
    NMSettings settings = NMSettings_ForJoin(QByteArray::fromStdString(ssid), bssid, _RecordIsWEP(scanRecord),
                                             _RecordHasPrivacy(scanRecord) ? password : nullptr, remember);
    QString settingsPath;
    QString activePath;
    bool deleteWhenDone = !remember;
    m_state->beginJoin();
    // Pairs beginJoin with endJoin on every way out below, the early error returns included.
    struct JoinMark {
      State& state;
      ~JoinMark() { state.endJoin(); }
    } mark{*m_state};
    QDBusMessage reply = addAndActivate(settings, *accessPoint, remember, &deleteWhenDone);
    // Wiped before the reply is examined, so the error returns below leave no secrets in
    // `settings` either.
    NMSettings_WipeSecrets(&settings);
    // Both object paths are dereferenced below, so a successful reply that lacks one is treated as
    // a failed join.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2 ||
        !NMReply_ObjectPath(reply.arguments()[0]) || !NMReply_ObjectPath(reply.arguments()[1])) {
      NMReply_LogError("join", reply);
      return reply.errorName().endsWith(QStringLiteral(".NoSecrets")) ? kWiFiServiceError_PasswordNeeded
                                                                       : kWiFiServiceError_JoinFailed;
    }
    settingsPath = *NMReply_ObjectPath(reply.arguments()[0]);
    activePath = *NMReply_ObjectPath(reply.arguments()[1]);
    int status = waitForActivation(activePath);
    if (status != 0) {
      HostLog_Failure("Wi-Fi (NetworkManager): join of %s failed: %d", m_device.name.c_str(), status);
      // Deactivated first and deleted second. The replies are not looked at, so the caller gets
      // the join's own error even if this cleanup fails.
      bus().call(kNMPath, kNMInterface, QStringLiteral("DeactivateConnection"), {QVariant::fromValue(QDBusObjectPath(activePath))});
      // A connection that failed is not kept, remembered or not: it may hold a refused pass phrase.
      bus().call(settingsPath, kNMConnectionInterface, QStringLiteral("Delete"));
      return status;
    }
    // True when the join is not to be remembered and the connection could not be made volatile.
    // The entry is filed under the active path, the key that disassociate later hands to
    // deletePending.
    if (deleteWhenDone) {
      std::lock_guard<std::mutex> lock(m_state->lock);
      m_state->pendingDeletes[activePath] = {settingsPath, m_device.path};
    }
    SystemLog_Write(SystemLogType::Debug, "Wi-Fi (NetworkManager): joined on " + m_device.name);
    return 0;
  }

  void disassociate() override {
    // The path is read before the deactivation, after which the device may no longer name it; the
    // pending delete needs it too.
    std::optional<QString> active = activeConnection();
    if (!active) return;
    QDBusMessage reply = bus().call(kNMPath, kNMInterface, QStringLiteral("DeactivateConnection"),
                                    {QVariant::fromValue(QDBusObjectPath(*active))});
    if (reply.type() != QDBusMessage::ReplyMessage) NMReply_LogError("disassociate", reply);
    m_state->deletePending(*active);
  }

  std::optional<std::string> bssid() const override {
    std::optional<QVariantMap> properties = activeAccessPoint();
    const QVariant address = properties ? properties->value(QStringLiteral("HwAddress")) : QVariant();
    // An invalid variant, as when there is no association, fails the type test and gives nothing.
    // The address is returned in lower case.
    if (address.metaType().id() != QMetaType::QString || address.toString().isEmpty()) return std::nullopt;
    return address.toString().toLower().toStdString();
  }

  // Returns the raw bytes of the name, which need not be UTF-8. An empty name counts as none.
  std::optional<std::string> ssid() const override {
    std::optional<QVariantMap> properties = activeAccessPoint();
    std::optional<QByteArray> name = properties ? NMAccessPoint_SSID(*properties) : std::nullopt;
    if (!name || name->isEmpty()) return std::nullopt;
    return name->toStdString();
  }

  WiFiInterfaceMode mode() const override {
    std::optional<QVariant> mode = bus().property(m_device.path, kNMWirelessInterface, QStringLiteral("Mode"));
    // A failed read or a value of another type becomes 0 and so falls to Unknown, as does a number
    // outside 1 to 3.
    switch (mode && mode->metaType().id() == QMetaType::UInt ? mode->toUInt() : 0) {
      case 1:
        return WiFiInterfaceMode::AdHoc;
      case 2:
        return WiFiInterfaceMode::Station;
      case 3:
        return WiFiInterfaceMode::HostAccessPoint;
      default:
        return WiFiInterfaceMode::Unknown;
    }
  }

 private:
  // Create gives up when the connection fails, so State has a bus by the time an interface exists.
  NMBus& bus() const { return *m_state->bus; }

  // Until the last-scan time changes from `before`, or the bound passes
  // (at once without such a property).
  void waitForScan(uint64_t changesBefore, const std::optional<QVariant>& before) {
    const MonotonicTime deadline = Clock_DeadlineAfter(kNMScanBound);
    // Without a 64-bit value there is nothing to compare with, and the wait then ends at closing
    // or at the deadline.
    const std::optional<int64_t> value =
        before && before->metaType().id() == QMetaType::LongLong ? std::optional<int64_t>(before->toLongLong())
                                                                 : std::nullopt;
    std::unique_lock<std::mutex> lock(m_state->lock);
    // Both the count and the value must differ. Say the count was 3 when an earlier scan's signal
    // made it 4 and set the time to 9000, and LastScan was then read as 9000: the count differs
    // but the time does not, so the wait goes on until a later time arrives.
    m_state->changed.waitUntil(lock, deadline, [&] {
      const State::LastScan& last = m_state->lastScans[m_device.path];
      return m_state->closing || (value && last.changes != changesBefore && (!last.value || *last.value != *value));
    });
  }

  // Hidden networks' access points too.
  std::optional<std::vector<QString>> accessPointPaths() {
    return m_state->objectList(m_device.path, kNMWirelessInterface, QStringLiteral("GetAllAccessPoints"),
                               kMaxAccessPoints);
  }

  int readAccessPoints(const std::string* ssid, std::vector<Ref<Dictionary>>* outRecords) {
    std::optional<std::vector<QString>> paths = accessPointPaths();
    if (!paths) return kNMError_BusFailure;
    for (const QString& path : *paths) {
      // An access point can vanish between the listing and this read; it is skipped and does not
      // fail the scan.
      std::optional<QVariantMap> properties = bus().properties(path, kNMAccessPointInterface);
      Ref<Dictionary> record = properties ? NMAccessPoint_CopyScanRecord(path, *properties) : nullptr;
      if (!record) continue;
      if (ssid && _RecordText(*record, "SSID_STR") != *ssid) continue;
      outRecords->push_back(std::move(record));
    }
    return 0;
  }

  // Gives each record the elements the kernel keeps for its BSSID.
  void addElements(std::vector<Ref<Dictionary>>* records) {
    // The elements are an extra: when the dump fails, the records stay as they are and the scan
    // still succeeds.
    Nl80211ScanElements elements;
    int status = Nl80211Scan_DumpInterface(m_device.name, &elements);
    if (status != 0) {
      HostLog_Failure("Wi-Fi (NetworkManager): no scan dump of %s (%s); records go without elements",
                      m_device.name.c_str(), std::strerror(status));
      return;
    }
    for (auto& record : *records) {
      // Matched by the BSSID text, so the record and the dump must spell addresses alike. A record
      // without a match gets no "IE" entry.
      auto it = elements.find(_RecordText(*record, "BSSID"));
      if (it != elements.end()) record->set("IE", Data::create(it->second.data(), it->second.size()));
    }
  }

  // The access point to join: of that BSSID (when one is given, only that
  // one), else any of the network name.
  std::optional<QString> findAccessPoint(const QByteArray& ssid, const std::string& bssid, bool bssidOnly) {
    std::optional<std::vector<QString>> paths = accessPointPaths();
    if (!paths) return std::nullopt;
    std::optional<QString> sameName;
    const QString wanted = QString::fromStdString(bssid).toLower();
    for (const QString& path : *paths) {
      std::optional<QVariantMap> properties = bus().properties(path, kNMAccessPointInterface);
      // An access point whose name cannot be read compares unequal and is passed over.
      if (!properties || NMAccessPoint_SSID(*properties) != ssid) continue;
      if (!wanted.isEmpty() && properties->value(QStringLiteral("HwAddress")).toString().toLower() == wanted)
        return path;
      // Remembers the first of that name while the search for the BSSID goes on. If the first
      // listed has the right name and the second has the wanted BSSID too, the second is returned;
      // if none has it, the first is, unless `bssidOnly` is set.
      if (!sameName) sameName = path;
    }
    return bssidOnly ? std::nullopt : sameName;
  }

  // Adds and activates the connection; without `remember`, as a volatile one
  // where NetworkManager offers that (then nothing is left to delete).
  QDBusMessage addAndActivate(const NMSettings& settings, const QString& accessPoint, bool remember,
                              bool* outDeleteWhenDone) {
    // The order is that of the D-Bus method: settings, device, access point. The newer method
    // takes the same three and then the options.
    const QList<QVariant> arguments = {QVariant::fromValue(settings), QVariant::fromValue(QDBusObjectPath(m_device.path)),
                                       QVariant::fromValue(QDBusObjectPath(accessPoint))};
    if (!remember) {
      QVariantMap options;
      options[QStringLiteral("persist")] = QStringLiteral("volatile");
      QDBusMessage reply = bus().call(kNMPath, kNMInterface, QStringLiteral("AddAndActivateConnection2"),
                                      arguments + QList<QVariant>{options});
      // Only an unknown method leads on to the older call. Any other reply, errors included, is
      // final, so a refused join is not tried a second time.
      if (reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
        *outDeleteWhenDone = false;
        return reply;
      }
    }
    *outDeleteWhenDone = !remember;
    // This call saves the connection, which is why one that is not remembered has to be deleted
    // later.
    return bus().call(kNMPath, kNMInterface, QStringLiteral("AddAndActivateConnection"), arguments);
  }

  // Combines the state read now with those the signals bring, and returns 0 once activated or else
  // an error code. The entry for `activePath` lives in State until the outcome has been copied
  // out.
  int waitForActivation(const QString& activePath) {
    const MonotonicTime deadline = Clock_DeadlineAfter(kNMJoinBound);
    // Covers an activation that got ahead of the wait. It is read before the lock is taken, so the
    // table is not locked during a bus call.
    std::optional<QVariant> state = bus().property(activePath, kNMActiveInterface, QStringLiteral("State"));
    std::unique_lock<std::mutex> lock(m_state->lock);
    State::ActiveState& known = m_state->activeStates[activePath];
    // A state a signal told before the reply came is the newer one.
    if (known.state == 0 && state && state->metaType().id() == QMetaType::UInt) known.state = state->toUInt();
    // Closing ends the wait as well, so `ended` does not by itself mean that the connection
    // reached a final state.
    const bool ended = m_state->changed.waitUntil(lock, deadline, [&] {
      const State::ActiveState& now = m_state->activeStates[activePath];
      return m_state->closing || now.state == kNMActiveStateActivated || now.state == kNMActiveStateDeactivated;
    });
    State::ActiveState last = m_state->activeStates[activePath];
    lock.unlock();
    if (ended && last.state == kNMActiveStateDeactivated && !last.reason) {
      // The state came as a property change; the signal with its reason, sent
      // just after it, is in by the time a round trip returns.
      bus().property(activePath, kNMActiveInterface, QStringLiteral("State"));
      // The table is read again under the lock, since the round trip ran without it; the reason
      // may still be absent.
      lock.lock();
      last.reason = m_state->activeStates[activePath].reason;
      lock.unlock();
    }
    lock.lock();
    // Removed after the last read of the reason, so finished joins do not pile up in the table.
    m_state->activeStates.erase(activePath);
    lock.unlock();
    // The bound passed without a final state. The caller then deactivates and deletes the
    // connection as for any other failure.
    if (!ended) return kWiFiServiceError_AuthTimeout;
    if (last.state == kNMActiveStateActivated) return 0;
    std::optional<uint32_t> deviceReason;
    std::optional<QVariant> reason = bus().property(m_device.path, kNMDeviceInterface, QStringLiteral("StateReason"));
    // The signature is checked before the structure is opened, because the two reads below fit a
    // pair of unsigned numbers and nothing else. Without it the device reason stays absent.
    if (reason && reason->canConvert<QDBusArgument>() &&
        reason->value<QDBusArgument>().currentSignature() == QStringLiteral("(uu)")) {
      const QDBusArgument argument = reason->value<QDBusArgument>();
      uint32_t deviceState = 0;
      uint32_t code = 0;
      argument.beginStructure();
      argument >> deviceState >> code;
      argument.endStructure();
      deviceReason = code;
    }
    // With no active reason and a device pair ending in 53, this gives NetworkNotFound. A wait cut
    // short by closing also comes here and gets whatever the reasons yield, JoinFailed if they
    // match nothing.
    return _JoinFailureCode(last.reason, deviceReason);
  }

  // A failed read, a value that is not a path and the "/" path all mean that there is no active
  // connection.
  std::optional<QString> activeConnection() const {
    std::optional<QVariant> active =
        bus().property(m_device.path, kNMDeviceInterface, QStringLiteral("ActiveConnection"));
    std::optional<QString> path = active ? NMReply_ObjectPath(*active) : std::nullopt;
    if (!path || *path == kNoObject) return std::nullopt;
    return path;
  }

  // The access point of the current association: the device's active access
  // point, else its active connection's; nothing unless the device is
  // associated (configuring its addresses or activated).
  std::optional<QVariantMap> activeAccessPoint() const {
    std::optional<QVariant> state = bus().property(m_device.path, kNMDeviceInterface, QStringLiteral("State"));
    // Both ends of the range count as associated. States past activated are left out, so a
    // connection being torn down reports no network.
    if (!state || state->metaType().id() != QMetaType::UInt || state->toUInt() < kNMDeviceStateIPConfig ||
        state->toUInt() > kNMDeviceStateActivated)
      return std::nullopt;
    std::optional<QString> path;
    if (auto active = bus().property(m_device.path, kNMWirelessInterface, QStringLiteral("ActiveAccessPoint")))
      path = NMReply_ObjectPath(*active);
    // The device may name no access point while its connection does, so the connection's specific
    // object is tried next.
    if (!path || *path == kNoObject) {
      std::optional<QString> connection = activeConnection();
      std::optional<QVariant> specific =
          connection ? bus().property(*connection, kNMActiveInterface, QStringLiteral("SpecificObject")) : std::nullopt;
      path = specific ? NMReply_ObjectPath(*specific) : std::nullopt;
    }
    // The fallback can yield "/" or nothing as well, hence the second test.
    if (!path || *path == kNoObject) return std::nullopt;
    return bus().properties(*path, kNMAccessPointInterface);
  }

  // Shared, so State stays valid for callers that keep an interface after the service is gone.
  std::shared_ptr<State> m_state;
  // A snapshot from when the interface was made. Its state field is not refreshed, which is why
  // powerOn asks the bus.
  const NMDevice m_device;
};

MXPStatus NetworkManagerWiFiService::Create(const std::string& busAddress, ClockDuration answerBound,
                                            std::shared_ptr<NetworkManagerWiFiService>* outService,
                                            std::string* outReason) {
  // The service pointer is required, while `outReason` may be null and is tested before each
  // write.
  if (!outService) return kMXPStatus_BadArgument;
  std::string reason;
  auto state = std::make_shared<State>();
  // State owns the bus, and the bus is given this callback. A strong pointer in it could keep
  // State alive through its own bus; the weak one lets late signals find nothing and be dropped.
  std::weak_ptr<State> weak = state;
  state->bus = NMBus::Connect(
      busAddress,
      [weak](const QDBusMessage& message) {
        if (auto held = weak.lock()) held->onSignal(message);
      },
      &reason);
  if (!state->bus) {
    if (outReason) *outReason = "the system bus does not answer: " + reason;
    return kMXPStatus_ConnectionFailed;
  }
  // Reading the version shows in one call that the name has an owner and that its interface is
  // served. This call has its own bound, so a silent owner cannot hold up start-up for longer.
  QDBusMessage version = state->bus->call(kNMPath, kDBusPropertiesInterface, QStringLiteral("Get"),
                                          {kNMInterface, QStringLiteral("Version")}, Clock_DeadlineAfter(answerBound));
  if (version.type() != QDBusMessage::ReplyMessage) {
    // Silence until the deadline gives TimedOut; any other error gives NotFound, with its name in
    // the reason.
    const bool late = version.errorName() == kNMTimedOutError;
    if (outReason)
      *outReason = late ? "NetworkManager does not answer in time"
                        : "no NetworkManager on the system bus (" + version.errorName().toStdString() + ")";
    return late ? kMXPStatus_TimedOut : kMXPStatus_NotFound;
  }
  // PropertiesChanged is listed for the standard D-Bus interface and for NetworkManager's own
  // ones, since a daemon may announce changes through either.
  const std::pair<QString, QString> listened[] = {
      {kDBusPropertiesInterface, QStringLiteral("PropertiesChanged")},
      {kNMWirelessInterface, QStringLiteral("PropertiesChanged")},
      {kNMDeviceInterface, QStringLiteral("PropertiesChanged")},
      {kNMActiveInterface, QStringLiteral("PropertiesChanged")},
      {kNMDeviceInterface, QStringLiteral("StateChanged")},
      {kNMActiveInterface, QStringLiteral("StateChanged")},
      {kNMWirelessInterface, QStringLiteral("AccessPointAdded")},
      {kNMWirelessInterface, QStringLiteral("AccessPointRemoved")},
  };
  for (const auto& [interface, member] : listened) {
    if (!state->bus->listen(interface, member)) {
      if (outReason) *outReason = "cannot listen for NetworkManager's signals";
      return kMXPStatus_ConnectionFailed;
    }
  }
  // Shows that the bus still answers after the subscriptions and before the devices are read.
  if (!state->bus->roundTrip()) {
    if (outReason) *outReason = "the system bus stopped answering";
    return kMXPStatus_ConnectionFailed;
  }
  // The list itself is not used here, so a host without Wi-Fi devices still gets a service.
  state->wifiDevices();
  if (outReason) {
    // A reply without arguments gives an invalid variant and so an empty version text, not a
    // failure.
    QDBusVariant text = version.arguments().value(0).value<QDBusVariant>();
    *outReason = "NetworkManager " + text.variant().toString().toStdString() + " answers on the system bus";
  }
  // The constructor is private, so std::make_shared cannot be used here.
  outService->reset(new NetworkManagerWiFiService(std::move(state)));
  return kMXPStatus_NoError;
}

// The order matters: closing is set under the lock, so a wait cannot test its condition and then
// sleep past the notification. Waiters are woken next, and the bus is shut down last, with the
// handler already cleared.
NetworkManagerWiFiService::~NetworkManagerWiFiService() {
  {
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->closing = true;
    m_state->changeHandler = nullptr;
  }
  m_state->changed.notifyAll();
  m_state->bus->shutdown();
}

std::vector<std::string> NetworkManagerWiFiService::interfaceNames() {
  std::vector<std::string> names;
  for (const auto& device : m_state->wifiDevices()) names.push_back(device.name);
  return names;
}

// Searches a newly read device list, so a device that has gone gives null.
std::shared_ptr<WiFiInterface> NetworkManagerWiFiService::interfaceWithName(const std::string& name) {
  for (auto& device : m_state->wifiDevices()) {
    if (device.name == name) return std::make_shared<Interface>(m_state, std::move(device));
  }
  return nullptr;
}

// Null without devices. If the first is unavailable and the second is ready, the second is chosen;
// if none is ready, the first is returned so that callers still have an interface to ask about.
std::shared_ptr<WiFiInterface> NetworkManagerWiFiService::defaultInterface() {
  std::vector<NMDevice> devices = m_state->wifiDevices();
  if (devices.empty()) return nullptr;
  for (auto& device : devices) {
    if (device.state > kNMDeviceStateUnavailable) return std::make_shared<Interface>(m_state, std::move(device));
  }
  return std::make_shared<Interface>(m_state, std::move(devices.front()));
}

// Both are replaced under one lock, so a handler is not paired with the executor of another. An
// empty handler also drops the executor and whatever it holds.
void NetworkManagerWiFiService::setChangeHandler(Executor executor, ChangeHandler handler) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  m_state->changeExecutor = handler ? std::move(executor) : Executor();
  m_state->changeHandler = std::move(handler);
}

}  // namespace wb
