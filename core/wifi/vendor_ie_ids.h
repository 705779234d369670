#pragma once
// The vendor information elements that base stations and accessories of our
// make carry in their beacons: the organisation identifier and vendor type of
// each, matched as one big-endian word (OUI << 8 | type). The identifiers are
// locally administered values (first octet 0x0A), shared by the Wi-Fi module
// and the simulated base station's radio fixture.
#include <cstdint>

inline constexpr uint32_t kVendorIE_DeviceInfoOUI = 0x0AE1B0;
inline constexpr uint32_t kVendorIE_SetupOUI = 0x0AE1B1;
inline constexpr uint32_t kVendorIE_AccessoryOUI = 0x0AE1B2;

inline constexpr uint8_t kVendorIE_DeviceInfoType = 1;
inline constexpr uint8_t kVendorIE_SetupType = 7;
inline constexpr uint8_t kVendorIE_AccessoryType = 0;

inline constexpr uint32_t kVendorIE_DeviceInfo = kVendorIE_DeviceInfoOUI << 8 | kVendorIE_DeviceInfoType;
inline constexpr uint32_t kVendorIE_Setup = kVendorIE_SetupOUI << 8 | kVendorIE_SetupType;
inline constexpr uint32_t kVendorIE_Accessory = kVendorIE_AccessoryOUI << 8 | kVendorIE_AccessoryType;

inline constexpr uint8_t kIEElementID_Vendor = 221;
