/*
 * Asks NetworkManager for devices and saved connections, and turns its signals into stored state,
 * wake-ups and change notices. onSignal sorts each signal by interface and member: scan times and
 * active-connection states are stored under the lock and waiters are notified, while device
 * changes go to the handler through the executor. The mutex is not recursive and bus calls can
 * take long, so the lock is held just for the maps and released before a bus call, the executor or
 * another method that locks. Joins must be bracketed by beginJoin and endJoin for their states to
 * be kept.
 */
#include "host/hostlog/host_log.h"
#include "host/wifi/wifi_service_nm_internal.h"
#include "host/wifi/wifi_service_nm_records_internal.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace wb {
namespace {

// Tests the exact type, since toUInt() answers 0 for what it cannot convert and would hide a wrong
// type.
bool _IsUnsigned(const QVariant& value) { return value.metaType().id() == QMetaType::UInt; }

// An a{sv} argument, as a map; nothing for another type.
std::optional<QVariantMap> _Map(const QVariant& value) {
  // QtDBus hands over containers still packed in a QDBusArgument. The signature is compared before
  // unpacking, because qdbus_cast does not report a mismatch.
  if (!value.canConvert<QDBusArgument>()) return std::nullopt;
  const QDBusArgument argument = value.value<QDBusArgument>();
  if (argument.currentSignature() != QStringLiteral("a{sv}")) return std::nullopt;
  return qdbus_cast<QVariantMap>(argument);
}

}  // namespace

// The meta type is compared exactly, so a plain string that looks like a path is refused.
std::optional<QString> NMReply_ObjectPath(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<QDBusObjectPath>()) return std::nullopt;
  return value.value<QDBusObjectPath>().path();
}

// An empty list gives an empty vector, which differs from nothing, the answer for a wrong type.
std::optional<std::vector<QString>> NMReply_ObjectPaths(const QVariant& value, size_t limit) {
  if (!value.canConvert<QDBusArgument>()) return std::nullopt;
  const QDBusArgument argument = value.value<QDBusArgument>();
  if (argument.currentSignature() != QStringLiteral("ao")) return std::nullopt;
  const QList<QDBusObjectPath> paths = qdbus_cast<QList<QDBusObjectPath>>(argument);
  std::vector<QString> out;
  for (const auto& path : paths) {
    // Tested before adding, so a list of exactly `limit` paths passes unlogged and the first path
    // beyond it ends the loop with one log line.
    if (out.size() == limit) {
      HostLog_Failure("Wi-Fi (NetworkManager): a list of %lld objects; those after the first %zu are left out",
                      static_cast<long long>(paths.size()), limit);
      break;
    }
    out.push_back(path.path());
  }
  return out;
}

// An error, a wrong number of arguments and a wrong type all leave `paths` unset and share one log
// line; the error text in it is empty when the reply was no error. A list cut at `limit` still
// counts as an answer.
std::optional<std::vector<QString>> NetworkManagerWiFiService::State::objectList(const QString& path,
                                                                               const QString& interface,
                                                                               const QString& member,
                                                                               size_t limit) {
  QDBusMessage reply = bus->call(path, interface, member);
  std::optional<std::vector<QString>> paths;
  if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
    paths = NMReply_ObjectPaths(reply.arguments()[0], limit);
  if (!paths) {
    HostLog_Failure("Wi-Fi (NetworkManager): no answer of type ao to %s of %s: %s", member.toUtf8().constData(),
                    path.toUtf8().constData(), reply.errorMessage().toUtf8().constData());
  }
  return paths;
}

