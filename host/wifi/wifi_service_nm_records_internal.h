#pragma once
// What the NetworkManager back end makes of NetworkManager's objects: an
// access point's properties as a scan record, a saved connection's settings
// as a network profile, and the settings of a new wireless connection. The
// properties come from the bus and are outside input: a value of the wrong
// type or size is logged and left out, and a record without a usable
// network name or BSSID is not made. Plain functions; any thread.
#include "host/values/value.h"
#include "host/wifi/nm_bus_internal.h"
#include "host/wifi/wifi_service.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace wb {

inline constexpr size_t kNMMaxSSIDBytes = 32;
inline const QString kNMWirelessSecurity = QStringLiteral("802-11-wireless-security");

// The 802.11 channel of a 2.4 or 5 GHz frequency; 0 for any other.
int NMFrequency_Channel(uint32_t megahertz);
// NetworkManager's strength is a percentage made from the signal level in
// dBm, clamped to -100..-40 and scaled linearly; this undoes that scaling:
// 0 % is -100 dBm, 100 % is -40 dBm.
int NMStrength_RSSI(uint32_t percent);

// The scan record of an access point: "SSID_STR" (absent for a hidden
// network; the bytes as they are, as the simulated radio gives them),
// "BSSID" (lower case), "CHANNEL", "RSSI", "CAPABILITIES" (ESS or IBSS, and
// privacy), "AP_MODE", and "RSN_IE" / "WPA_IE" with the group cipher and the
// authentication selectors of the access point's flags. Null when the
// properties hold no usable BSSID, or a network name of the wrong type or over
// 32 bytes (logged).
Ref<Dictionary> NMAccessPoint_CopyScanRecord(const QString& path, const QVariantMap& properties);
// The network-name bytes of an access point's properties; nothing when
// missing, of the wrong type or over 32 bytes.
std::optional<QByteArray> NMAccessPoint_SSID(const QVariantMap& properties);

// The network name of a saved wireless connection; nothing for any other.
std::optional<QByteArray> NMSettings_WirelessSSID(const NMSettings& settings);
// A saved wireless connection as a profile: the security kind from its key
// management, the last connection from its time stamp.
std::optional<WiFiNetworkProfile> NMSettings_Profile(const NMSettings& settings);

// The settings of a new wireless connection for `ssid` (and `bssid` when
// given): open without a pass phrase; with one, WPA personal, or a WEP key
// when the record's security is WEP.
NMSettings NMSettings_ForJoin(const QByteArray& ssid, const std::string* bssid, bool wep,
                              const std::string* passphrase, bool autoconnect);

// Wipes the pass phrases the settings carry (once they were sent).
void NMSettings_WipeSecrets(NMSettings* settings);
// One failure line with the error of `reply`.
void NMReply_LogError(const char* what, const QDBusMessage& reply);

}  // namespace wb
