#pragma once
// A validation problem: the property code and the four-character problem
// code that validation or the device reports for it.
#include "device/mxp/mxp_types.h"

#include <cstdint>

struct BSPropertyProblem {
  MXPPropertyCode property;
  uint32_t problem;

  bool operator==(const BSPropertyProblem&) const = default;
};