// Makes one call for the list and one for each device, all without the lock, and then stores the
// names in one go. A failed listing gives an empty vector, just as a machine without Wi-Fi does.
std::vector<NMDevice> NetworkManagerWiFiService::State::wifiDevices() {
  std::vector<NMDevice> devices;
  std::optional<std::vector<QString>> paths = objectList(kNMPath, kNMInterface, QStringLiteral("GetDevices"), 1024);
  if (!paths) return devices;
  for (const QString& path : *paths) {
    std::optional<QVariantMap> properties = bus->properties(path, kNMDeviceInterface);
    // One device that does not answer, perhaps because it was just unplugged, must not end the
    // listing.
    if (!properties) continue;
    const QVariant type = properties->value(QStringLiteral("DeviceType"));
    const QVariant name = properties->value(QStringLiteral("Interface"));
    const QVariant state = properties->value(QStringLiteral("State"));
    // Other kinds of device are passed over without a log line; only a Wi-Fi device with unusable
    // properties is worth one.
    if (!_IsUnsigned(type) || type.toUInt() != kNMDeviceTypeWiFi) continue;
    if (name.metaType().id() != QMetaType::QString || name.toString().isEmpty() || !_IsUnsigned(state)) {
      HostLog_Failure("Wi-Fi (NetworkManager): device %s has no name or state of the right type; skipped",
                      path.toUtf8().constData());
      continue;
    }
    devices.push_back({path, name.toString().toStdString(), state.toUInt()});
  }
  std::lock_guard<std::mutex> guard(lock);
  // Assignment replaces an older name for the same path. Entries of devices that are no longer
  // listed stay.
  for (const auto& device : devices) deviceNames[device.path] = device.name;
  return devices;
}

// The settings come back without secrets, so a caller that needs the pass phrase has to ask for it
// separately.
std::optional<NMSettings> NetworkManagerWiFiService::State::connectionSettings(const QString& path) {
  QDBusMessage reply = bus->call(path, kNMConnectionInterface, QStringLiteral("GetSettings"));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
      !reply.arguments()[0].canConvert<QDBusArgument>() ||
      reply.arguments()[0].value<QDBusArgument>().currentSignature() != QStringLiteral("a{sa{sv}}")) {
    HostLog_Failure("Wi-Fi (NetworkManager): no settings of %s: %s", path.toUtf8().constData(),
                    reply.errorMessage().toUtf8().constData());
    return std::nullopt;
  }
  return qdbus_cast<NMSettings>(reply.arguments()[0]);
}

// Reads the connections one by one until the name matches byte for byte, at the cost of one bus
// call each. If two connections name the same network, the first in NetworkManager's order is
// taken.
std::optional<std::pair<QString, NMSettings>> NetworkManagerWiFiService::State::savedConnection(
    const QByteArray& ssid) {
  std::optional<std::vector<QString>> paths = savedConnectionPaths();
  if (!paths) return std::nullopt;
  for (const QString& path : *paths) {
    std::optional<NMSettings> settings = connectionSettings(path);
    // Unreadable settings rule out this connection only; the search goes on.
    if (!settings) continue;
    std::optional<QByteArray> name = NMSettings_WirelessSSID(*settings);
    if (name && *name == ssid) return std::make_pair(path, std::move(*settings));
  }
  return std::nullopt;
}

std::optional<std::vector<QString>> NetworkManagerWiFiService::State::savedConnectionPaths() {
  return objectList(kNMSettingsPath, kNMSettingsInterface, QStringLiteral("ListConnections"), 4096);
}

// Safe to call for a path with nothing pending: it returns at once.
void NetworkManagerWiFiService::State::deletePending(const QString& activePath) {
  PendingDelete pending;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = pendingDeletes.find(activePath);
    if (it == pendingDeletes.end()) return;
    // The entry leaves the map before the call is made. A deactivation and a device stop may both
    // report the same connection, and whichever comes second finds nothing, so Delete is sent
    // once. It also means a failed Delete is not tried again.
    pending = it->second;
    pendingDeletes.erase(it);
  }
  QDBusMessage reply = bus->call(pending.settingsPath, kNMConnectionInterface, QStringLiteral("Delete"));
  if (reply.type() != QDBusMessage::ReplyMessage) {
    HostLog_Failure("Wi-Fi (NetworkManager): the connection %s made for one join stays: %s",
                    pending.settingsPath.toUtf8().constData(), reply.errorMessage().toUtf8().constData());
  }
}

