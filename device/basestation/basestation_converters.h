#pragma once
// Converters between the device form and the model form of two radio lists
// (legacy WDS peers, guest-network passwords), the coercion between value
// kinds, and the small tables of the device model: the setting that fixes
// each problem code and the modem country table. Plain functions over the
// values passed; the caller holds the model's lock when they are its values.
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <span>

// The radio's "legacywds" entries: "PeerMAC" 6 bytes to MAC text and back.
// -4 without a dictionary; no list, or an empty one, is left alone (0).
MXPStatus BSLegacyWDS_PeerMACsToText(wb::Dictionary* radio);
MXPStatus BSLegacyWDS_PeerMACsToData(wb::Dictionary* radio);
// The radio's "vaps" entries: "raCr" data to text and back; an entry without
// one is skipped, an empty one ends the walk (0).
MXPStatus BSVAPs_PasswordsToText(wb::Dictionary* radio);
MXPStatus BSVAPs_PasswordsToData(wb::Dictionary* radio);

// A value as another kind: text and data (UTF-8 bytes), Boolean to number
// (1, 0), number to Boolean (0, 1 only). -4 for any other pair or number; a
// value of the wanted kind is handed back retained.
MXPStatus CoerceCFValueToType(const void* ignored, const wb::Value* value, wb::ValueKind wanted,
                              wb::ValuePtr* outValue);

// The setting that fixes a problem; 0 when none does.
MXPPropertyCode ProblemCode_GetSettingCode(uint32_t problem);

// {country index, moCI for modem versions 1 and 4, moCI for other versions,
// moCC for versions 1 and 4, moCC for other versions}; -1 where the modem
// does not support the country. The last row is all -1.
struct ModemCountryRow {
  int8_t countryIndex;
  int8_t moCI14;
  int8_t moCIOther;
  int8_t moCC14;
  int8_t moCCOther;
};
std::span<const ModemCountryRow> ModemCountryTable();  // with the end row
