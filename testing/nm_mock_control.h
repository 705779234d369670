#pragma once
// Test support for the NetworkManager back end: the control interface of the
// NetworkManager mock that scripts/wifi-integration runs on a private system
// bus (python3-dbusmock's template), called over QtDBus. Tests set the mock up
// through it: devices, access points, connections, states, property changes
// with their signals, and methods or properties of their own. Only for tests
// run by that script (WB_WIFI_INTEGRATION set); never the machine's own bus.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <string>

namespace wb::testing_support {

class NMMock {
 public:
  static constexpr const char* kMainObject = "/org/freedesktop";
  static constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

  // Whether this run has the mock: false outside scripts/wifi-integration.
  static bool available() {
    return std::getenv("WB_WIFI_INTEGRATION") && std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  static std::string busAddress() { return std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); }

  NMMock()
      : m_bus(QDBusConnection::connectToBus(QString::fromStdString(busAddress()), QStringLiteral("wb-nm-mock-control"))) {}
  ~NMMock() { QDBusConnection::disconnectFromBus(QStringLiteral("wb-nm-mock-control")); }

  // Back to the template's first state: no devices, no connections.
  bool reset() { return ok(mock(kMainObject, "Reset", {})); }

  QString addWiFiDevice(const char* name, const char* ifName, int state) {
    return text(mock(kMainObject, "AddWiFiDevice", {QString::fromLatin1(name), QString::fromLatin1(ifName), state}));
  }
  QString addEthernetDevice(const char* name, const char* ifName, int state) {
    return text(mock(kMainObject, "AddEthernetDevice", {QString::fromLatin1(name), QString::fromLatin1(ifName), state}));
  }
  // Security flags go to both RsnFlags and WpaFlags; privacy follows them.
  QString addAccessPoint(const QString& device, const char* name, const QString& ssid, const char* bssid,
                         uint mode, uint frequency, uchar strength, uint security) {
    return text(mock(kMainObject, "AddAccessPoint",
                     {device, QString::fromLatin1(name), ssid, QString::fromLatin1(bssid), mode, frequency, 54000u,
                      QVariant::fromValue(strength), security}));
  }
  // A saved connection for an access point of that name (open, or PSK when
  // its security flags are exactly 0x100).
  QString addWiFiConnection(const QString& device, const char* name, const QString& ssid) {
    return text(mock(kMainObject, "AddWiFiConnection", {device, QString::fromLatin1(name), ssid, QString()}));
  }
  QString addActiveConnection(const QString& device, const QString& connection, const QString& accessPoint,
                              const char* name, uint state) {
    return text(mock(kMainObject, "AddActiveConnection",
                     {QStringList{device}, connection, accessPoint, QString::fromLatin1(name), state}));
  }
  bool removeAccessPoint(const QString& device, const QString& accessPoint) {
    return ok(mock(kMainObject, "RemoveAccessPoint", {device, accessPoint}));
  }
  bool setDeviceActive(const QString& device, const QString& active) {
    return ok(mock(kMainObject, "SetDeviceActive", {device, active}));
  }
  bool setDeviceDisconnected(const QString& device) {
    return ok(mock(kMainObject, "SetDeviceDisconnected", {device}));
  }
  // Sets a property and sends the interface's own PropertiesChanged signal.
  bool setProperty(const QString& path, const char* interface, const char* name, const QVariant& value) {
    return ok(mock(kMainObject, "SetProperty",
                   {path, QString::fromLatin1(interface), QString::fromLatin1(name), QVariant::fromValue(QDBusVariant(value))}));
  }
  bool addProperty(const QString& path, const char* interface, const char* name, const QVariant& value) {
    return ok(mock(path, "AddProperty",
                   {QString::fromLatin1(interface), QString::fromLatin1(name), QVariant::fromValue(QDBusVariant(value))}));
  }
  // Adds or replaces a method whose Python code sees `self`, `args` and
  // `objects`, and answers with `ret`.
  bool addMethod(const QString& path, const char* interface, const char* name, const char* in, const char* out,
                 const char* code) {
    return ok(mock(path, "AddMethod",
                   {QString::fromLatin1(interface), QString::fromLatin1(name), QString::fromLatin1(in),
                    QString::fromLatin1(out), QString::fromLatin1(code)}));
  }

  // A call to the mocked service itself.
  QDBusMessage call(const QString& path, const char* interface, const char* member, const QList<QVariant>& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"), path,
                                                          QString::fromLatin1(interface), QString::fromLatin1(member));
    message.setArguments(args);
    return m_bus.call(message, QDBus::Block, 10000);
  }
  QStringList savedConnections() {
    QDBusMessage reply = call(QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                              "org.freedesktop.NetworkManager.Settings", "ListConnections");
    QStringList paths;
    if (reply.type() != QDBusMessage::ReplyMessage) return paths;
    for (const auto& path : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0))) paths << path.path();
    return paths;
  }
  QString lastError() const { return m_lastError; }

 private:
  QDBusMessage mock(const QString& path, const char* member, const QList<QVariant>& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"), path,
                                                          QString::fromLatin1(kMockInterface), QString::fromLatin1(member));
    message.setArguments(args);
    QDBusMessage reply = m_bus.call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) m_lastError = reply.errorName() + ": " + reply.errorMessage();
    return reply;
  }
  static bool ok(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }
  static QString text(const QDBusMessage& reply) {
    return ok(reply) && !reply.arguments().isEmpty() ? reply.arguments()[0].toString() : QString();
  }

  QDBusConnection m_bus;
  QString m_lastError;
};

}  // namespace wb::testing_support
