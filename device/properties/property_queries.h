#pragma once
// What the descriptor table and the problem-code tables say about one code,
// without a device: the descriptor row, the control kind and type, the
// required capability, limits and input format, and a problem's level and
// the setting that fixes it. The property map is built on first use; any
// thread may call.
#include "device/mxp/mxp_types.h"
#include "device/properties/property_info.h"
#include "host/status.h"

#include <cstdint>

// The row of a code; -5 when the map has none or `outRow` is missing.
MXPStatus PropertyInfo_Lookup(MXPPropertyCode code, const PropertyInfo** outRow);
// -4 for code 0 or a missing out; -5 for a code without a row.
MXPStatus PropertyInfo_GetUIType(MXPPropertyCode code, uint32_t* outUIType);
// -4 for a missing out; -5 for a code without a row; 0 and code 0 when the
// row requires no capability.
MXPStatus PropertyInfo_GetRequiredFeature(MXPPropertyCode code, MXPPropertyCode* outCapability);
uint32_t BSGetPropertyUIType(MXPPropertyCode code);     // 0 when unknown
uint32_t BSGetPropertyMaxLength(MXPPropertyCode code);  // 0 when unknown
// The kind of control the value needs, by its type (custom values by code);
// -5 for an unknown code or a custom one without a kind, -4 without an out.
MXPStatus BSGetPropertyUIKind(MXPPropertyCode code, int32_t* outKind);
// The input format kind, and the descriptor's maximum as the longest input;
// 0 for code 0, a missing out or an unknown code.
int32_t BSGetPropertyInputFormat(MXPPropertyCode code, uint32_t* outMaxLength);

bool BSIsKnownProblemCode(uint32_t problem);
uint8_t BSProblemCodeGetLevel(uint32_t problem);  // 0 for a code without a row
MXPPropertyCode BSProblemCodeGetSettingCode(uint32_t problem);
