/*
 * Decodes "bplist00" bytes into a tree of values in one recursive pass. PropertyList_ReadBinary
 * makes a reader on the stack and hands its result to the caller only on success. The reader
 * checks the trailer first, because the bounds used by the later steps come from it, then starts
 * at the top object: readValue finds an object through the offset table and picks a method by the
 * high half of its marker. Arrays and dictionaries call back into readValue for what they hold.
 * The recursion shares a cache of immutable leaves, a mark per container being decoded and two
 * budgets that limit expansion.
 */
#include "host/values/binary_plist.h"

#include "host/values/binary_plist_internal.h"

#include <bit>
#include <cstring>
#include <string>

namespace wb {
namespace {

// Mutable strings and data are copied once per reference, so a shared leaf
// can be copied many times; the copies together stay under this multiple of
// the input's size.
constexpr uint64_t kMutableLeafCopyFactor = 64;

// A container referenced n times in the input is decoded n times. The
// references all decoded containers hold together (two per dictionary entry)
// stay within this floor plus this multiple of the input's size.
constexpr uint64_t kExpandedRefsFloor = uint64_t{1} << 16;
// An input of 82 bytes may expand to 65536 + 8 * 82 = 66192 references.
constexpr uint64_t kExpandedRefsPerInputByte = 8;

// Reads size bytes, most significant first, into 64 bits without sign extension. The caller has
// already checked that p has size readable bytes and that size is at most 8.
inline uint64_t _ReadBigEndian(const uint8_t* p, size_t size) {
  // The common widths as single loads; references and offsets are read per object.
  switch (size) {
    case 1: return p[0];
    case 2: return (uint64_t{p[0]} << 8) | p[1];
    case 4: {
      // p can have any alignment inside the input, so the bytes are copied rather than read
      // through a cast pointer.
      uint32_t v;
      std::memcpy(&v, p, 4);
      return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
    }
    case 8: {
      uint64_t v;
      std::memcpy(&v, p, 8);
      return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
    }
    default: {
      // Widths 3, 5, 6 and 7 end up here, since offset, reference and UID sizes may be any number
      // from 1 to 8. Bytes 01 02 03 give 0x010203 = 66051.
      uint64_t v = 0;
      for (size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
      return v;
    }
  }
}

// A code point above U+FFFF is stored in UTF-16 as a high surrogate followed by a low one; either
// half alone is no character.
inline bool _IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool _IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Appends the UTF-8 form of one code point (at most U+10FFFF, no surrogate).
inline char* _PutUTF8(char* p, uint32_t cp) {
  // Writes one to four bytes and returns the position after them; the caller provides the room.
  // U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

// One decoding pass over one input. Every failure ends the whole read, so the
// per-object state needs no repair on an error path.
class BinaryPlistReader {
 public:
  // Splits the mutability into two flags, because containers are mutable in two of the three modes
  // but strings and data in just one.
  BinaryPlistReader(std::span<const uint8_t> bytes, Mutability mutability)
      : m_data(bytes.data()),
        m_size(bytes.size()),
        m_mutableContainers(mutability != Mutability::Immutable),
        m_mutableLeaves(mutability == Mutability::MutableContainersAndLeaves) {}

  MXPStatus read(ValuePtr* out) {
    MXPStatus status = readTrailer();
    if (status != kMXPStatus_NoError) return status;
    // readTrailer has limited the object count by the bytes of the offset table, so a forged count
    // cannot make these two vectors larger than the input justifies.
    m_leaves.resize(m_objectCount);
    m_onPath.assign(m_objectCount, 0);
    m_refsLeft = kExpandedRefsFloor + kExpandedRefsPerInputByte * m_size;
    m_copyBytesLeft = m_size * kMutableLeafCopyFactor;
    return readValue(m_topObject, 0, out);
  }

 private:
  MXPStatus readTrailer();
  MXPStatus objectStart(uint64_t ref, size_t* pos) const;
  MXPStatus readCount(uint8_t info, size_t* pos, uint64_t* count) const;
  MXPStatus readValue(uint64_t ref, int depth, ValuePtr* out);
  MXPStatus readKey(uint64_t ref, ValuePtr* out);
  MXPStatus readLeaf(uint64_t ref, uint8_t marker, size_t pos, bool mutableLeaf, ValuePtr* out);
  MXPStatus readInteger(uint8_t info, size_t pos, ValuePtr* out) const;
  MXPStatus readReal(uint8_t info, size_t pos, ValuePtr* out) const;
  MXPStatus readBytes(uint8_t type, uint8_t info, size_t pos, bool mutableLeaf, ValuePtr* out);
  MXPStatus readUTF16(const uint8_t* units, uint64_t count, bool mutableLeaf, ValuePtr* out) const;
  MXPStatus readUID(uint8_t info, size_t pos, int depth, ValuePtr* out);
  MXPStatus readArray(uint64_t ref, uint8_t info, size_t pos, int depth, ValuePtr* out);
  MXPStatus readDictionary(uint64_t ref, uint8_t info, size_t pos, int depth, ValuePtr* out);
  MXPStatus enterContainer(uint64_t ref, uint8_t info, int depth, size_t refsPerEntry, size_t* pos, uint64_t* count);
  MXPStatus leaveContainer(uint64_t ref, ValuePtr container, ValuePtr* out);

  // The index must be below the count that enterContainer accepted. The result is still unchecked
  // input; readValue and readKey compare it with the object count.
  uint64_t refAt(const uint8_t* refs, uint64_t i) const { return _ReadBigEndian(refs + i * m_refSize, m_refSize); }
  // pos must not lie past m_areaEnd, or the unsigned difference wraps to a huge number. Callers
  // keep to this by advancing only over bytes they have checked.
  size_t left(size_t pos) const { return m_areaEnd - pos; }

  const uint8_t* m_data;  // not owned; the caller's input outlives the reader
  size_t m_size;
  bool m_mutableContainers;
  bool m_mutableLeaves;
  size_t m_areaEnd = 0;  // objects lie between the header and the offset table
  const uint8_t* m_offsets = nullptr;
  size_t m_offsetSize = 0;
  size_t m_refSize = 0;
  uint64_t m_objectCount = 0;
  uint64_t m_topObject = 0;
  // References the decoded containers may still hold: containers shared in
  // the input expand on decoding, and this keeps the result in proportion.
  uint64_t m_refsLeft = 0;
  // Counted in input bytes, so a UTF-16 unit costs two. The first mutable copy of an object is
  // charged like later ones.
  uint64_t m_copyBytesLeft = 0;
  // An empty slot means not decoded yet, or an object that must be made anew per reference: a
  // container, a UID or a mutable leaf.
  std::vector<ValuePtr> m_leaves;  // immutable leaves by object index, once decoded
  // A mark is removed when its container is complete, so two references to one array side by side
  // are sharing, not a cycle.
  std::vector<uint8_t> m_onPath;   // containers being decoded, by object index
};

// Establishes what the other methods rely on: field sizes of 1 to 8, a table that holds
// m_objectCount entries, a valid top index, and m_areaEnd as the end of the object bytes.
MXPStatus BinaryPlistReader::readTrailer() {
  constexpr size_t kMinSize = kBinaryPlistHeaderSize + kBinaryPlistTrailerSize;
  // Short input is compared as far as it goes. The five bytes of "<?xml" are thus a bad magic,
  // while a bare "bplist00" matches and is reported as an underrun.
  const size_t magicBytes = m_size < sizeof(kBinaryPlistMagic) ? m_size : sizeof(kBinaryPlistMagic);
  // Empty input skips memcmp, as an empty span may hold a null pointer.
  if (magicBytes && std::memcmp(m_data, kBinaryPlistMagic, magicBytes) != 0) return kMXPStatus_BadMagic;
  if (m_size < kMinSize) return kMXPStatus_Underrun;

  const uint8_t* trailer = m_data + m_size - kBinaryPlistTrailerSize;
  m_offsetSize = trailer[kBinaryPlistTrailerOffsetSize];
  m_refSize = trailer[kBinaryPlistTrailerRefSize];
  if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) return kMXPStatus_BadMagic;
  m_objectCount = _ReadBigEndian(trailer + kBinaryPlistTrailerObjectCount, 8);
  m_topObject = _ReadBigEndian(trailer + kBinaryPlistTrailerTopObject, 8);
  const uint64_t tableOffset = _ReadBigEndian(trailer + kBinaryPlistTrailerTableOffset, 8);

  // The offset table lies after at least one object byte and before the trailer.
  const size_t tableEnd = m_size - kBinaryPlistTrailerSize;
  // Compared in 64 bits before the cast below, so a huge offset cannot be cut down to a plausible
  // one.
  if (tableOffset <= kBinaryPlistHeaderSize || tableOffset > tableEnd) return kMXPStatus_BadMagic;
  // Dividing avoids the overflow that count * size could have. A table of 1 byte with 1-byte
  // offsets admits one object.
  if (m_objectCount == 0 || m_objectCount > (tableEnd - tableOffset) / m_offsetSize) return kMXPStatus_BadMagic;
  if (m_topObject >= m_objectCount) return kMXPStatus_BadMagic;
  m_areaEnd = static_cast<size_t>(tableOffset);
  m_offsets = m_data + m_areaEnd;
  return kMXPStatus_NoError;
}

// ref must be below m_objectCount, which keeps the read inside the table. On success *pos is below
// m_areaEnd, so the caller can read the marker byte without another check.
MXPStatus BinaryPlistReader::objectStart(uint64_t ref, size_t* pos) const {
  const uint64_t offset = _ReadBigEndian(m_offsets + ref * m_offsetSize, m_offsetSize);
  if (offset < kBinaryPlistHeaderSize || offset >= m_areaEnd) return kMXPStatus_Malformed;
  *pos = static_cast<size_t>(offset);
  return kMXPStatus_NoError;
}

// A count of 15 or more follows the marker as an integer object of 1 to 8 bytes.
MXPStatus BinaryPlistReader::readCount(uint8_t info, size_t* pos, uint64_t* count) const {
  // Counts 0 to 14 sit in the marker itself and *pos stays where it is.
  if (info != kBinaryPlistCountFollows) {
    *count = info;
    return kMXPStatus_NoError;
  }
  if (left(*pos) < 1) return kMXPStatus_Underrun;
  const uint8_t marker = m_data[(*pos)++];
  // The low half is the exponent of the size, so 3 means 8 bytes. In 5F 10 03 the byte 10
  // announces a 1-byte integer, the count is 3, and *pos ends up after both bytes.
  if ((marker >> 4) != kBinaryPlistTypeInteger || (marker & 0xF) > 3) return kMXPStatus_Malformed;
  const size_t size = size_t{1} << (marker & 0xF);
  if (left(*pos) < size) return kMXPStatus_Underrun;
  const uint64_t value = _ReadBigEndian(m_data + *pos, size);
  if (value >> 63) return kMXPStatus_Malformed;  // a negative 8-byte integer
  *pos += size;
  *count = value;
  return kMXPStatus_NoError;
}

// Decodes the object behind a reference, at a depth equal to the number of containers around it.
// This is where references from array items and dictionary values are checked.
MXPStatus BinaryPlistReader::readValue(uint64_t ref, int depth, ValuePtr* out) {
  if (ref >= m_objectCount) return kMXPStatus_Malformed;
  if (const Value* cached = m_leaves[ref].get()) {
    // With mutable leaves the cache can still hold a string that readKey stored as an immutable
    // key. If the same object is also a value, it has to be decoded again as a mutable copy.
    if (!m_mutableLeaves || !(cached->isString() || cached->isData())) {
      *out = m_leaves[ref];
      return kMXPStatus_NoError;
    }
  }
  size_t pos;
  MXPStatus status = objectStart(ref, &pos);
  if (status != kMXPStatus_NoError) return status;
  const uint8_t marker = m_data[pos++];
  switch (marker >> 4) {
    case kBinaryPlistTypeArray: return readArray(ref, marker & 0xF, pos, depth, out);
    case kBinaryPlistTypeDictionary: return readDictionary(ref, marker & 0xF, pos, depth, out);
    // A UID becomes a dictionary, so it follows container mutability and needs the depth, unlike
    // the leaves below.
    case kBinaryPlistTypeUID: return readUID(marker & 0xF, pos, depth, out);
    default: return readLeaf(ref, marker, pos, m_mutableLeaves, out);
  }
}

// Keys are always immutable strings, so every key decodes once.
MXPStatus BinaryPlistReader::readKey(uint64_t ref, ValuePtr* out) {
  if (ref >= m_objectCount) return kMXPStatus_Malformed;
  if (const Value* cached = m_leaves[ref].get()) {
    // The slot may have been filled by a value, for instance a number that is now referenced as a
    // key.
    if (!cached->isString()) return kMXPStatus_WrongKind;
    *out = m_leaves[ref];
    return kMXPStatus_NoError;
  }
  size_t pos;
  MXPStatus status = objectStart(ref, &pos);
  if (status != kMXPStatus_NoError) return status;
  const uint8_t marker = m_data[pos++];
  const uint8_t type = marker >> 4;
  // The type is tested before decoding, so a container used as a key is refused without descending
  // into it.
  if (type != kBinaryPlistTypeASCII && type != kBinaryPlistTypeUTF16) return kMXPStatus_WrongKind;
  // Passing false keeps the key immutable in all three modes and lets readLeaf cache it.
  return readLeaf(ref, marker, pos, false, out);
}

MXPStatus BinaryPlistReader::readLeaf(uint64_t ref, uint8_t marker, size_t pos, bool mutableLeaf, ValuePtr* out) {
  const uint8_t info = marker & 0xF;
  ValuePtr value;
  MXPStatus status = kMXPStatus_NoError;
  switch (marker >> 4) {
    case kBinaryPlistTypeSimple:
      // The whole marker is compared because null and fill share the high half with the Booleans.
      if (marker != kBinaryPlistFalse && marker != kBinaryPlistTrue) return kMXPStatus_Malformed;
      value = Boolean::get(marker == kBinaryPlistTrue);
      break;
    case kBinaryPlistTypeInteger: status = readInteger(info, pos, &value); break;
    case kBinaryPlistTypeReal: status = readReal(info, pos, &value); break;
    case kBinaryPlistTypeDate:
      if (marker != kBinaryPlistDate) return kMXPStatus_Malformed;
      if (left(pos) < 8) return kMXPStatus_Underrun;
      value = Date::create(std::bit_cast<double>(_ReadBigEndian(m_data + pos, 8)));
      break;
    case kBinaryPlistTypeData:
    case kBinaryPlistTypeASCII:
    case kBinaryPlistTypeUTF16: status = readBytes(marker >> 4, info, pos, mutableLeaf, &value); break;
    default: return kMXPStatus_Malformed;  // null, fill, sets and unassigned markers
  }
  if (status != kMXPStatus_NoError) return status;
  // Asks the value itself, not the flag: numbers decoded in the mutable-leaf mode can be shared
  // too if they report themselves immutable.
  if (!value->isMutable()) m_leaves[ref] = value;
  *out = std::move(value);
  return kMXPStatus_NoError;
}

// 1, 2 and 4 bytes are unsigned, 8 bytes signed, 16 bytes a signed 128-bit
// value that must fit a signed or unsigned 64-bit integer.
MXPStatus BinaryPlistReader::readInteger(uint8_t info, size_t pos, ValuePtr* out) const {
  if (info > 4) return kMXPStatus_Malformed;
  // Exponents 0 to 4 give 1 to 16 bytes. 12 FF FF FF FF reads as 4294967295, since the upper half
  // stays zero, while eight FF bytes after 13 become -1.
  const size_t size = size_t{1} << info;
  if (left(pos) < size) return kMXPStatus_Underrun;
  const uint8_t* p = m_data + pos;
  // The upper half must be a plain extension of the lower: zero for an unsigned number, or all
  // ones with the lower sign bit set. FF times eight, then 80 and seven zeros, is INT64_MIN.
  if (size == 16) {
    const uint64_t high = _ReadBigEndian(p, 8);
    const uint64_t low = _ReadBigEndian(p + 8, 8);
    if (high == 0) {
      *out = Number::createUnsigned(low);
    } else if (high == ~uint64_t{0} && (low >> 63)) {
      *out = Number::create(static_cast<int64_t>(low));
    } else {
      return kMXPStatus_OutOfRange;
    }
    return kMXPStatus_NoError;
  }
  *out = Number::create(static_cast<int64_t>(_ReadBigEndian(p, size)));
  return kMXPStatus_NoError;
}

MXPStatus BinaryPlistReader::readReal(uint8_t info, size_t pos, ValuePtr* out) const {
  if (info != 2 && info != 3) return kMXPStatus_Malformed;
  const size_t size = size_t{1} << info;
  if (left(pos) < size) return kMXPStatus_Underrun;
  const uint64_t bits = _ReadBigEndian(m_data + pos, size);
  // The 4-byte form is read as a float and widened: 3F C0 00 00 is 1.5.
  const double value = size == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits)))
                                 : std::bit_cast<double>(bits);
  *out = Number::createReal(value);
  return kMXPStatus_NoError;
}

