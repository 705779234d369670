// Interim: the two code predicates of the configuration export file, as far
// as the change log needs them. The export and import of configuration
// files brings its own definitions of BaseStation::IsSecureProperty and
// BaseStation::IsExportable, which replace this file.
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"

#include <algorithm>
#include <array>

namespace {

// The settings that hold passwords, keys or shared secrets.
constexpr std::array<MXPPropertyCode, 21> kSecureCodes = {
    MXPCode("auNP"), MXPCode("dDsk"), MXPCode("fssp"), MXPCode("nMbr"), MXPCode("moPW"), MXPCode("pdPW"),
    MXPCode("pePW"), MXPCode("raCr"), MXPCode("raS2"), MXPCode("raSe"), MXPCode("raWE"), MXPCode("snCS"),
    MXPCode("snRL"), MXPCode("snRW"), MXPCode("snWL"), MXPCode("snWW"), MXPCode("syPR"), MXPCode("syPW"),
    MXPCode("usrd"), MXPCode("wbHP"), MXPCode("wbRP")};

// Status and identity values that are never written to a file.
constexpr std::array<MXPPropertyCode, 7> kNotExported = {MXPCode("IDNm"), MXPCode("daSt"), MXPCode("deSt"),
                                                         MXPCode("dmSt"), MXPCode("raSR"), MXPCode("syAR"),
                                                         MXPCode("stat")};

}  // namespace

bool BaseStation::IsSecureProperty(MXPPropertyCode code) {
  return std::find(kSecureCodes.begin(), kSecureCodes.end(), code) != kSecureCodes.end();
}

bool BaseStation::IsExportable(MXPPropertyCode code) {
  return std::find(kNotExported.begin(), kNotExported.end(), code) == kNotExported.end();
}
