#pragma once
// Decoding of a base station's TXT record into the typed values of a browse
// record: four-character keys decoded by the protocol's property table, the
// "prob" list as "problemArray" and "hasMoreProblems", and "syVs" derived
// from "syDs" when the device gives no version of its own. Plain function;
// any thread.
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>

// A new dictionary; items that do not decode are skipped.
wb::Ref<wb::Dictionary> MXPBrowseRecord_CreateDecodedTXT(const uint8_t* txt, size_t length);