// Data, ASCII strings and UTF-16 strings: a count of bytes or units, then them.
MXPStatus BinaryPlistReader::readBytes(uint8_t type, uint8_t info, size_t pos, bool mutableLeaf, ValuePtr* out) {
  uint64_t count;
  MXPStatus status = readCount(info, &pos, &count);
  if (status != kMXPStatus_NoError) return status;
  const size_t unitSize = type == kBinaryPlistTypeUTF16 ? 2 : 1;
  // Dividing first means that count * unitSize, used below, cannot overflow.
  if (count > left(pos) / unitSize) return kMXPStatus_Underrun;
  if (mutableLeaf) {
    // Charged before the copy is made. An 82-byte input may spend 64 * 82 = 5248 bytes on mutable
    // copies.
    if (count * unitSize > m_copyBytesLeft) return kMXPStatus_TooLarge;
    m_copyBytesLeft -= count * unitSize;
  }
  const uint8_t* p = m_data + pos;
  const size_t n = static_cast<size_t>(count);
  if (type == kBinaryPlistTypeData) {
    *out = Data::create(p, n, mutableLeaf);
    return kMXPStatus_NoError;
  }
  if (type == kBinaryPlistTypeUTF16) return readUTF16(p, count, mutableLeaf, out);
  uint8_t high = 0;
  // One test after the loop suffices, because a high bit in some byte survives the OR: 0x61 | 0xE9
  // is 0xE9.
  for (size_t i = 0; i < n; ++i) high |= p[i];
  if (high & 0x80) return kMXPStatus_NotUTF8;
  *out = String::create(std::string_view(reinterpret_cast<const char*>(p), n), mutableLeaf);
  return kMXPStatus_NoError;
}

