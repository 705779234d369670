// Enciphered sends. The cipher writes the outgoing stream into chunks and
// each chunk goes to the socket while it is still in the cache, so that a
// large body (a firmware image) needs no enciphered copy of itself and few
// system calls. A stream of several chunks goes through a chunk relay: two
// threads take the chunks in turn, one enciphering while the other writes;
// the cipher runs over the stream in its order and the writes go out in that
// order, so the bytes on the wire are those of one thread doing both.
#include "device/mxp/mxp_client_internal.h"

#include "host/runtime/chunk_relay.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr size_t kSendChunkSize = 256 * 1024;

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
  std::vector<uint8_t>& chunk = client->sendChunk;
  if (chunk.size() < std::min(total, kSendChunkSize)) {
    try {
      chunk.resize(std::min(total, kSendChunkSize));
    } catch (const std::bad_alloc&) {
      return kMXPStatus_NoMemory;
    }
  }
  const size_t chunks = (total + kSendChunkSize - 1) / kSendChunkSize;
  // Collected writes are only copied: nothing to overlap the cipher with.
  // Without a second buffer the caller takes every chunk.
  std::unique_ptr<uint8_t[]> second;
  if (chunks > 1 && !(options & kMXPClientOption_BufferWrites)) {
    second.reset(new (std::nothrow) uint8_t[kSendChunkSize]);
  }
  uint8_t* const buffers[2] = {chunk.data(), second.get()};
  _SegmentReader reader(segments);
  return ChunkRelay_Run(
      chunks, kStageCount, second ? 2 : 1, "mxp send", [&](int lane, size_t index, size_t stage) {
        const size_t length = std::min(kSendChunkSize, total - index * kSendChunkSize);
        if (stage == kStage_Encipher) {
          return reader.encipher(&client->sendCipher, length, buffers[lane]);
        }
        return MXPClient_SendPlain(client, options, timeout, length, buffers[lane]);
      });
}
