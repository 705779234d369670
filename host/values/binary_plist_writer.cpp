// The writer half of binary_plist.h: flattens the value into a table of
// objects (equal leaves once, every container on its own), then writes the
// objects, their offset table and the trailer.
#include "host/values/binary_plist.h"

#include "host/values/binary_plist_internal.h"

#include <bit>
#include <limits>

namespace wb {
namespace {

// The smallest of the widths 1, 2, 4 and 8 bytes that holds the value; these
// are the widths every reader of the format accepts for offsets and references.
inline size_t _ByteWidth(uint64_t value) {
  // The result is always a power of two, so a value that needs three bytes gets four: 0xFF takes
  // 1, 0x100 takes 2 and 0x10000 takes 4. Zero still takes one byte.
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFF) return 4;
  return 8;
}

// Decodes one code point of well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF) and advances *p; false on a bad sequence.
bool _NextCodePoint(const uint8_t** p, const uint8_t* end, uint32_t* cp) {
  // The lead byte is read without a bounds check, so the caller must make sure *p is before end.
  const uint8_t lead = *(*p)++;
  size_t extra;
  uint32_t minimum;
  if (lead < 0x80) {
    *cp = lead;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, minimum = 0x80, *cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, minimum = 0x800, *cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, minimum = 0x10000, *cp = lead & 0x07;
  } else {
    return false;
  }
  // *p is already past the lead byte here, so this compares only the continuation bytes still
  // needed and keeps the loop from reading beyond end.
  if (static_cast<size_t>(end - *p) < extra) return false;
  for (size_t i = 0; i < extra; ++i) {
    const uint8_t next = *(*p)++;
    if ((next & 0xC0) != 0x80) return false;
    *cp = (*cp << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below the 0x80 that a two-byte
  // sequence must reach. A good sequence such as E2 82 AC gives 0x20AC.
  return *cp >= minimum && *cp <= 0x10FFFF && !(*cp >= 0xD800 && *cp <= 0xDFFF);
}

// ORs all bytes together and tests the top bit once at the end. Empty text counts as ASCII.
bool _IsASCII(std::string_view text) {
  uint8_t high = 0;
  for (char c : text) high |= static_cast<uint8_t>(c);
  return (high & 0x80) == 0;
}

// Leaves are the same object only when they are the same kind with the same
// representation: 5 and 5.0 are equal values but distinct objects.
bool _SameLeaf(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::String: return a.asString()->view() == b.asString()->view();
    case ValueKind::Data: return a.asData()->vector() == b.asData()->vector();
    case ValueKind::Boolean: return a.asBoolean()->value() == b.asBoolean()->value();
    // Dates and reals compare by bit pattern, not with ==, so a NaN matches an identical NaN,
    // while 0.0 and -0.0 stay separate objects and each keeps its sign in the output.
    case ValueKind::Date:
      return std::bit_cast<uint64_t>(a.asDate()->secondsSince2001()) ==
             std::bit_cast<uint64_t>(b.asDate()->secondsSince2001());
    case ValueKind::Number: {
      const Number* x = a.asNumber();
      const Number* y = b.asNumber();
      if (x->representation() != y->representation()) return false;
      if (x->isReal()) return std::bit_cast<uint64_t>(x->doubleValue()) == std::bit_cast<uint64_t>(y->doubleValue());
      return x->uint64Value() == y->uint64Value();
    }
    case ValueKind::Array:
    case ValueKind::Dictionary: return false;
  }
  return false;
}

void _PutBigEndian(uint64_t value, size_t size, std::vector<uint8_t>* out) {
  // Emits the highest byte first: 0x1234 with size 2 gives 12 34. The size must not exceed 8, or
  // the shift would go past the width of the value.
  for (size_t i = size; i-- > 0;) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The marker's low four bits hold the base-2 logarithm of the width, which countr_zero yields
// because widths are powers of two. 300 needs 2 bytes, so the low bits are 1 and the bytes 01 2C
// follow.
void _PutInteger(uint64_t value, std::vector<uint8_t>* out) {
  const size_t width = _ByteWidth(value);
  out->push_back(static_cast<uint8_t>((kBinaryPlistTypeInteger << 4) | std::countr_zero(width)));
  _PutBigEndian(value, width, out);
}

// Small counts sit in the marker's low four bits. Larger ones put kBinaryPlistCountFollows there
// and append the count as a complete integer object with its own marker.
void _PutMarker(uint8_t type, size_t count, std::vector<uint8_t>* out) {
  if (count < kBinaryPlistCountFollows) {
    out->push_back(static_cast<uint8_t>((type << 4) | count));
    return;
  }
  out->push_back(static_cast<uint8_t>((type << 4) | kBinaryPlistCountFollows));
  _PutInteger(count, out);
}

// ASCII when every byte is below 0x80, else UTF-16 with surrogate pairs beyond
// the BMP; false when the text is not valid UTF-8.
bool _PutString(std::string_view text, std::vector<uint8_t>* out) {
  if (_IsASCII(text)) {
    _PutMarker(kBinaryPlistTypeASCII, text.size(), out);
    out->insert(out->end(), text.begin(), text.end());
    return true;
  }
  std::vector<uint16_t> units;
  // UTF-16 never needs more units than UTF-8 has bytes (four bytes become two units at most), so
  // this reservation is enough.
  units.reserve(text.size());
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto* end = p + text.size();
  uint32_t cp;
  while (p < end) {
    // Nothing has been appended to out yet, so a bad sequence leaves it as it was.
    if (!_NextCodePoint(&p, end, &cp)) return false;
    if (cp >= 0x10000) {
      // The 20 bits left after subtracting 0x10000 are split into two halves of ten. U+1F600
      // leaves 0xF600, which gives 0xD83D and then 0xDE00.
      units.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(cp));
    }
  }
  // The count is in 16-bit units, so a surrogate pair counts as two.
  _PutMarker(kBinaryPlistTypeUTF16, units.size(), out);
  for (uint16_t unit : units) _PutBigEndian(unit, 2, out);
  return true;
}

void _PutNumber(const Number& number, std::vector<uint8_t>* out) {
  switch (number.representation()) {
    case Number::Representation::Real:
      out->push_back((kBinaryPlistTypeReal << 4) | 3);
      _PutBigEndian(std::bit_cast<uint64_t>(number.doubleValue()), 8, out);
      return;
    case Number::Representation::Unsigned:
      // Above INT64_MAX: a 16-byte integer whose high half is zero.
      out->push_back((kBinaryPlistTypeInteger << 4) | 4);
      // Eight-byte integers are read as signed, so 2^63 written in that form would come back
      // negative; the zero high half keeps it positive.
      _PutBigEndian(0, 8, out);
      _PutBigEndian(number.uint64Value(), 8, out);
      return;
    case Number::Representation::Signed: {
      const int64_t value = number.int64Value();
      if (value < 0) {
        // Negative numbers take the full eight bytes because the narrower widths are read as
        // unsigned: -1 squeezed into one byte would come back as 255.
        out->push_back((kBinaryPlistTypeInteger << 4) | 3);
        _PutBigEndian(static_cast<uint64_t>(value), 8, out);
      } else {
        _PutInteger(static_cast<uint64_t>(value), out);
      }
      return;
    }
  }
}

MXPStatus _PutLeaf(const Value& value, std::vector<uint8_t>* out) {
  switch (value.kind()) {
    case ValueKind::String:
      if (!_PutString(value.asString()->view(), out)) return kMXPStatus_NotUTF8;
      return kMXPStatus_NoError;
    case ValueKind::Number: _PutNumber(*value.asNumber(), out); return kMXPStatus_NoError;
    case ValueKind::Boolean:
      out->push_back(value.asBoolean()->value() ? kBinaryPlistTrue : kBinaryPlistFalse);
      return kMXPStatus_NoError;
    case ValueKind::Date:
      out->push_back(kBinaryPlistDate);
      _PutBigEndian(std::bit_cast<uint64_t>(value.asDate()->secondsSince2001()), 8, out);
      return kMXPStatus_NoError;
    case ValueKind::Data: {
      const Data* data = value.asData();
      _PutMarker(kBinaryPlistTypeData, data->size(), out);
      out->insert(out->end(), data->bytes(), data->bytes() + data->size());
      return kMXPStatus_NoError;
    }
    case ValueKind::Array:
    case ValueKind::Dictionary: break;
  }
  return kMXPStatus_WrongKind;
}

// Leaves are encoded as they are first met, into one buffer in object order,
// so that the final pass copies bytes instead of visiting every value again.
class BinaryPlistWriter {
 public:
  MXPStatus flatten(const Value& value, int depth, uint32_t* index);
  void write(std::vector<uint8_t>* out) const;

 private:
  struct Object {
    const Value* value;  // not owned; the caller's value outlives the writer
    size_t begin;        // leaves: their bytes in m_leafBytes; containers: their references in m_refs
    size_t end;
    uint8_t containerType;  // 0 for a leaf
  };
  // Keeping the hash lets a probe skip most mismatches without touching the value, and lets the
  // table grow without hashing again. The + 1 leaves 0 free to mean empty, so object 0 can be
  // stored too.
  struct LeafSlot {
    uint32_t object;  // object index + 1, 0 when empty
    uint32_t hash;    // low bits of the leaf's hash
  };

  MXPStatus addObject(const Value& value, uint32_t* index);
  MXPStatus flattenLeaf(const Value& value, uint32_t* index);
  MXPStatus flattenContainer(const Value& value, int depth, uint32_t* index);
  void growLeafTable();

  std::vector<Object> m_objects;
  std::vector<uint32_t> m_refs;       // children by object index; dictionaries: keys, then values
  std::vector<uint8_t> m_leafBytes;   // encoded leaves
  std::vector<LeafSlot> m_leafSlots;  // open addressing over the leaves
  size_t m_leafCount = 0;
  // Compared by address, to detect a container nested inside itself.
  std::vector<const Value*> m_path;   // containers being flattened
};

void BinaryPlistWriter::growLeafTable() {
  // Sizes start at 256 and double, so they stay powers of two and size - 1 works as a mask.
  std::vector<LeafSlot> slots(m_leafSlots.empty() ? 256 : m_leafSlots.size() * 2, LeafSlot{0, 0});
  const size_t mask = slots.size() - 1;
  for (const LeafSlot& entry : m_leafSlots) {
    if (entry.object == 0) continue;
    // The entries are already known to be distinct, so only a free slot is sought and no values
    // are compared.
    size_t slot = entry.hash & mask;
    while (slots[slot].object != 0) slot = (slot + 1) & mask;
    slots[slot] = entry;
  }
  m_leafSlots.swap(slots);
}

MXPStatus BinaryPlistWriter::addObject(const Value& value, uint32_t* index) {
  // The last index handed out is 2^32 - 2, so the index + 1 stored in a leaf slot cannot wrap to
  // 0.
  if (m_objects.size() >= std::numeric_limits<uint32_t>::max()) return kMXPStatus_TooLarge;
  *index = static_cast<uint32_t>(m_objects.size());
  m_objects.push_back(Object{&value, 0, 0, 0});
  return kMXPStatus_NoError;
}

MXPStatus BinaryPlistWriter::flatten(const Value& value, int depth, uint32_t* index) {
  if (value.isArray() || value.isDictionary()) return flattenContainer(value, depth, index);
  return flattenLeaf(value, index);
}

MXPStatus BinaryPlistWriter::flattenLeaf(const Value& value, uint32_t* index) {
  // Growing comes before probing because the slot found below must still be valid when it is
  // filled. The table stays at most half full, so the probe always reaches an empty slot: 256
  // slots hold 128 leaves, and a lookup after that doubles them.
  if ((m_leafCount + 1) * 2 > m_leafSlots.size()) growLeafTable();
  // Table sizes stay far below 2^32 slots, so 32 hash bits place every entry.
  const auto hash = static_cast<uint32_t>(value.hash());
  const size_t mask = m_leafSlots.size() - 1;
  size_t slot = hash & mask;
  for (; m_leafSlots[slot].object != 0; slot = (slot + 1) & mask) {
    const LeafSlot& entry = m_leafSlots[slot];
    // Different leaves can share a hash, so a match still needs the full comparison.
    if (entry.hash == hash && _SameLeaf(*m_objects[entry.object - 1].value, value)) {
      *index = entry.object - 1;
      return kMXPStatus_NoError;
    }
  }
  const size_t begin = m_leafBytes.size();
  MXPStatus status = _PutLeaf(value, &m_leafBytes);
  if (status != kMXPStatus_NoError) return status;
  status = addObject(value, index);
  if (status != kMXPStatus_NoError) return status;
  m_objects.back().begin = begin;
  m_objects.back().end = m_leafBytes.size();
  // The probe stopped on this empty slot, and nothing since then has changed the table.
  m_leafSlots[slot] = LeafSlot{*index + 1, hash};
  ++m_leafCount;
  return kMXPStatus_NoError;
}

MXPStatus BinaryPlistWriter::flattenContainer(const Value& value, int depth, uint32_t* index) {
  if (depth >= kPropertyListMaxDepth) return kMXPStatus_TooLarge;
  // Only open ancestors are checked. A container that appears twice side by side is accepted and
  // written twice.
  for (const Value* open : m_path) {
    if (open == &value) return kMXPStatus_BadArgument;  // contains itself
  }
  // The container is added before its children, which gives the top one index 0, as the trailer
  // written by write() requires.
  MXPStatus status = addObject(value, index);
  if (status != kMXPStatus_NoError) return status;
  // Kept as an index, since adding children can reallocate m_objects and would invalidate a
  // reference.
  const size_t self = *index;
  const size_t refStart = m_refs.size();
  const size_t refCount = value.isArray() ? value.asArray()->count() : 2 * value.asDictionary()->count();
  // The whole block is claimed up front so that this container's references stay contiguous while
  // nested containers append theirs behind it. For [a, [b]] the outer array owns entries 0 and 1
  // and the inner one entry 2.
  m_refs.resize(refStart + refCount);
  m_path.push_back(&value);

  uint32_t child;
  if (const Array* array = value.asArray()) {
    for (size_t i = 0; i < array->count(); ++i) {
      status = flatten(*array->at(i), depth + 1, &child);
      if (status != kMXPStatus_NoError) return status;
      m_refs[refStart + i] = child;
    }
    m_objects[self].containerType = kBinaryPlistTypeArray;
  } else {
    const Dictionary* dictionary = value.asDictionary();
    const size_t count = dictionary->count();
    for (size_t i = 0; i < count; ++i) {
      const Value& key = *dictionary->entries()[i].key;
      if (!key.isString()) return kMXPStatus_WrongKind;
      status = flattenLeaf(key, &child);
      if (status != kMXPStatus_NoError) return status;
      m_refs[refStart + i] = child;
    }
    for (size_t i = 0; i < count; ++i) {
      status = flatten(*dictionary->entries()[i].value, depth + 1, &child);
      if (status != kMXPStatus_NoError) return status;
      // With two pairs the block reads key 0, key 1, value 0, value 1, so value 1 lands at
      // refStart + 3.
      m_refs[refStart + count + i] = child;
    }
    m_objects[self].containerType = kBinaryPlistTypeDictionary;
  }
  m_objects[self].begin = refStart;
  m_objects[self].end = refStart + refCount;
  // Reached only on success. After an error the path and tables are left partly filled, so the
  // writer must be discarded.
  m_path.pop_back();
  return kMXPStatus_NoError;
}

void BinaryPlistWriter::write(std::vector<uint8_t>* out) const {
  // Needs at least one object, which a successful flatten() guarantees. The width follows the
  // largest index, not the count: 256 objects still fit one-byte references.
  const size_t refSize = _ByteWidth(m_objects.size() - 1);
  const size_t containers = m_objects.size() - m_leafCount;
  out->clear();
  // An upper bound: a container's marker and count take at most 1 + 1 + 8 = 10 bytes, and an
  // offset at most 8.
  out->reserve(kBinaryPlistHeaderSize + m_leafBytes.size() + containers * 10 + m_refs.size() * refSize +
               m_objects.size() * 8 + kBinaryPlistTrailerSize);
  out->insert(out->end(), std::begin(kBinaryPlistMagic), std::end(kBinaryPlistMagic));
  std::vector<uint64_t> offsets(m_objects.size());
  for (size_t i = 0; i < m_objects.size(); ++i) {
    const Object& object = m_objects[i];
    offsets[i] = out->size();
    if (object.containerType == 0) {
      out->insert(out->end(), m_leafBytes.begin() + static_cast<ptrdiff_t>(object.begin),
                  m_leafBytes.begin() + static_cast<ptrdiff_t>(object.end));
      continue;
    }
    const size_t refCount = object.end - object.begin;
    const bool isArray = object.containerType == kBinaryPlistTypeArray;
    // A dictionary's count is its number of pairs, half of its references.
    _PutMarker(object.containerType, isArray ? refCount : refCount / 2, out);
    for (size_t r = object.begin; r < object.end; ++r) _PutBigEndian(m_refs[r], refSize, out);
  }
  const uint64_t tableOffset = out->size();
  // Objects are laid out in index order, so the last offset is the largest and sets the width for
  // the whole table.
  const size_t offsetSize = _ByteWidth(offsets.back());
  for (uint64_t offset : offsets) _PutBigEndian(offset, offsetSize, out);

  out->insert(out->end(), kBinaryPlistTrailerOffsetSize, 0);
  out->push_back(static_cast<uint8_t>(offsetSize));
  out->push_back(static_cast<uint8_t>(refSize));
  _PutBigEndian(m_objects.size(), 8, out);
  _PutBigEndian(0, 8, out);  // the top object is the first
  _PutBigEndian(tableOffset, 8, out);
}

}  // namespace

MXPStatus PropertyList_WriteBinary(const Value& value, std::vector<uint8_t>* out) {
  if (!out) return kMXPStatus_BadArgument;
  BinaryPlistWriter writer;
  uint32_t top;
  MXPStatus status = writer.flatten(value, 0, &top);
  if (status != kMXPStatus_NoError) return status;
  // The output is built in a separate buffer and swapped in at the end, so a failed call leaves
  // the caller's vector unchanged.
  std::vector<uint8_t> bytes;
  writer.write(&bytes);
  out->swap(bytes);
  return kMXPStatus_NoError;
}

}  // namespace wb
