#pragma once
// Property codes as the four-character texts that settings keys and files
// use, and back. Pure functions; any thread may call.
#include "device/mxp/mxp_types.h"
#include "host/values/value.h"

// The code of a text of exactly four bytes (most significant first); 0 for
// no text or any other length.
MXPPropertyCode BSGetPropertyCodeFromString(const char* text);
// The code's four characters; null for code 0.
wb::Ref<wb::String> BSCreateStringFromPropertyCode(MXPPropertyCode code);