MXPStatus BinaryPlistReader::readUTF16(const uint8_t* units, uint64_t count, bool mutableLeaf, ValuePtr* out) const {
  // readBytes has checked that count * 2 bytes are there.
  const size_t n = static_cast<size_t>(count);
  // Three UTF-8 bytes at most per unit: a surrogate pair of two units makes four.
  std::string text(n * 3, '\0');
  char* p = text.data();
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = (uint32_t{units[2 * i]} << 8) | units[2 * i + 1];
    if (_IsHighSurrogate(cp)) {
      // Must come before the next unit is read, which would otherwise lie past the string.
      if (i + 1 == n) return kMXPStatus_NotUTF8;
      const uint32_t low = (uint32_t{units[2 * i + 2]} << 8) | units[2 * i + 3];
      if (!_IsLowSurrogate(low)) return kMXPStatus_NotUTF8;
      // Each half carries ten bits. D83D DCF6 gives 0x10000 + (0x3D << 10) + 0xF6 = 0x1F4F6.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (_IsLowSurrogate(cp)) {
      return kMXPStatus_NotUTF8;
    }
    p = _PutUTF8(p, cp);
  }
  // Drops the unused tail; a lone "é" fills two of its three reserved bytes.
  text.resize(static_cast<size_t>(p - text.data()));
  *out = String::create(text, mutableLeaf);
  return kMXPStatus_NoError;
}

