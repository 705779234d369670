// Enciphered sends. The cipher writes the outgoing stream into pieces and
// each piece goes to the socket while it is still in the cache, so that a
// large body (a firmware image) needs no enciphered copy of itself and few
// system calls. A stream of several pieces goes through a piece relay: two
// threads take the pieces in turn, one enciphering while the other writes;
// the cipher runs over the stream in its order and the writes go out in that
// order, so the bytes on the wire are those of one thread doing both.
#include "device/mxp/mxp_client_internal.h"

#include "host/runtime/piece_relay.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr size_t kSendPieceSize = 256 * 1024;

enum : size_t { kStage_Encipher, kStage_Write, kStageCount };

// Reads the segments as one stream, enciphering as it goes.
class _SegmentReader {
 public:
  explicit _SegmentReader(const MXPSendSegment* segments) : m_segment(segments) {}

  // Enciphers the next `length` bytes of the stream into `out`.
  MXPStatus encipher(AESCTRContext* cipher, size_t length, uint8_t* out) {
    while (length > 0) {
      while (m_offset == m_segment->length) {
        ++m_segment;
        m_offset = 0;
      }
      const size_t n = std::min(length, m_segment->length - m_offset);
      MXPStatus status = AESCTRContext_Crypt(cipher, m_segment->bytes + m_offset, n, out);
      if (status != kMXPStatus_NoError) return status;
      m_offset += n;
      out += n;
      length -= n;
    }
    return kMXPStatus_NoError;
  }

 private:
  const MXPSendSegment* m_segment;
  size_t m_offset = 0;
};

}  // namespace

MXPStatus MXPClient_SendEnciphered(MXPClientRef client, MXPClientOptions options,
                                   MXPDuration timeout, const MXPSendSegment* segments,
                                   size_t count) {
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += segments[i].length;
  if (total == 0) return kMXPStatus_NoError;
  std::vector<uint8_t>& piece = client->sendPiece;
  if (piece.size() < std::min(total, kSendPieceSize)) {
    try {
      piece.resize(std::min(total, kSendPieceSize));
    } catch (const std::bad_alloc&) {
      return kMXPStatus_NoMemory;
    }
  }
  const size_t pieces = (total + kSendPieceSize - 1) / kSendPieceSize;
  // Collected writes are only copied: nothing to overlap the cipher with.
  // Without a second buffer the caller takes every piece.
  std::unique_ptr<uint8_t[]> second;
  if (pieces > 1 && !(options & kMXPClientOption_BufferWrites)) {
    second.reset(new (std::nothrow) uint8_t[kSendPieceSize]);
  }
  uint8_t* const buffers[2] = {piece.data(), second.get()};
  _SegmentReader reader(segments);
  return PieceRelay_Run(
      pieces, kStageCount, second ? 2 : 1, "mxp send", [&](int lane, size_t index, size_t stage) {
        const size_t length = std::min(kSendPieceSize, total - index * kSendPieceSize);
        if (stage == kStage_Encipher) {
          return reader.encipher(&client->sendCipher, length, buffers[lane]);
        }
        return MXPClient_SendPlain(client, options, timeout, length, buffers[lane]);
      });
}
