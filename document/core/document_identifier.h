#pragma once
// How the settings document names the device it edits: one identifier per
// device, from its browse record or the address it was opened by. Pure
// functions; any thread.
#include "host/values/value.h"

#include <cstdint>
#include <string>

// The record's "deviceID" when it is not empty; else the address when one is
// given; else the record's "deviceID" as it stands (empty when it has none).
std::string WBDocument_IdentifierFromBaseStation(const wb::Dictionary* record, const char* address);

// Whether the product has a row in the built-in product table.
bool WBDocument_KnownMXPVantoProductID(uint32_t productID);
