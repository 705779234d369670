#include "device/properties/property_procedures.h"

#include "device/basestation/basestation_allowed_values.h"

namespace {

MXPStatus _PropertyValidate_AcceptsAll(BaseStation*, const char*, std::vector<BSPropertyProblem>*) {
  return kMXPStatus_NoError;
}

const PropertyValidatorEntry kValidators[] = {
    {kPropertyValidator_AcceptsAll, _PropertyValidate_AcceptsAll},
};

const PropertyAllowedValuesEntry kAllowedValues[] = {
    {"AllowedValues_raCh", AllowedValues_raCh},
    {"AllowedValues_raMu", AllowedValues_raMu},
};

}  // namespace

std::span<const PropertyValidatorEntry> PropertyInfo_ValidatorEntries() { return kValidators; }

std::span<const PropertyAllowedValuesEntry> PropertyInfo_AllowedValuesEntries() { return kAllowedValues; }
