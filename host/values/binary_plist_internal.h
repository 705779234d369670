#pragma once
// Object markers and layout constants of the binary property-list format,
// shared by its reader, its writer and their test. The high four bits of a
// marker byte give the object type, the low four its size or count (15: the
// count follows as an integer object).
#include <cstddef>
#include <cstdint>

namespace wb {

inline constexpr uint8_t kBinaryPlistMagic[8] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
inline constexpr size_t kBinaryPlistHeaderSize = 8;
inline constexpr size_t kBinaryPlistTrailerSize = 32;
// Offsets of the trailer's fields from its start.
inline constexpr size_t kBinaryPlistTrailerOffsetSize = 6;
inline constexpr size_t kBinaryPlistTrailerRefSize = 7;
inline constexpr size_t kBinaryPlistTrailerObjectCount = 8;
inline constexpr size_t kBinaryPlistTrailerTopObject = 16;
inline constexpr size_t kBinaryPlistTrailerTableOffset = 24;

enum : uint8_t {
  kBinaryPlistFalse = 0x08,
  kBinaryPlistTrue = 0x09,
  kBinaryPlistDate = 0x33,
  kBinaryPlistCountFollows = 0x0F,
};

enum : uint8_t {
  kBinaryPlistTypeSimple = 0x0,  // null, Booleans, fill
  kBinaryPlistTypeInteger = 0x1,
  kBinaryPlistTypeReal = 0x2,
  kBinaryPlistTypeDate = 0x3,
  kBinaryPlistTypeData = 0x4,
  kBinaryPlistTypeASCII = 0x5,
  kBinaryPlistTypeUTF16 = 0x6,
  kBinaryPlistTypeUID = 0x8,
  kBinaryPlistTypeArray = 0xA,
  kBinaryPlistTypeSet = 0xC,
  kBinaryPlistTypeDictionary = 0xD,
};

// The key of the dictionary that stands for a UID object.
inline constexpr char kBinaryPlistUIDKey[] = "CF$UID";

}  // namespace wb
