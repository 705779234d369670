#include "device/properties/property_procedures.h"

#include "device/basestation/basestation_allowed_values.h"
#include "device/properties/property_validators.h"

namespace {

MXPStatus _PropertyValidate_AcceptsAll(BaseStation*, const char*, std::vector<BSPropertyProblem>*) {
  return kMXPStatus_NoError;
}

const PropertyValidatorEntry kValidators[] = {
    {kPropertyValidator_AcceptsAll, _PropertyValidate_AcceptsAll},
    // Names, passwords and services.
    {"Validate_syNm", Validate_syNm},
    {"Validate_syPW", Validate_syPW},
    {"Validate_syCt", Validate_syCt},
    {"Validate_syLo", Validate_syLo},
    {"Validate_bsNP", Validate_bsNP},
    {"Validate_auNN", Validate_auNN},
    {"Validate_auNP", Validate_auNP},
    {"Validate_fssp", Validate_fssp},
    {"Validate_wbHN", Validate_wbHN},
    {"Validate_wbAC", Validate_wbAC},
    {"Validate_bsWP", Validate_bsWP},
    {"Validate_bsWF", Validate_bsWF},
    {"Validate_bsSW", Validate_bsSW},
    {"Validate_bsWC", Validate_bsWC},
    {"Validate_slCl", Validate_slCl},
    {"Validate_slvl", Validate_slvl},
};

const PropertyAllowedValuesEntry kAllowedValues[] = {
    {"AllowedValues_raCh", AllowedValues_raCh},
    {"AllowedValues_raMu", AllowedValues_raMu},
};

}  // namespace

std::span<const PropertyValidatorEntry> PropertyInfo_ValidatorEntries() { return kValidators; }

std::span<const PropertyAllowedValuesEntry> PropertyInfo_AllowedValuesEntries() { return kAllowedValues; }
