/*
 * Translates NetworkManager's property and settings maps into the program's records, and builds
 * the settings for new connections. An access point's values are checked for type, then its flags,
 * frequency and strength become 802.11 numbers; a bad optional value is dropped alone, while a bad
 * network name or BSSID drops the whole record. Saved connections are read through one lookup that
 * copes with missing sections and keys. Settings built with a pass phrase hold it in clear, so
 * callers send them first and wipe them afterwards. The functions share no changing state.
 */
#include "host/wifi/wifi_service_nm_records_internal.h"

#include "host/crypto/secure_zero.h"
#include "host/hostlog/host_log.h"
#include "host/runtime/clock.h"

#include <QDBusArgument>
#include <QRegularExpression>

namespace wb {
namespace {

// Access point flags and security flags of NetworkManager's interface.
constexpr uint32_t kNMApFlagPrivacy = 0x1;
// Only the group cipher bits are listed. NetworkManager puts the pairwise ciphers in the four bits
// below them, which are ignored here.
constexpr uint32_t kNMSecGroupWEP40 = 0x10;
constexpr uint32_t kNMSecGroupWEP104 = 0x20;
constexpr uint32_t kNMSecGroupTKIP = 0x40;
constexpr uint32_t kNMSecGroupCCMP = 0x80;
constexpr uint32_t kNMSecKeyMgmtPSK = 0x100;
constexpr uint32_t kNMSecKeyMgmt8021X = 0x200;
constexpr uint32_t kNMSecKeyMgmtSAE = 0x400;
constexpr uint32_t kNMSecKeyMgmtOWE = 0x800;
constexpr uint32_t kNMSecKeyMgmtSuiteB192 = 0x2000;

// 802.11 cipher and authentication suite selectors, as scan records give them.
constexpr int kCipherWEP40 = 1;
constexpr int kCipherTKIP = 2;
constexpr int kCipherCCMP = 4;
constexpr int kCipherWEP104 = 5;
constexpr int kAKM8021X = 1;
constexpr int kAKMPSK = 2;
constexpr int kAKMSAE = 8;
constexpr int kAKMSuiteB192 = 12;
constexpr int kAKMOWE = 18;

// ESS and IBSS exclude each other and privacy is added to either: an infrastructure network with
// privacy gives 0x0011.
constexpr int kCapabilityESS = 0x0001;
constexpr int kCapabilityIBSS = 0x0002;
constexpr int kCapabilityPrivacy = 0x0010;

// Modes on the bus and in records are numbered apart: bus mode 1 becomes 1, while 2 and 3 both
// become 2.
constexpr uint32_t kNMModeAdHoc = 1;
constexpr uint32_t kNMModeInfrastructure = 2;
constexpr uint32_t kNMModeAccessPoint = 3;
constexpr int kAPModeAdHoc = 1;
constexpr int kAPModeInfrastructure = 2;

// The returned pointer belongs to `storage`, so each text of one log call needs its own storage
// that lives until the call ends.
const char* _Text(const QString& text, QByteArray* storage) {
  *storage = text.toUtf8();
  return storage->constData();
}

// Compares the exact type, because QVariant's own conversions would also accept a string of digits
// as a number.
bool _IsType(const QVariant& value, QMetaType::Type type) { return value.metaType().id() == type; }

// An unsigned property; nothing (logged) when present with another type.
std::optional<uint32_t> _Unsigned(const QString& path, const QVariantMap& properties, const char* key) {
  auto it = properties.find(QString::fromLatin1(key));
  if (it == properties.end()) return std::nullopt;
  // Strength arrives as a byte and the other numbers as 32-bit values; both are widened to one
  // type.
  if (_IsType(*it, QMetaType::UInt) || _IsType(*it, QMetaType::UChar)) return it->toUInt();
  HostLog_Failure("Wi-Fi (NetworkManager): %s of %s has the wrong type (%s); left out", key,
                  path.toUtf8().constData(), it->typeName());
  return std::nullopt;
}

// Builds the dictionary for one set of security flags. For example 0x180 holds CCMP (0x80) and PSK
// (0x100), which gives cipher 4 and the selector list [2].
Ref<Dictionary> _Suites(uint32_t flags, const char* cipherKey, const char* selectorsKey) {
  auto suites = Dictionary::create();
  int cipher = 0;
  // The record has room for one group cipher, so with several bits set the strongest is taken:
  // 0xC0 gives CCMP, not TKIP.
  if (flags & kNMSecGroupCCMP) cipher = kCipherCCMP;
  else if (flags & kNMSecGroupTKIP) cipher = kCipherTKIP;
  else if (flags & kNMSecGroupWEP104) cipher = kCipherWEP104;
  else if (flags & kNMSecGroupWEP40) cipher = kCipherWEP40;
  if (cipher != 0) suites->set(cipherKey, MakeNumber(cipher));
  auto selectors = Array::create();
  const std::pair<uint32_t, int> akms[] = {{kNMSecKeyMgmt8021X, kAKM8021X}, {kNMSecKeyMgmtPSK, kAKMPSK},
                                           {kNMSecKeyMgmtSAE, kAKMSAE}, {kNMSecKeyMgmtSuiteB192, kAKMSuiteB192},
                                           {kNMSecKeyMgmtOWE, kAKMOWE}};
  for (const auto& [bit, selector] : akms) {
    if (flags & bit) selectors->append(MakeNumber(selector));
  }
  // The selector list is set even when empty, whereas the cipher key is absent when no known group
  // bit is set.
  suites->set(selectorsKey, selectors);
  return suites;
}

// A missing address yields an invalid QVariant, which fails the type check like any other wrong
// type. The result is lower case, so "AA:BB:CC:00:11:22" becomes "aa:bb:cc:00:11:22".
std::optional<QString> _BSSID(const QString& path, const QVariantMap& properties) {
  static const QRegularExpression kForm(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
  const QVariant value = properties.value(QStringLiteral("HwAddress"));
  if (!_IsType(value, QMetaType::QString) || !kForm.match(value.toString()).hasMatch()) {
    HostLog_Failure("Wi-Fi (NetworkManager): access point %s has no usable BSSID; skipped",
                    path.toUtf8().constData());
    return std::nullopt;
  }
  return value.toString().toLower();
}

// The pointer leads into `settings`: use it before they change or go away. Null stands for a
// missing section as well as a missing key.
const QVariant* _Setting(const NMSettings& settings, const char* setting, const char* key) {
  auto section = settings.find(QString::fromLatin1(setting));
  if (section == settings.end()) return nullptr;
  auto it = section->find(QString::fromLatin1(key));
  return it == section->end() ? nullptr : &*it;
}

// Missing, wrongly typed and empty texts all come back as an empty string, so callers can compare
// the result directly.
QString _SettingText(const NMSettings& settings, const char* setting, const char* key) {
  const QVariant* value = _Setting(settings, setting, key);
  return value && _IsType(*value, QMetaType::QString) ? value->toString() : QString();
}

}  // namespace

// Channels lie 5 MHz apart: 2437 gives (2437 - 2407) / 5 = 6 and 5180 gives 180 / 5 = 36. Channel
// 14 is off that grid, as the formula would make 2484 channel 15, so it has its own case.
int NMFrequency_Channel(uint32_t megahertz) {
  if (megahertz == 2484) return 14;
  if (megahertz >= 2412 && megahertz <= 2472) return int(megahertz - 2407) / 5;
  if (megahertz >= 5000 && megahertz <= 5925) return int(megahertz - 5000) / 5;
  return 0;  // 6 GHz channel numbers would read as 2.4 GHz ones
}

// Adding 50 before the division rounds to the nearest dBm: 75 % gives 4550 / 100 = 45, thus -55.
// Values above 100 are cut first, so the result never exceeds -40.
int NMStrength_RSSI(uint32_t percent) {
  if (percent > 100) percent = 100;
  return -100 + int(percent * 60 + 50) / 100;
}

// An empty name, as a hidden network has, is a valid result and differs from nothing.
std::optional<QByteArray> NMAccessPoint_SSID(const QVariantMap& properties) {
  const QVariant value = properties.value(QStringLiteral("Ssid"));
  if (!_IsType(value, QMetaType::QByteArray)) return std::nullopt;
  QByteArray ssid = value.toByteArray();
  if (size_t(ssid.size()) > kNMMaxSSIDBytes) return std::nullopt;
  return ssid;
}

// Checks the name and the BSSID before making the record, so a rejected access point leaves
// nothing half built. As an example, Frequency 2437, Strength 50, Flags 1 and Mode 2 give CHANNEL
// 6, RSSI -70, CAPABILITIES 17 and AP_MODE 2.
Ref<Dictionary> NMAccessPoint_CopyScanRecord(const QString& path, const QVariantMap& properties) {
  const QByteArray path8 = path.toUtf8();
  const QVariant ssidValue = properties.value(QStringLiteral("Ssid"));
  // NMAccessPoint_SSID answers nothing for a wrong type and for too long a name alike. With the
  // type settled here, its refusal below can only mean the length, and the log can say so.
  if (!_IsType(ssidValue, QMetaType::QByteArray)) {
    HostLog_Failure("Wi-Fi (NetworkManager): access point %s has no network name of type ay; skipped",
                    path8.constData());
    return nullptr;
  }
  std::optional<QByteArray> ssid = NMAccessPoint_SSID(properties);
  if (!ssid) {
    HostLog_Failure("Wi-Fi (NetworkManager): access point %s has a network name of %lld bytes; skipped",
                    path8.constData(), static_cast<long long>(ssidValue.toByteArray().size()));
    return nullptr;
  }
  std::optional<QString> bssid = _BSSID(path, properties);
  if (!bssid) return nullptr;

  auto record = Dictionary::create();
  if (!ssid->isEmpty()) record->set("SSID_STR", MakeString(std::string_view(ssid->constData(), size_t(ssid->size()))));
  record->set("BSSID", MakeString(bssid->toStdString()));
  if (auto frequency = _Unsigned(path, properties, "Frequency")) {
    // Channel 0 means the frequency has no channel here, so the key is left out rather than set to
    // 0.
    if (int channel = NMFrequency_Channel(*frequency)) record->set("CHANNEL", MakeNumber(channel));
  }
  if (auto strength = _Unsigned(path, properties, "Strength"))
    record->set("RSSI", MakeNumber(NMStrength_RSSI(*strength)));
  // A missing mode counts as 0: the record then says ESS but gets no AP_MODE.
  const uint32_t mode = _Unsigned(path, properties, "Mode").value_or(0);
  const uint32_t flags = _Unsigned(path, properties, "Flags").value_or(0);
  int capabilities = mode == kNMModeAdHoc ? kCapabilityIBSS : kCapabilityESS;
  if (flags & kNMApFlagPrivacy) capabilities |= kCapabilityPrivacy;
  record->set("CAPABILITIES", MakeNumber(capabilities));
  if (mode == kNMModeAdHoc) record->set("AP_MODE", MakeNumber(kAPModeAdHoc));
  if (mode == kNMModeInfrastructure || mode == kNMModeAccessPoint)
    record->set("AP_MODE", MakeNumber(kAPModeInfrastructure));
  // Zero or missing flags add no dictionary, so a network without RSN has no "RSN_IE" key at all.
  if (uint32_t rsn = _Unsigned(path, properties, "RsnFlags").value_or(0))
    record->set("RSN_IE", _Suites(rsn, "IE_KEY_RSN_MCIPHER", "IE_KEY_RSN_AUTHSELS"));
  if (uint32_t wpa = _Unsigned(path, properties, "WpaFlags").value_or(0))
    record->set("WPA_IE", _Suites(wpa, "IE_KEY_WPA_MCIPHER", "IE_KEY_WPA_AUTHSELS"));
  return record;
}

// The type is compared first, so wired, VPN and other connections drop out before their settings
// are looked at.
std::optional<QByteArray> NMSettings_WirelessSSID(const NMSettings& settings) {
  if (_SettingText(settings, "connection", "type") != QStringLiteral("802-11-wireless")) return std::nullopt;
  const QVariant* ssid = _Setting(settings, "802-11-wireless", "ssid");
  if (!ssid || !_IsType(*ssid, QMetaType::QByteArray) || size_t(ssid->toByteArray().size()) > kNMMaxSSIDBytes)
    return std::nullopt;
  return ssid->toByteArray();
}

// A connection without a security section is open, while one with key management "none" is WEP;
// the section's presence must therefore be tested first. A section with a missing or unknown key
// management falls to kind 12.
std::optional<WiFiNetworkProfile> NMSettings_Profile(const NMSettings& settings) {
  std::optional<QByteArray> ssid = NMSettings_WirelessSSID(settings);
  if (!ssid) return std::nullopt;
  WiFiNetworkProfile profile;
  profile.ssid.assign(ssid->constData(), size_t(ssid->size()));
  const bool secured = settings.contains(QStringLiteral("802-11-wireless-security"));
  const QString keyManagement = _SettingText(settings, "802-11-wireless-security", "key-mgmt");
  // The kinds of wifi_service.h: 0 none, 1 WEP, 4 personal, 6 dynamic WEP,
  // 10 enterprise, 11 and above newer kinds.
  if (!secured) profile.securityKind = 0;
  else if (keyManagement == QStringLiteral("none")) profile.securityKind = 1;
  else if (keyManagement == QStringLiteral("wpa-psk")) profile.securityKind = 4;
  else if (keyManagement == QStringLiteral("ieee8021x")) profile.securityKind = 6;
  else if (keyManagement == QStringLiteral("wpa-eap")) profile.securityKind = 10;
  else if (keyManagement == QStringLiteral("sae")) profile.securityKind = 11;
  else profile.securityKind = 12;  // OWE, suite B and kinds yet to come
  // The stamp counts seconds from 1970 and the profile from 2001, hence the shift. A missing or
  // zero stamp leaves lastConnected at its default.
  const QVariant* timestamp = _Setting(settings, "connection", "timestamp");
  if (timestamp && _IsType(*timestamp, QMetaType::ULongLong) && timestamp->toULongLong() > 0)
    profile.lastConnected = double(timestamp->toULongLong()) - kClockSecondsFrom1970To2001;
  return profile;
}

// An empty pass phrase counts as none and gives an open connection, whatever `wep` says. The
// result holds the pass phrase in clear until NMSettings_WipeSecrets is called.
NMSettings NMSettings_ForJoin(const QByteArray& ssid, const std::string* bssid, bool wep,
                              const std::string* passphrase, bool autoconnect) {
  NMSettings settings;
  QVariantMap connection;
  connection[QStringLiteral("type")] = QStringLiteral("802-11-wireless");
  // The id is a label for people and needs to be text; the network itself is matched by the raw
  // bytes in "ssid" below.
  connection[QStringLiteral("id")] = QString::fromUtf8(ssid);
  connection[QStringLiteral("autoconnect")] = autoconnect;
  settings[QStringLiteral("connection")] = connection;
  QVariantMap wireless;
  wireless[QStringLiteral("ssid")] = ssid;
  wireless[QStringLiteral("mode")] = QStringLiteral("infrastructure");
  if (bssid && !bssid->empty()) {
    // The bus wants six raw bytes, so the colons go before the hex is decoded. Text that does not
    // decode to six bytes is left out, and the connection is then not bound to one access point.
    QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(*bssid).replace(':', ""));
    if (bytes.size() == 6) wireless[QStringLiteral("bssid")] = bytes;
  }
  settings[QStringLiteral("802-11-wireless")] = wireless;
  if (passphrase && !passphrase->empty()) {
    QVariantMap security;
    if (wep) {
      security[QStringLiteral("key-mgmt")] = QStringLiteral("none");
      security[QStringLiteral("wep-key0")] = QString::fromStdString(*passphrase);
      // A pass phrase of 5 or 13 characters, or 10 or 26 hexadecimal digits, is a key.
      security[QStringLiteral("wep-key-type")] = 1u;
    } else {
      security[QStringLiteral("key-mgmt")] = QStringLiteral("wpa-psk");
      security[QStringLiteral("psk")] = QString::fromStdString(*passphrase);
    }
    settings[kNMWirelessSecurity] = security;
  }
  return settings;
}

// Also used for replies that are no error but have the wrong form; the error name and message are
// then empty.
void NMReply_LogError(const char* what, const QDBusMessage& reply) {
  QByteArray name;
  QByteArray message;
  HostLog_Failure("Wi-Fi (NetworkManager): %s: %s (%s)", what, _Text(reply.errorName(), &name),
                  _Text(reply.errorMessage(), &message));
}

// Wipes the pass phrases a connection's settings carry once they were sent.
void NMSettings_WipeSecrets(NMSettings* settings) {
  auto security = settings->find(kNMWirelessSecurity);
  if (security == settings->end()) return;
  for (const char* key : {"psk", "wep-key0"}) {
    auto it = security->find(QString::fromLatin1(key));
    if (it == security->end()) continue;
    // `secret` shares the string's buffer instead of copying it, and clearing the variant drops
    // the map's hold on it. The buffer must be reached through constData(), since data() could
    // detach and the zeros would land in a fresh copy. The key stays in the map with an empty
    // value.
    QString secret = it->toString();
    it->clear();
    // The settings held the only other reference: this wipes the one buffer.
    HostSecureZero(const_cast<QChar*>(secret.constData()), size_t(secret.size()) * sizeof(QChar));
  }
}

}  // namespace wb