// Reads a container's count and checks what it needs before its children
// decode: references that fit the object area, a depth within the limit, no
// cycle back into itself, and references left to spend.
MXPStatus BinaryPlistReader::enterContainer(uint64_t ref, uint8_t info, int depth, size_t refsPerEntry,
                                            size_t* pos, uint64_t* count) {
  MXPStatus status = readCount(info, pos, count);
  if (status != kMXPStatus_NoError) return status;
  // Bounding the count here also keeps the product below from overflowing. Three 1-byte references
  // with one byte left fail as an underrun, before the budget is looked at.
  if (*count > left(*pos) / (refsPerEntry * m_refSize)) return kMXPStatus_Underrun;
  // The top object has depth 0, so containers at depths 0 to 255 pass, which makes 256 levels.
  if (depth >= kPropertyListMaxDepth) return kMXPStatus_TooLarge;
  if (m_onPath[ref]) return kMXPStatus_Malformed;
  const uint64_t refs = *count * refsPerEntry;
  if (refs > m_refsLeft) return kMXPStatus_TooLarge;
  // Not given back on leaving: the budget covers the whole read, and a container decoded twice
  // pays twice.
  m_refsLeft -= refs;
  m_onPath[ref] = 1;
  return kMXPStatus_NoError;
}

MXPStatus BinaryPlistReader::leaveContainer(uint64_t ref, ValuePtr container, ValuePtr* out) {
  m_onPath[ref] = 0;
  // Containers are built mutable so that they can be filled, and can be frozen only once their
  // contents are in place.
  if (!m_mutableContainers) container->freeze();
  *out = std::move(container);
  return kMXPStatus_NoError;
}

