#pragma once
// The property descriptor table: what the device model knows about every
// property it handles (type, control kind, limits, flags, input format,
// required capability, validator and allowed-values builder), and the map
// from code to row. The table is constant; the map is built once, on first
// use by any thread, and read without a lock afterwards. Rows are referred to
// by pointer and live for the whole process.
#include "device/mxp/mxp_types.h"
#include "device/properties/property_problem.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class BaseStation;  // the device model

enum : uint32_t {
  ePropertyInfoFlag_ReadOnly = 0x001,  // never written to the device
  ePropertyInfoFlag_Derived = 0x100,   // reads and writes go through the device model's accessors
};

// Validates one instance of a property (its key path) and appends problems.
using PropertyValidateProc = MXPStatus (*)(BaseStation* model, const char* keyPath,
                                           std::vector<BSPropertyProblem>* problems);
// Creates the array of permitted values in display order.
using PropertyAllowedValuesProc = MXPStatus (*)(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                                                bool includeAll);

// The name of the validator that accepts everything and reports nothing.
inline constexpr const char* kPropertyValidator_AcceptsAll = "AcceptsAll";

struct PropertyInfo {
  MXPPropertyCode code;
  MXPPropertyCode deviceCode;  // == code for device rows, 0 for derived rows
  uint32_t valueType;          // MXPPropertyType
  uint32_t uiType;             // BSUIType, 0 to 13
  uint32_t minimum;
  uint32_t maximum;            // number limit, or the longest text in bytes
  uint32_t flags;              // ePropertyInfoFlag_*
  uint32_t inputFormat;        // input-format class, 0 or 2 to 15
  MXPPropertyCode requiredFeature;
  const char* validatorName;      // nullptr when the row has no validator
  const char* allowedValuesName;  // nullptr when the row has no builder

  // The device's tools test the read-only flag as the low byte and the derived flag as the second byte.
  bool isReadOnly() const { return (flags & 0xFF) != 0; }
  bool isDerived() const { return (flags & 0xFF00) != 0; }
};

// Every row in table order; the last is "bsCP".
std::span<const PropertyInfo> PropertyInfoTable();
// The codes validation and normalisation walk, in their order.
std::span<const MXPPropertyCode> PropertyInfo_DefaultPropertyCodes();

// The map from code to row, in ascending code order.
class PropertyInfoMap {
 public:
  const PropertyInfo* find(MXPPropertyCode code) const;
  size_t size() const { return m_rows.size(); }
  std::span<const PropertyInfo* const> rows() const { return m_rows; }  // ascending code order

 private:
  friend const PropertyInfoMap& PropertyInfoMap_Get();
  std::vector<const PropertyInfo*> m_rows;
};

// Builds the map on the first call (exactly once, whatever the threads) and returns it.
const PropertyInfoMap& PropertyInfoMap_Get();
bool PropertyInfoMap_IsBuilt();

// The row's validator and builder, resolved from their names; nullptr when
// the row has none or its procedure is not in the program.
PropertyValidateProc PropertyInfo_GetValidator(const PropertyInfo* row);
PropertyAllowedValuesProc PropertyInfo_GetAllowedValuesBuilder(const PropertyInfo* row);

// The property code of a key path: its last dotted component, or the whole
// path without dots, when that is exactly four characters; else 0.
MXPPropertyCode PropertyInfo_CodeFromPath(const char* keyPath);

// Runs the builder of the key path's row. kMXPStatus_MissingOrWrongType
// without an out pointer; kMXPStatus_NoError and no array for a code without
// a row or a row without a builder.
MXPStatus PropertyInfo_CopyAllowedValues(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                                         bool includeAll);

// The value type and control kind under which the device model treats a key
// path, falling back to the protocol's property table and then to the custom
// type. kMXPStatus_NotInitialized before the map is built.
MXPStatus PropertyInfo_GetTypeInfo(const char* keyPath, uint32_t* outType, uint32_t* outUIType);
