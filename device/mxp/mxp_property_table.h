#pragma once
// The protocol's property table: the value type and flags of every property
// code a device speaks. Read-only data; any thread may look codes up.
#include "device/mxp/mxp_types.h"
#include "host/status.h"

#include <span>
#include <sys/types.h>

enum : uint32_t {
  kMXPPropertyFlag_Status = 0x04,          // a status value the device reports
  kMXPPropertyFlag_DeviceIdentity = 0x08,  // identifies one particular device (serial, hardware address)
  kMXPPropertyFlag_Transient = 0x10,       // disk-task and other transient states
  kMXPPropertyFlag_TransientExtra = 0x20,  // only together with kMXPPropertyFlag_Transient
  kMXPPropertyFlag_NotInProfile = 0x40,
  kMXPPropertyFlag_FlatRadio = 0x80,       // per-radio code of the older flat radio settings
};

struct MXPPropertyInfo {
  MXPPropertyCode code;
  uint32_t type;  // MXPPropertyType
  uint32_t flags;
};

// Every row in table order (without the terminating row of code 0).
std::span<const MXPPropertyInfo> MXPPropertyTable();

// kMXPStatus_NoError and the row, or kMXPStatus_Absent (-5) for a code without one.
MXPStatus MXPPropertyInfo_Lookup(MXPPropertyCode code, MXPPropertyInfo* outRow);

// Whether saved configuration profiles keep the code (true for codes without a row).
bool MXPPropertyInfo_IsSavedInProfile(MXPPropertyCode code);

// Writes the four characters and a terminating zero.
void MXPPropertyCode_ToCString(MXPPropertyCode code, char outText[5]);
// Exactly four characters (else kMXPStatus_WrongSize); `length` -1 reads up to the zero.
MXPStatus MXPPropertyCode_FromCString(const char* text, ssize_t length, MXPPropertyCode* outCode);
