/*
 * Answers questions about radio settings from its arguments alone. The per-radio codes and the key
 * paths come from BaseStation, so they agree with the model, while the band tests and the wireless
 * mode number are worked out here.
 */
#include "device/bsref/bs_radios.h"

#include "core/values/cf_typed_value.h"
#include "device/basestation/basestation.h"

#include <cstring>
#include <string>

bool BSIsRadioPropertyCode(MXPPropertyCode code) { return BaseStation::IsRadioSettingCode(code); }

char* BSBuildRadioKeyPrefix(char* buffer, size_t size, int radioIndex) {
  // "WiFi.radios.[*]." is 16 characters and a NUL. Index 10 makes it 17 characters, which the
  // check against the real length below catches.
  if (!buffer || size < 17) return buffer;
  const std::string prefix = BaseStation::RadioPathForIndex(radioIndex);
  if (prefix.size() >= size) return buffer;
  std::memset(buffer, 0, size);
  std::memcpy(buffer, prefix.data(), prefix.size());
  return buffer;
}

char* BSBuildRadioKeyPath(char* buffer, size_t size, int radioIndex, MXPPropertyCode code) {
  return BaseStation::BuildRadioKeyPath(buffer, size, radioIndex, code);
}

bool BSPhyModeIncludes5GHz(uint32_t value) {
  return value > 0xFFFF || value == 4 || value == 5 || value == 8 || value == 10;
}

bool BSPhyModeIncludes24GHz(uint32_t value) {
  // For 0x50003 the low half is 3, so 2.4 GHz is included.
  if (value >= 0x10000) return (value & 0xFFFF) != 0;
  return value == 1 || value == 2 || value == 3 || value == 6 || value == 7;
}

MXPStatus BSGetWirelessModeFromSettings(const wb::Dictionary* settings, int32_t* outMode) {
  if (!settings || !outMode) return kMXPStatus_BadArgument;
  int32_t security = 0;
  bool enterprise = false;
  bool transition = false;
  MXPStatus status = CFDictionaryGetTypedValue(settings, &security, "raWM:int");
  if (status == kMXPStatus_NoError) status = CFDictionaryGetTypedValue(settings, &enterprise, "raEA:bool");
  if (status != kMXPStatus_NoError) return status;
  if (CFDictionaryGetTypedValue(settings, &transition, "rTSN:bool") != kMXPStatus_NoError) transition = false;
  switch (security) {
    case 0: *outMode = 1; break;
    case 1: *outMode = 2; break;
    case 2: *outMode = 3; break;
    // "rTSN" is tested before "raEA": security 3 with both set gives 8, not 11.
    case 3: *outMode = transition ? 8 : enterprise ? 11 : 6; break;
    case 4: *outMode = transition ? 8 : enterprise ? 10 : 5; break;
    case 5: *outMode = enterprise ? 12 : 7; break;
    default: *outMode = 0; break;
  }
  return kMXPStatus_NoError;
}