MXPStatus BinaryPlistReader::readUID(uint8_t info, size_t pos, int depth, ValuePtr* out) {
  // The marker stores the size less one: 81 01 2C is a 2-byte UID of value 300.
  const size_t size = size_t{info} + 1;
  if (size > 8) return kMXPStatus_Malformed;
  if (left(pos) < size) return kMXPStatus_Underrun;
  // The UID turns into a dictionary, so it obeys the same nesting limit as containers. It holds no
  // references and cannot be part of a cycle, hence no mark.
  if (depth >= kPropertyListMaxDepth) return kMXPStatus_TooLarge;
  if (m_refsLeft < 1) return kMXPStatus_TooLarge;
  --m_refsLeft;
  auto uid = Dictionary::create(true, 1);
  uid->set(kBinaryPlistUIDKey, Number::createUnsigned(_ReadBigEndian(m_data + pos, size)));
  if (!m_mutableContainers) uid->freeze();
  *out = std::move(uid);
  return kMXPStatus_NoError;
}

MXPStatus BinaryPlistReader::readArray(uint64_t ref, uint8_t info, size_t pos, int depth, ValuePtr* out) {
  uint64_t count;
  MXPStatus status = enterContainer(ref, info, depth, 1, &pos, &count);
  if (status != kMXPStatus_NoError) return status;

  const uint8_t* refs = m_data + pos;
  // The count is bounded by the input's size by now, so it can be passed on for creation.
  auto array = Array::create(true, static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    ValuePtr item;
    status = readValue(refAt(refs, i), depth + 1, &item);
    if (status != kMXPStatus_NoError) return status;
    array->append(std::move(item));
  }
  return leaveContainer(ref, std::move(array), out);
}

