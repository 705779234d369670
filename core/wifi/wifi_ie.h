#pragma once
// Walkers over 802.11 information elements (one byte ID, one byte body
// length, the body) and over the vendor elements of our make. Every walk
// stays inside [start, end) and inside each element's own length: a body
// that runs past the end is reported, never read. Plain functions without
// shared state; any thread may call. Bodies point into the caller's bytes.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

// The body and body length of the first element with `id`, and the position
// after it. -6727 when fewer than 2 bytes remain before a match; -6750 when
// an element's body runs past the end. On both failures `outNext` (optional)
// receives the element where the walk stopped.
MXPStatus WiFiIE_FindElement(const uint8_t* start, const uint8_t* end, uint8_t id,
                             const uint8_t** outBody, size_t* outLength, const uint8_t** outNext);
// The same without the next position.
MXPStatus WiFiIE_FindElementByID(const uint8_t* start, const uint8_t* end, uint8_t id,
                                 const uint8_t** outBody, size_t* outLength);
// The body after OUI and type (length minus 4) of the first vendor element
// whose OUI and type (one big-endian word, OUI << 8 | type) match, and the
// position after it. -6727 when fewer than 2 bytes are there to start with
// or are left after an element; -6743 when an element's end falls outside
// the data. Vendor elements with a body under 4 bytes are skipped.
MXPStatus WiFiIE_FindVendorElement(const uint8_t* start, const uint8_t* end, uint32_t vendorID,
                                   const uint8_t** outBody, size_t* outLength,
                                   const uint8_t** outNext);
// The device-info element's product ID byte and 16-bit flags. -6743 when
// its body is under 3 bytes; the finder's status when it is absent.
MXPStatus WiFiIE_GetVendorDeviceInfo(const uint8_t* start, const uint8_t* end,
                                     uint8_t* outProductID, uint16_t* outFlags);
// The setup element's sub-element area (its body from byte 2) and length.
// -6743 for a body under 10 bytes; -6756 when the type byte is not 0; -6715
// when the version byte is not 1; the finder's status when it is absent.
MXPStatus WiFiIE_GetVendorSetupElement(const uint8_t* start, const uint8_t* end,
                                       const uint8_t** outArea, size_t* outLength);
