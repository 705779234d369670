#pragma once
// The vendor information elements that base stations and accessories of our
// make carry in their beacons: the organisation identifier and vendor type of
// each, matched as one big-endian word (OUI << 8 | type). The identifiers are
// locally administered values (first octet 0x0A), shared by the Wi-Fi module,
// the element printer of the log and the simulated radio fixture.
#include <cstdint>

inline constexpr uint32_t kVendorOUI_First = 0x0AE1B0;   // device-info element
inline constexpr uint32_t kVendorOUI_Second = 0x0AE1B1;  // setup, DWDS and quick-bind elements
inline constexpr uint32_t kVendorOUI_Third = 0x0AE1B2;   // accessory element
// Not ours: the organisation identifier of the standard WPS element.
inline constexpr uint32_t kWiFiAllianceOUI = 0x0050F2;

inline constexpr uint8_t kVendorIE_DeviceInfoType = 1;
inline constexpr uint8_t kVendorIE_SetupType = 7;
inline constexpr uint8_t kVendorIE_AccessoryType = 0;

inline constexpr uint32_t kVendorIE_DeviceInfo = kVendorOUI_First << 8 | kVendorIE_DeviceInfoType;
inline constexpr uint32_t kVendorIE_Setup = kVendorOUI_Second << 8 | kVendorIE_SetupType;
inline constexpr uint32_t kVendorIE_Accessory = kVendorOUI_Third << 8 | kVendorIE_AccessoryType;

inline constexpr uint8_t kIEElementID_Vendor = 221;
