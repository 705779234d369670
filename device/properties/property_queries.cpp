/*
 * Answers single questions about a property code from its descriptor row. The row queries go
 * through PropertyInfo_Lookup, which builds the map on first use, so callers need no setup call.
 * Functions that return a status write their result only on success, except that the lookup itself
 * stores a null row on a miss. Those that return a plain value give 0 for an unknown code.
 */
#include "device/properties/property_queries.h"

#include "device/basestation/basestation_converters.h"
#include "device/mxp/mxp_product_table.h"

MXPStatus PropertyInfo_Lookup(MXPPropertyCode code, const PropertyInfo** outRow) {
  if (!outRow) return kMXPStatus_Absent;
  *outRow = PropertyInfoMap_Get().find(code);
  return *outRow ? kMXPStatus_NoError : kMXPStatus_Absent;
}

// Code 0 counts as a bad argument here, while a nonzero code without a row gives
// kMXPStatus_Absent.
MXPStatus PropertyInfo_GetUIType(MXPPropertyCode code, uint32_t* outUIType) {
  if (code == 0 || !outUIType) return kMXPStatus_MissingOrWrongType;
  const PropertyInfo* row = nullptr;
  MXPStatus status = PropertyInfo_Lookup(code, &row);
  if (status == kMXPStatus_NoError) *outUIType = row->uiType;
  return status;
}

// A row that needs no feature succeeds with 0, so callers must look at the value as well as the
// status.
MXPStatus PropertyInfo_GetRequiredFeature(MXPPropertyCode code, MXPPropertyCode* outCapability) {
  if (!outCapability) return kMXPStatus_MissingOrWrongType;
  const PropertyInfo* row = nullptr;
  MXPStatus status = PropertyInfo_Lookup(code, &row);
  if (status == kMXPStatus_NoError) *outCapability = row->requiredFeature;
  return status;
}

// Control kind 0 is also a valid row value, so 0 does not prove that the code is unknown.
uint32_t BSGetPropertyUIType(MXPPropertyCode code) {
  uint32_t uiType = 0;
  return PropertyInfo_GetUIType(code, &uiType) == kMXPStatus_NoError ? uiType : 0;
}

// For number rows this is the largest value, not a length.
uint32_t BSGetPropertyMaxLength(MXPPropertyCode code) {
  const PropertyInfo* row = nullptr;
  return PropertyInfo_Lookup(code, &row) == kMXPStatus_NoError ? row->maximum : 0;
}

MXPStatus BSGetPropertyUIKind(MXPPropertyCode code, int32_t* outKind) {
  if (!outKind) return kMXPStatus_MissingOrWrongType;
  const PropertyInfo* row = nullptr;
  MXPStatus status = PropertyInfo_Lookup(code, &row);
  if (status != kMXPStatus_NoError) return status;
  // Stays -1 when the value type has no case, or a custom code has none below; the result is then
  // kMXPStatus_Absent although the row exists.
  int32_t kind = -1;
  switch (row->valueType) {
    case kMXPPropertyType_UTF8: kind = 6; break;
    case kMXPPropertyType_UInt8:
    case kMXPPropertyType_Boolean: kind = 1; break;
    case kMXPPropertyType_UInt16: kind = 2; break;
    case kMXPPropertyType_UInt32: kind = 3; break;
    case kMXPPropertyType_IPv4: kind = 4; break;
    case kMXPPropertyType_HardwareAddress: kind = 7; break;
    case kMXPPropertyType_CodeList: kind = 5; break;
    case kMXPPropertyType_IPv6: kind = 8; break;
    case kMXPPropertyType_PropertyList: kind = 9; break;
    case kMXPPropertyType_Custom:
      // The custom type says nothing about the content, so the code decides: bsGD gives 12.
      switch (code) {
        case MXPCode("bsGC"):
        case MXPCode("bsGE"): kind = 11; break;
        case MXPCode("bsGD"):
        case MXPCode("bsGN"):
        case MXPCode("bsGP"): kind = 12; break;
        case MXPCode("bsGS"): kind = 13; break;
        case MXPCode("bsPS"):
        case MXPCode("bsSS"): kind = 10; break;
        case MXPCode("pmTa"): kind = 14; break;
        case MXPCode("mxTa"): kind = 15; break;
        case MXPCode("wdLs"): kind = 16; break;
        case MXPCode("prnR"): kind = 17; break;
        case MXPCode("evtL"): kind = 18; break;
        default: break;
      }
      break;
    default: break;
  }
  if (kind < 0) return kMXPStatus_Absent;
  *outKind = kind;
  return kMXPStatus_NoError;
}

int32_t BSGetPropertyInputFormat(MXPPropertyCode code, uint32_t* outMaxLength) {
  // Indexed by class minus 2: class 6 reads entry 4 and gives 10. Classes 11 and 14 give 0, the
  // same as no format.
  static constexpr int32_t kFormatByClass[] = {1, 2, 3, 4, 10, 5, 8, 6, 9, 0, 11, 12, 0, 1};  // classes 2 to 15
  const PropertyInfo* row = nullptr;
  if (code == 0 || !outMaxLength || PropertyInfo_Lookup(code, &row) != kMXPStatus_NoError) return 0;
  *outMaxLength = row->maximum;
  // Control kind 2 overrides the input-format class.
  if (row->uiType == 2) return 3;
  // The range check must come before the subtraction, since class 0 minus 2 would wrap to a huge
  // index.
  if (row->inputFormat >= 2 && row->inputFormat <= 15) return kFormatByClass[row->inputFormat - 2];
  return 0;
}

bool BSIsKnownProblemCode(uint32_t problem) { return MXPProblemCode_IsKnown(problem); }

uint8_t BSProblemCodeGetLevel(uint32_t problem) { return MXPProblemCode_IsIgnorable(problem) ? 1 : 0; }

MXPPropertyCode BSProblemCodeGetSettingCode(uint32_t problem) { return ProblemCode_GetSettingCode(problem); }
