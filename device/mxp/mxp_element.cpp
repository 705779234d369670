/*
 * Converts element headers between wire bytes and host fields, and steps through a received
 * element stream. The reader decodes a header, checks its declared size and then checks that the
 * whole value has arrived. Only after that does it fill the element and advance, so a failed call
 * leaves its offset unchanged.
 */
#include "device/mxp/mxp_element.h"

#include "host/byte_order.h"

void MXPPropertyElementHeader_Encode(const MXPPropertyElementHeader& header, uint8_t out[kMXPElementHeaderSize]) {
  ByteOrder_WriteBig32(out, header.code);
  ByteOrder_WriteBig32(out + 4, header.flags & ~kMXPElementFlag_Scrambled);
  ByteOrder_WriteBig32(out + 8, header.size);
}

void MXPPropertyElementHeader_Decode(const uint8_t in[kMXPElementHeaderSize], MXPPropertyElementHeader* out) {
  out->code = ByteOrder_ReadBig32(in);
  out->flags = ByteOrder_ReadBig32(in + 4);
  out->size = ByteOrder_ReadBig32(in + 8);
}

MXPStatus MXPPropertyElementHeader_CheckReceived(const MXPPropertyElementHeader& header) {
  // MXPPropertyElementReader::next relies on this: it reads a 4-byte status from such a value
  // without checking the length again.
  if ((header.code == 0 || (header.flags & kMXPElementFlag_Error)) && header.size != 4) {
    return kMXPStatus_WrongSize;
  }
  if (header.size > kMXPMaxElementSize) return kMXPStatus_TooLarge;
  return kMXPStatus_NoError;
}

void MXPPropertyElement_EncodeTerminator(MXPStatus status, uint8_t out[kMXPElementHeaderSize + 4]) {
  MXPPropertyElementHeader_Encode({0, 0, 4}, out);
  ByteOrder_WriteBig32(out + kMXPElementHeaderSize, static_cast<uint32_t>(status));
}

MXPStatus MXPPropertyElementReader::next(MXPPropertyElement* out) {
  if (m_finished) return kMXPStatus_AlreadyStopped;
  const size_t left = m_stream.size() - m_offset;
  if (left < kMXPElementHeaderSize) return kMXPStatus_Underrun;
  MXPPropertyElementHeader header;
  MXPPropertyElementHeader_Decode(m_stream.data() + m_offset, &header);
  MXPStatus status = MXPPropertyElementHeader_CheckReceived(header);
  if (status != kMXPStatus_NoError) return status;
  // `left` is at least 12 here, so the subtraction cannot wrap. With 20 bytes left, a value of up
  // to 8 passes.
  if (header.size > left - kMXPElementHeaderSize) return kMXPStatus_Underrun;
  out->code = header.code;
  out->flags = header.flags;
  out->value = m_stream.subspan(m_offset + kMXPElementHeaderSize, header.size);
  out->status = (header.code == 0 || (header.flags & kMXPElementFlag_Error))
                    ? static_cast<MXPStatus>(ByteOrder_ReadBig32(out->value.data()))
                    : kMXPStatus_NoError;
  m_offset += kMXPElementHeaderSize + header.size;
  if (header.code == 0) m_finished = true;
  return kMXPStatus_NoError;
}