// Answers from the remembered names first and asks the bus only on a miss. Devices of other kinds
// are not remembered, so each change of theirs asks again.
std::optional<std::string> NetworkManagerWiFiService::State::wifiDeviceName(const QString& path) {
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = deviceNames.find(path);
    if (it != deviceNames.end()) return it->second;
  }
  // A device that came after the last listing: learn whether it is a Wi-Fi one.
  std::optional<QVariant> type = bus->property(path, kNMDeviceInterface, QStringLiteral("DeviceType"));
  std::optional<QVariant> name = bus->property(path, kNMDeviceInterface, QStringLiteral("Interface"));
  if (!type || !_IsUnsigned(*type) || type->toUInt() != kNMDeviceTypeWiFi || !name ||
      name->metaType().id() != QMetaType::QString || name->toString().isEmpty())
    return std::nullopt;
  // The lock was free during the two calls, so the entry may have appeared meanwhile; plain
  // assignment is right in both cases.
  std::lock_guard<std::mutex> guard(lock);
  return deviceNames[path] = name->toString().toStdString();
}

// Posts one notice per interface at a time. If three access points of one interface are added
// before the executor runs, the first inserts the name and posts, the other two return here, and
// the handler runs once.
void NetworkManagerWiFiService::State::deviceChanged(const QString& path) {
  std::optional<std::string> name = wifiDeviceName(path);
  if (!name) return;
  Executor executor;
  ChangeHandler handler;
  {
    std::lock_guard<std::mutex> guard(lock);
    // A burst of changes (the access points a scan adds) reaches the
    // handler once: it reads the state afresh anyway.
    if (!changeHandler || !changesPosted.insert(*name).second) return;
    // Copied so that the executor is called without the lock: one that ran the task at once would
    // otherwise block on the same mutex.
    executor = changeExecutor;
    handler = changeHandler;
  }
  // A weak pointer, so that a waiting task does not keep the state alive. The handler was copied
  // into the task and does not need the state.
  std::weak_ptr<State> weak = weak_from_this();
  executor([weak, handler, ifName = *name] {
    if (auto state = weak.lock()) {
      std::lock_guard<std::mutex> guard(state->lock);
      // The name is removed before the handler runs. A change that arrives while the handler reads
      // then posts a new notice; removed afterwards, that change would be lost.
      state->changesPosted.erase(ifName);
    }
    handler(ifName);
  });
}

// A count rather than a flag, since joins may overlap. Each call needs exactly one endJoin.
void NetworkManagerWiFiService::State::beginJoin() {
  std::lock_guard<std::mutex> guard(lock);
  ++joinsInProgress;
}

void NetworkManagerWiFiService::State::endJoin() {
  std::lock_guard<std::mutex> guard(lock);
  // With two joins running, the first to end leaves the count at 1 and the states in place; the
  // second clears them, so the map does not grow with connections nobody waits for.
  if (--joinsInProgress == 0) activeStates.clear();
}

// Reached from two signals, of which only StateChanged brings a reason. The state is stored only
// while a join runs, but a deactivation deletes a pending connection at any time.
void NetworkManagerWiFiService::State::activeStateChanged(const QString& path, uint32_t state,
                                                          std::optional<uint32_t> reason) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (joinsInProgress > 0) {
      ActiveState& known = activeStates[path];
      known.state = state;
      // A missing reason must not erase a known one: StateChanged with 4 and 9, followed by a
      // property change to 4, leaves state 4 with reason 9.
      if (reason) known.reason = reason;
    }
  }
  changed.notifyAll();
  // Called after the guarded block, because deletePending takes the lock itself.
  if (state == kNMActiveStateDeactivated) deletePending(path);
}

