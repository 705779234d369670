#pragma once
// Scan records: the dictionaries the Wi-Fi service returns for each network
// seen. The keys the program reads, the security mode derived from a record,
// the device kinds and the ignore options of the record filters. Plain
// functions without shared state; any thread may call.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

inline constexpr char kScanInfoKey_SSID[] = "SSID_STR";
inline constexpr char kScanInfoKey_BSSID[] = "BSSID";
inline constexpr char kScanInfoKey_Channel[] = "CHANNEL";
inline constexpr char kScanInfoKey_Capabilities[] = "CAPABILITIES";
inline constexpr char kScanInfoKey_APMode[] = "AP_MODE";
inline constexpr char kScanInfoKey_RSN[] = "RSN_IE";
inline constexpr char kScanInfoKey_WPA[] = "WPA_IE";
inline constexpr char kScanInfoKey_DWDS[] = "DWDS_IE";
inline constexpr char kScanInfoKey_IE[] = "IE";
inline constexpr char kScanInfoKey_RSNGroupCipher[] = "IE_KEY_RSN_MCIPHER";
inline constexpr char kScanInfoKey_RSNAuthSelectors[] = "IE_KEY_RSN_AUTHSELS";
inline constexpr char kScanInfoKey_WPAGroupCipher[] = "IE_KEY_WPA_MCIPHER";
inline constexpr char kScanInfoKey_WPAAuthSelectors[] = "IE_KEY_WPA_AUTHSELS";
inline constexpr char kScanInfoKey_DWDSRole[] = "IE_KEY_DWDS_ROLE";

inline constexpr int kScanInfoFirst5GHzChannel = 15;
inline constexpr int kAPMode_AdHoc = 1;
inline constexpr int kAPMode_Infrastructure = 2;

// Security modes: 1 open, 13 WPA3 personal; 9-12 enterprise; 2, 3, 4, 6, 8,
// 9 and 11 legacy. A scan record yields 1, 3, 4, 5, 7, 8, 9, 10, 12 or 13.
enum : int {
  kWiFiSecurityMode_Open = 1,
  kWiFiSecurityMode_WEP = 3,
  kWiFiSecurityMode_WPAPersonal = 4,
  kWiFiSecurityMode_WPAWPA2Personal = 5,
  kWiFiSecurityMode_WPA2Personal = 7,
  kWiFiSecurityMode_WEPGroupCipher = 8,
  kWiFiSecurityMode_WPAEnterprise = 9,
  kWiFiSecurityMode_WPAWPA2Enterprise = 10,
  kWiFiSecurityMode_WPA2Enterprise = 12,
  kWiFiSecurityMode_WPA3Personal = 13,
};
bool WiFiSecurityMode_IsEnterprise(int mode);
bool WiFiSecurityMode_IsLegacy(int mode);

enum : int {
  kWiFiDeviceKind_None = 0,
  kWiFiDeviceKind_Other = 1,
  kWiFiDeviceKind_StreamingReceiver = 2,
  kWiFiDeviceKind_CertifiedStreamingAccessory = 3,
  kWiFiDeviceKind_CertifiedAccessory = 4,
};

// Option bits of the ignore test, in the order they are tested.
enum : uint32_t {
  kWiFiIgnore_NonVanto = 0x001,
  kWiFiIgnore_IBSS = 0x002,
  kWiFiIgnore_Enterprise = 0x004,
  kWiFiIgnore_LegacySecurity = 0x008,
  kWiFiIgnore_Unsecured = 0x010,
  kWiFiIgnore_Unconfigured = 0x020,
  kWiFiIgnore_GuestNetwork = 0x040,
  kWiFiIgnore_DWDSIncapable = 0x080,
  kWiFiIgnore_5GHz = 0x100,
  kWiFiIgnore_WPA3 = 0x200,
};

// The security mode of a record (1 for a missing record or one without the
// privacy capability).
int WiFiShim_ScanInfoSecurityMode(const wb::Dictionary* scanRecord);

// A copy of the setup element's sub-element area. -6705 for missing
// arguments; -6727 without "IE"; -6728 when "IE" has no bytes or the area is
// empty; otherwise the walker's status.
MXPStatus WiFiUtils_ScanInfoCopySetupElement(const wb::Dictionary* scanRecord,
                                             wb::Ref<wb::Data>* outArea);

// Record fields; false or 0 when absent or of another kind.
bool ScanInfo_GetInteger(const wb::Dictionary* scanRecord, const char* key, int64_t* outValue);
// The raw element bytes of "IE": false without them.
bool ScanInfo_GetElements(const wb::Dictionary* scanRecord, const uint8_t** outStart,
                          const uint8_t** outEnd);
