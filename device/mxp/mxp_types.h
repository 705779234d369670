#pragma once
// Basic types of the MXP management protocol: property codes, property value
// types and the protocol's commands.
#include <cstdint>

// A property code: four characters, the first most significant ("raNm" is 0x72614E6D).
using MXPPropertyCode = uint32_t;
using MXPDuration = int64_t;  // milliseconds

constexpr MXPPropertyCode MXPCode(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// The value type of a property code.
enum MXPPropertyType : uint32_t {
  kMXPPropertyType_Data = 1,
  kMXPPropertyType_UTF8 = 2,
  kMXPPropertyType_UInt8 = 3,
  kMXPPropertyType_UInt16 = 4,
  kMXPPropertyType_UInt32 = 5,
  kMXPPropertyType_Boolean = 6,
  kMXPPropertyType_IPv4 = 7,
  kMXPPropertyType_HardwareAddress = 8,
  kMXPPropertyType_Custom = 9,
  kMXPPropertyType_Command = 10,  // a command code that carries no value
  kMXPPropertyType_CodeList = 11,
  kMXPPropertyType_IPv6 = 12,
  kMXPPropertyType_PropertyList = 13,  // CFB0-encoded
};

enum MXPCommand : uint32_t {
  kMXPCommand_FirmwareUpload = 3,
  kMXPCommand_GetProperties = 20,
  kMXPCommand_SetProperties = 21,
  kMXPCommand_StartMonitoring = 24,
  kMXPCommand_RemoteProcedureCall = 25,
  kMXPCommand_Login = 26,
};
