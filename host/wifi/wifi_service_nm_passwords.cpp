// The password items of the NetworkManager back end: the secrets of saved
// wireless connections.
#include "host/hostlog/host_log.h"
#include "host/wifi/wifi_service_nm.h"
#include "host/wifi/wifi_service_nm_internal.h"
#include "host/wifi/wifi_service_nm_records_internal.h"

#include <QDBusArgument>

namespace wb {
namespace {

// Copies the bytes, so the result may outlive the span. The length is passed along because a
// network name may hold zero bytes.
QByteArray _Bytes(std::span<const uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

// Finds the saved connection by its name bytes, then asks for its secrets in a call of their own,
// since GetSettings answers without them. No saved connection, no security section and refused
// secrets all end as ItemNotFound. A null outPassword only tests whether a pass phrase is there.
int NetworkManagerWiFiService::findPassword(std::span<const uint8_t> ssid, int, std::string* outPassword) {
  auto saved = m_state->savedConnection(_Bytes(ssid));
  if (!saved || !saved->second.contains(kNMWirelessSecurity)) return kWiFiServiceError_ItemNotFound;
  QDBusMessage reply = m_state->bus->call(saved->first, kNMConnectionInterface, QStringLiteral("GetSecrets"),
                                          {kNMWirelessSecurity});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
      !reply.arguments()[0].canConvert<QDBusArgument>() ||
      reply.arguments()[0].value<QDBusArgument>().currentSignature() != QStringLiteral("a{sa{sv}}")) {
    // An agent keeps it, or this user may not read it.
    NMReply_LogError("the stored pass phrase is not handed out", reply);
    return kWiFiServiceError_ItemNotFound;
  }
  // The signature had to be checked first: qdbus_cast does not report a mismatch.
  NMSettings secrets = qdbus_cast<NMSettings>(reply.arguments()[0]);
  const QVariantMap security = secrets.value(kNMWirelessSecurity);
  // The first non-empty string wins, so a WPA key goes before a WEP key when both are present.
  for (const char* key : {"psk", "wep-key0"}) {
    QVariant value = security.value(QString::fromLatin1(key));
    if (value.metaType().id() == QMetaType::QString && !value.toString().isEmpty()) {
      if (outPassword) *outPassword = value.toString().toStdString();
      NMSettings_WipeSecrets(&secrets);
      return 0;
    }
  }
  return kWiFiServiceError_ItemNotFound;
}

// Stores into the saved connection when there is one, else adds a new WPA personal connection that
// does not connect by itself. An open saved connection is refused before anything is sent.
int NetworkManagerWiFiService::setPassword(std::span<const uint8_t> ssid, int, const std::string& password) {
  auto saved = m_state->savedConnection(_Bytes(ssid));
  NMSettings settings;
  QDBusMessage reply;
  if (saved && !saved->second.contains(kNMWirelessSecurity)) {
    HostLog_Failure("Wi-Fi (NetworkManager): the saved connection of that network is open; no pass phrase stored");
    return kMXPStatus_WrongKind;
  }
  if (saved) {
    // Update replaces the whole connection, so everything read from it goes back along with the
    // new key.
    settings = saved->second;
    QVariantMap& security = settings[kNMWirelessSecurity];
    // Key management "none" inside a security section means WEP, whose key has a field of its own.
    const bool wep = security.value(QStringLiteral("key-mgmt")).toString() == QStringLiteral("none");
    if (!wep) security[QStringLiteral("key-mgmt")] = QStringLiteral("wpa-psk");
    security[QString::fromLatin1(wep ? "wep-key0" : "psk")] = QString::fromStdString(password);
    reply = m_state->bus->call(saved->first, kNMConnectionInterface, QStringLiteral("Update"),
                               {QVariant::fromValue(settings)});
  } else {
    settings = NMSettings_ForJoin(_Bytes(ssid), nullptr, false, &password, false);
    reply = m_state->bus->call(kNMSettingsPath, kNMSettingsInterface, QStringLiteral("AddConnection"),
                               {QVariant::fromValue(settings)});
  }
  // Must follow the call, because wiping also empties the values to be sent. It runs after a
  // failure too.
  NMSettings_WipeSecrets(&settings);
  if (reply.type() == QDBusMessage::ReplyMessage) return 0;
  NMReply_LogError("store a pass phrase", reply);
  return kNMError_BusFailure;
}

// Clears the secrets only. The connection stays saved, so savedConnection still finds it
// afterwards.
int NetworkManagerWiFiService::deletePassword(std::span<const uint8_t> ssid, int) {
  auto saved = m_state->savedConnection(_Bytes(ssid));
  if (!saved) return kWiFiServiceError_ItemNotFound;
  QDBusMessage reply = m_state->bus->call(saved->first, kNMConnectionInterface, QStringLiteral("ClearSecrets"));
  if (reply.type() == QDBusMessage::ReplyMessage) return 0;
  NMReply_LogError("delete a pass phrase", reply);
  return kNMError_BusFailure;
}

}  // namespace wb
