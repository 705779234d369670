#pragma once
// The built-in product table (base-station models by the product ID a device
// reports in "syWV") and the table of problem codes a device reports.
// Products without a row are looked up in their cached identity information.
// Read-only tables; any thread may call.
#include "device/mxp/mxp_types.h"

#include <cstdint>
#include <vector>

// The row's display name; "Base Station" for an ID without a row.
const char* MXPProduct_GetName(uint32_t productID);
// The row's further texts (null for every known ID); "<unknown>" for an ID without a row.
const char* MXPProduct_GetModelDescription(uint32_t productID);
const char* MXPProduct_GetModelTag(uint32_t productID);
// 0 for ID 0; the row's value; else the cached identity information's
// "productEntry" value ("ethernetPortCount", "productFamily"), 0 without it.
uint8_t MXPProduct_GetEthernetPortCount(uint32_t productID);
uint32_t MXPProduct_GetProductFamily(uint32_t productID);
bool MXPProduct_IsKnownProductID(uint32_t productID);  // never for 0
// The product IDs of the built-in table, in table order.
std::vector<uint32_t> MXPProduct_CopyTableProductIDs();

// False for a code without a row.
bool MXPProblemCode_IsIgnorable(MXPPropertyCode code);
bool MXPProblemCode_IsKnown(MXPPropertyCode code);
// The problem codes of the built-in table, in table order.
std::vector<MXPPropertyCode> MXPProblemCode_CopyTableCodes();
