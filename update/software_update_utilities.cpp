#include "update/software_update_utilities.h"

#include "core/log/log.h"
#include "core/text/number_text.h"

#include <cstring>

WB_LOG_CATEGORY_DEFINE(software_update, "software_update", kLogLevelOff, 0);

namespace {

bool _ParseVersion(const char* text, NumVersion* outVersion) {
  if (!text) return false;
  const MXPStatus status = NumVersion_FromString(text, strlen(text), outVersion);
  if (status != kMXPStatus_NoError) {
    WB_LOG(software_update, kLogLevelInfo, "### version text does not parse: %d\n", status);
    return false;
  }
  return true;
}

}  // namespace

int32_t SoftwareUpdateUtilities_CompareVersions(const char* a, const char* b) {
  NumVersion versionA = 0, versionB = 0;
  if (!_ParseVersion(a, &versionA) || !_ParseVersion(b, &versionB)) return 0;
  const uint32_t upperA = versionA & 0xFFFFFF00u, upperB = versionB & 0xFFFFFF00u;
  if (upperA != upperB) return upperA < upperB ? -1 : 1;
  const uint32_t buildA = (versionA - 1) & 0xFFu, buildB = (versionB - 1) & 0xFFu;
  if (buildA != buildB) return buildA < buildB ? -1 : 1;
  return 0;
}

const char* SoftwareUpdateUtilities_ProgramVersion() { return WB_PROGRAM_VERSION; }