// `interface` is the one whose properties changed, not that of the signal. One signal may carry
// several properties, so a LastScan is stored first and the access point keys are looked at
// afterwards.
void NetworkManagerWiFiService::State::propertiesChanged(const QString& path, const QString& interface,
                                                         const QVariantMap& changedProperties) {
  if (interface == kNMActiveInterface) {
    const QVariant state = changedProperties.value(QStringLiteral("State"));
    if (_IsUnsigned(state)) activeStateChanged(path, state.toUInt(), std::nullopt);
    return;
  }
  if (interface == kNMWirelessInterface && changedProperties.contains(QStringLiteral("LastScan"))) {
    const QVariant value = changedProperties.value(QStringLiteral("LastScan"));
    if (value.metaType().id() != QMetaType::LongLong) {
      HostLog_Failure("Wi-Fi (NetworkManager): LastScan of %s has the wrong type (%s)", path.toUtf8().constData(),
                      value.typeName());
      return;
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      LastScan& last = lastScans[path];
      last.value = value.toLongLong();
      // Counts the reports, so that a waiter can tell a new one even if its value equals the last.
      ++last.changes;
    }
    changed.notifyAll();
  }
  const bool wireless = interface == kNMWirelessInterface &&
                        (changedProperties.contains(QStringLiteral("ActiveAccessPoint")) ||
                         changedProperties.contains(QStringLiteral("AccessPoints")));
  // Only a changed access point, access point list or active connection reaches the handler; a new
  // LastScan alone does not.
  const bool device = interface == kNMDeviceInterface && changedProperties.contains(QStringLiteral("ActiveConnection"));
  if (wireless || device) deviceChanged(path);
}

// Checks the number and types of the arguments before using them; a signal of another form is
// ignored or handled without them.
void NetworkManagerWiFiService::State::onSignal(const QDBusMessage& message) {
  const QString interface = message.interface();
  const QString member = message.member();
  const QList<QVariant> arguments = message.arguments();
  if (member == QStringLiteral("PropertiesChanged")) {
    // The standard signal names its interface; older services send one of
    // their own on each interface.
    if (interface == kDBusPropertiesInterface && arguments.size() >= 2 &&
        arguments[0].metaType().id() == QMetaType::QString) {
      // In the standard form the first argument names the changed interface, while in the older
      // form below it is the interface of the signal itself.
      if (auto changedProperties = _Map(arguments[1]))
        propertiesChanged(message.path(), arguments[0].toString(), *changedProperties);
    } else if (arguments.size() == 1) {
      if (auto changedProperties = _Map(arguments[0]))
        propertiesChanged(message.path(), interface, *changedProperties);
    }
    return;
  }
  if (interface == kNMActiveInterface && member == QStringLiteral("StateChanged")) {
    if (arguments.size() == 2 && _IsUnsigned(arguments[0]) && _IsUnsigned(arguments[1]))
      activeStateChanged(message.path(), arguments[0].toUInt(), arguments[1].toUInt());
    return;
  }
  if (interface == kNMDeviceInterface && member == QStringLiteral("StateChanged")) {
    // A device that stopped drops the connections made for one join on it.
    const bool stopped = arguments.size() == 3 && _IsUnsigned(arguments[0]) &&
                         (arguments[0].toUInt() < kNMDeviceStateIPConfig ||
                          arguments[0].toUInt() > kNMDeviceStateActivated);
    if (stopped) {
      // The paths are gathered first, because deletePending takes the lock and erases from the
      // very map this loop walks.
      std::vector<QString> ended;
      {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [active, pending] : pendingDeletes) {
          if (pending.devicePath == message.path()) ended.push_back(active);
        }
      }
      for (const QString& active : ended) deletePending(active);
    }
    // Runs for each state change, stopped or not, and even when the arguments have another form,
    // since the handler is told only the interface name.
    deviceChanged(message.path());
    return;
  }
  if (interface == kNMWirelessInterface) deviceChanged(message.path());  // access point added or removed
}

}  // namespace wb