// All key references, then all value references.
MXPStatus BinaryPlistReader::readDictionary(uint64_t ref, uint8_t info, size_t pos, int depth, ValuePtr* out) {
  uint64_t count;
  MXPStatus status = enterContainer(ref, info, depth, 2, &pos, &count);
  if (status != kMXPStatus_NoError) return status;

  const uint8_t* keyRefs = m_data + pos;
  // With 1-byte references, D3 01 02 03 01 04 08 has keys 1, 2, 3 and values 1, 4, 8.
  const uint8_t* valueRefs = keyRefs + count * m_refSize;
  auto dictionary = Dictionary::create(true, static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    ValuePtr key;
    // Keys take no depth, as a string cannot nest.
    status = readKey(refAt(keyRefs, i), &key);
    if (status != kMXPStatus_NoError) return status;
    ValuePtr value;
    status = readValue(refAt(valueRefs, i), depth + 1, &value);
    if (status != kMXPStatus_NoError) return status;
    dictionary->set(std::move(key), std::move(value));
  }
  return leaveContainer(ref, std::move(dictionary), out);
}

}  // namespace

// Looks at the header alone; input that passes can still be refused by the reader. Input shorter
// than eight bytes gives false.
bool PropertyList_IsBinary(std::span<const uint8_t> bytes) {
  return bytes.size() >= sizeof(kBinaryPlistMagic) &&
         std::memcmp(bytes.data(), kBinaryPlistMagic, sizeof(kBinaryPlistMagic)) == 0;
}

MXPStatus PropertyList_ReadBinary(std::span<const uint8_t> bytes, Mutability mutability, ValuePtr* out) {
  if (!out) return kMXPStatus_BadArgument;
  BinaryPlistReader reader(bytes, mutability);
  // Decoding into a local keeps *out as it was when the read fails.
  ValuePtr value;
  MXPStatus status = reader.read(&value);
  if (status != kMXPStatus_NoError) return status;
  *out = std::move(value);
  return kMXPStatus_NoError;
}

}  // namespace wb
