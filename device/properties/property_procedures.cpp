#include "device/properties/property_procedures.h"

namespace {

MXPStatus _PropertyValidate_AcceptsAll(BaseStation*, const char*, std::vector<BSPropertyProblem>*) {
  return kMXPStatus_NoError;
}

const PropertyValidatorEntry kValidators[] = {
    {kPropertyValidator_AcceptsAll, _PropertyValidate_AcceptsAll},
};

// No builder is in the program yet; a lookup by name then finds none.
const PropertyAllowedValuesEntry kAllowedValues[] = {
    {"", nullptr},
};

}  // namespace

std::span<const PropertyValidatorEntry> PropertyInfo_ValidatorEntries() { return kValidators; }

std::span<const PropertyAllowedValuesEntry> PropertyInfo_AllowedValuesEntries() { return kAllowedValues; }
