/*
 * Walks a byte range of ID, length and body elements and hands out pointers into it. Two finders
 * share the same stepping: one matches the element ID, the other the four bytes that open a vendor
 * body. The device-info and setup getters call the vendor finder, then check the size of the body
 * before they read its fields. Output pointers are optional, and body and length are written only
 * on success.
 */
#include "core/wifi/wifi_ie.h"

#include "core/wifi/vendor_ie_ids.h"

namespace {

constexpr size_t kElementHeader = 2;
constexpr size_t kVendorHeader = 4;       // OUI and type
constexpr size_t kDeviceInfoMinimum = 3;  // product ID and flags
constexpr size_t kSetupMinimum = 10;

// Gives 0 for a position at or past the end, where the subtraction would wrap to a huge size.
size_t _Remaining(const uint8_t* position, const uint8_t* end) {
  return position < end ? static_cast<size_t>(end - position) : 0;
}

}  // namespace

MXPStatus WiFiIE_FindElement(const uint8_t* start, const uint8_t* end, uint8_t id,
                             const uint8_t** outBody, size_t* outLength, const uint8_t** outNext) {
  const uint8_t* position = start;
  for (;;) {
    // A null start counts as no data, so the walk ends with not found before a byte is read.
    const size_t remaining = start ? _Remaining(position, end) : 0;
    MXPStatus status = kMXPStatus_NoError;
    // The header test must come first: it makes position[1] readable and keeps the subtraction
    // below from wrapping. With 4 bytes left and a length byte of 5, 2 < 5 gives an underrun.
    if (remaining < kElementHeader) {
      status = kMXPStatus_NotFound;
    } else if (remaining - kElementHeader < position[1]) {
      status = kMXPStatus_Underrun;
    }
    if (status != kMXPStatus_NoError) {
      if (outNext) *outNext = position;
      return status;
    }
    const size_t length = position[1];
    const uint8_t* body = position + kElementHeader;
    if (position[0] == id) {
      if (outBody) *outBody = body;
      if (outLength) *outLength = length;
      // Passing this back as the start resumes the search behind the match.
      if (outNext) *outNext = body + length;
      return kMXPStatus_NoError;
    }
    // Moves at least two bytes even for an empty body, so the loop ends.
    position = body + length;
  }
}

MXPStatus WiFiIE_FindElementByID(const uint8_t* start, const uint8_t* end, uint8_t id,
                                 const uint8_t** outBody, size_t* outLength) {
  return WiFiIE_FindElement(start, end, id, outBody, outLength, nullptr);
}

MXPStatus WiFiIE_FindVendorElement(const uint8_t* start, const uint8_t* end, uint32_t vendorID,
                                   const uint8_t** outBody, size_t* outLength,
                                   const uint8_t** outNext) {
  const uint8_t* position = start;
  for (;;) {
    const size_t remaining = start ? _Remaining(position, end) : 0;
    if (remaining < kElementHeader) {
      if (outNext) *outNext = position;
      return kMXPStatus_NotFound;
    }
    // Same bounds rule as WiFiIE_FindElement, but an overlong element is reported as a wrong size
    // here, not as an underrun.
    const size_t length = position[1];
    const uint8_t* body = position + kElementHeader;
    // Any element that claims more than the data holds ends the walk.
    if (remaining - kElementHeader < length) {
      if (outNext) *outNext = position;
      return kMXPStatus_WrongSize;
    }
    // The length test guards the four reads below.
    if (position[0] == kIEElementID_Vendor && length >= kVendorHeader) {
      // Bytes 0A E1 B0 01 give 0x0AE1B001. The casts come before the shifts because a first byte
      // of 0x80 or more would not fit a signed int.
      const uint32_t found =
          uint32_t(body[0]) << 24 | uint32_t(body[1]) << 16 | uint32_t(body[2]) << 8 | body[3];
      if (found == vendorID) {
        if (outBody) *outBody = body + kVendorHeader;
        // May be 0, when the body holds nothing but OUI and type.
        if (outLength) *outLength = length - kVendorHeader;
        if (outNext) *outNext = body + length;
        return kMXPStatus_NoError;
      }
    }
    position = body + length;
  }
}

MXPStatus WiFiIE_GetVendorDeviceInfo(const uint8_t* start, const uint8_t* end,
                                     uint8_t* outProductID, uint16_t* outFlags) {
  const uint8_t* body = nullptr;
  size_t length = 0;
  MXPStatus status =
      WiFiIE_FindVendorElement(start, end, kVendorIE_DeviceInfo, &body, &length, nullptr);
  if (status != kMXPStatus_NoError) return status;
  // Only the first matching element is judged; a short one fails the call even if a longer one
  // follows.
  if (length < kDeviceInfoMinimum) return kMXPStatus_WrongSize;
  if (outProductID) *outProductID = body[0];
  if (outFlags) *outFlags = static_cast<uint16_t>(body[1] << 8 | body[2]);
  return kMXPStatus_NoError;
}

MXPStatus WiFiIE_GetVendorSetupElement(const uint8_t* start, const uint8_t* end,
                                       const uint8_t** outArea, size_t* outLength) {
  const uint8_t* body = nullptr;
  size_t length = 0;
  MXPStatus status = WiFiIE_FindVendorElement(start, end, kVendorIE_Setup, &body, &length, nullptr);
  if (status != kMXPStatus_NoError) return status;
  // Guards the reads of bytes 0 and 1, and decides first: a short body reports its size whatever
  // its type and version are.
  if (length < kSetupMinimum) return kMXPStatus_WrongSize;
  if (body[0] != 0) return kMXPStatus_WrongKind;
  if (body[1] != 1) return kMXPStatus_UnsupportedVersion;
  // Skips the type and version bytes, which leaves at least 8 bytes of area.
  if (outArea) *outArea = body + 2;
  if (outLength) *outLength = length - 2;
  return kMXPStatus_NoError;
}
