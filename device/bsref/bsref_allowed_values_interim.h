#pragma once
// Interim: the allowed values of a setting of a handle, straight from the
// setting's builder in the property table. Replaced by
// BSSettings_CopyAllowedValuesForKey of the handle's capability and
// allowed-values functions once they are built.
#include "device/bsref/bsref.h"

// 0 with the values, or with no array when the setting has no builder;
// kMXPStatus_BadArgument for a missing handle, key or out.
MXPStatus BSSettings_CopyAllowedValuesForKey_interim(BSRef ref, const char* key,
                                                     wb::Ref<wb::Array>* outValues);
