#pragma once
// The CFB0 wire constants, shared by the encoder, the decoder and their tests.
#include "core/log/log.h"

#include <cstddef>
#include <cstdint>

WB_LOG_CATEGORY_EXTERN(cfl_binary);

namespace cfl_binary {

enum : uint8_t {
  kTag_End = 0x00,
  kTag_False = 0x08,
  kTag_True = 0x09,
  kTag_Integer = 0x10,  // low four bits: log2 of the size in bytes
  kTag_Date = 0x30,
  kTag_Data = 0x40,     // low four bits: the length, up to 14
  kTag_LongData = 0x4F, // an integer object with the length follows
  kTag_String = 0x70,
  kTag_Array = 0xA0,
  kTag_Dictionary = 0xD0,
};

inline constexpr uint8_t kMagic[4] = {'C', 'F', 'B', '0'};
inline constexpr uint8_t kTrailer[4] = {'E', 'N', 'D', '!'};
inline constexpr size_t kDateSize = 5;
inline constexpr size_t kShortDataMax = 14;

}  // namespace cfl_binary
