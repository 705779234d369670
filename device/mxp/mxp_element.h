#pragma once
// Property elements: the 12-byte header (code, flags, size) and the value
// bytes that carry one property on the wire, and a reader over a received
// element stream. Sizes come from the device, so the reader checks each one
// against the bytes received and a cap before anything is taken or allocated.
#include "device/mxp/mxp_types.h"
#include "host/status.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kMXPElementHeaderSize = 12;
// The largest value one element may carry; device settings are far smaller.
inline constexpr uint32_t kMXPMaxElementSize = 4u << 20;

enum : uint32_t {
  kMXPElementFlag_Error = 0x1,      // the value is a 4-byte status for the code
  kMXPElementFlag_Scrambled = 0x2,  // the value bytes are scrambled like the password field
};

struct MXPPropertyElementHeader {
  MXPPropertyCode code;
  uint32_t flags;
  uint32_t size;
};

// Big-endian wire form; the scrambled bit is always cleared on what we send.
void MXPPropertyElementHeader_Encode(const MXPPropertyElementHeader& header, uint8_t out[kMXPElementHeaderSize]);
void MXPPropertyElementHeader_Decode(const uint8_t in[kMXPElementHeaderSize], MXPPropertyElementHeader* out);

// Checks a received element header before its value is read: an end or error
// element must be 4 bytes (else kMXPStatus_WrongSize); no value may exceed
// kMXPMaxElementSize (kMXPStatus_TooLarge).
MXPStatus MXPPropertyElementHeader_CheckReceived(const MXPPropertyElementHeader& header);

// The end element the program sends after a list: code 0, flags 0, size 4, the status.
void MXPPropertyElement_EncodeTerminator(MXPStatus status, uint8_t out[kMXPElementHeaderSize + 4]);

// One element of a received stream. `value` points into the stream's bytes.
struct MXPPropertyElement {
  MXPPropertyCode code;
  uint32_t flags;
  std::span<const uint8_t> value;
  MXPStatus status;  // for error and end elements: the 4-byte status they carry
  bool isEnd() const { return code == 0; }
  bool isError() const { return (flags & kMXPElementFlag_Error) != 0; }
};

// Walks a received element stream held in memory.
class MXPPropertyElementReader {
 public:
  explicit MXPPropertyElementReader(std::span<const uint8_t> stream) : m_stream(stream) {}

  // The next element: kMXPStatus_NoError and the element (the end element
  // included; nothing follows it), kMXPStatus_Underrun when the stream stops
  // early, or the status of MXPPropertyElementHeader_CheckReceived.
  MXPStatus next(MXPPropertyElement* out);
  bool finished() const { return m_finished; }
  size_t offset() const { return m_offset; }

 private:
  std::span<const uint8_t> m_stream;
  size_t m_offset = 0;
  bool m_finished = false;
};
