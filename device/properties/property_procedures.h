#pragma once
// The validators and allowed-values builders the program provides, by the
// names the descriptor table gives them. Each module that implements one
// adds its entry to the tables in property_procedures.cpp.
#include "device/properties/property_info.h"

#include <span>

struct PropertyValidatorEntry {
  const char* name;
  PropertyValidateProc proc;
};

struct PropertyAllowedValuesEntry {
  const char* name;
  PropertyAllowedValuesProc proc;
};

std::span<const PropertyValidatorEntry> PropertyInfo_ValidatorEntries();
std::span<const PropertyAllowedValuesEntry> PropertyInfo_AllowedValuesEntries();
