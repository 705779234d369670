#pragma once
// Interim: the conformance of one setting of the device model to its allowed
// values. Leaves the value as it is and answers 0. Replaced by
// BaseStation::ConformPathToAllowedValues, the device model's conformance
// of a path to its allowed values, once the model has it.
#include "device/basestation/basestation.h"

MXPStatus BSConformPathToAllowedValues_interim(BaseStation* model, const char* path);
