/*
 * Picks a device's identifier from its record or address, and tells whether a product number is
 * known.
 */
#include "document/core/document_identifier.h"

#include "device/mxp/mxp_product_table.h"

std::string WBDocument_IdentifierFromBaseStation(const wb::Dictionary* record, const char* address) {
  const wb::Value* value = record != nullptr ? record->get("deviceID") : nullptr;
  const wb::String* deviceID = value != nullptr ? value->asString() : nullptr;
  if (deviceID != nullptr && !deviceID->str().empty()) return deviceID->str();
  if (address != nullptr) return address;
  // Reached only without an address, when the deviceID is empty or missing.
  return deviceID != nullptr ? deviceID->str() : std::string();
}

bool WBDocument_KnownMXPVantoProductID(uint32_t productID) { return MXPProduct_IsKnownProductID(productID); }
