/*
 * Implements the property-list values: a kind tag selects the concrete class in destroy, equals,
 * hash and the copying function. The create functions hand a new object's first reference to a
 * Ref, and the mutators return false without a change when the object is immutable. Equality and
 * hashing have to agree, because a dictionary compares stored hashes before it compares keys. A
 * dictionary keeps its entries in a vector in insertion order and, once it outgrows a short scan,
 * adds a hash index of positions in that vector. The hashes depend on a seed made per process, so
 * they must not be stored or sent.
 */
#include "host/values/value.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/random.h>

namespace wb {
namespace {

// Up to this many entries a dictionary has no index and is scanned in order; the ninth entry
// builds one.
constexpr size_t kLinearScanLimit = 8;

// Each step can be undone, so different inputs give different results. Zero stays zero.
inline uint64_t _Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Copying with memcpy allows an address that is not aligned for a 64-bit read.
inline uint64_t _Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Takes eight bytes a round, then the zero-padded remainder as one more word, which is mixed in
// even if nothing remains. The size is part of the starting value because padding alone would turn
// "a" and "a" followed by a zero byte into the same word.
uint64_t _HashBytes(const void* data, size_t size, uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = seed ^ (size * 0x9e3779b97f4a7c15ULL);
  while (size >= 8) {
    h = (h ^ _Mix(_Load64(p))) * 0x9e3779b97f4a7c15ULL;
    p += 8;
    size -= 8;
  }
  uint64_t tail = 0;
  if (size) std::memcpy(&tail, p, size);  // empty data has no buffer: p may be null
  h = (h ^ _Mix(tail)) * 0x9e3779b97f4a7c15ULL;
  return _Mix(h);
}

// A random seed per process mixed into every hash, so that keys chosen by a
// device or a file cannot be picked in advance to collide in a dictionary's
// index. Nothing observable depends on hash values.
uint64_t _RandomSeed() {
  uint64_t seed = 0;
  if (getrandom(&seed, sizeof(seed), 0) != static_cast<ssize_t>(sizeof(seed))) {
    // No entropy source: the address-space layout still differs per run.
    seed = reinterpret_cast<uintptr_t>(&seed) ^ (reinterpret_cast<uintptr_t>(&_RandomSeed) << 17);
  }
  return _Mix(seed);
}

// Made on first use, so that hashes computed during static initialisation
// already use it.
inline uint64_t _HashSeed() {
  // Initialisation of a local static is thread-safe, so threads that hash for the first time at
  // the same moment agree on one seed.
  static const uint64_t seed = _RandomSeed();
  return seed;
}

inline uint64_t _SeededMix(uint64_t x) { return _Mix(x ^ _HashSeed()); }

// Two to the 63rd and 64th, exactly representable as doubles.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

bool _RealExactUnsigned(double r, uint64_t* out) {
  // Written as a negation so that NaN, which fails both comparisons, is refused. The range is
  // tested before the conversion because converting an out-of-range double is undefined. A
  // fraction such as 2.5 fails the trunc test.
  if (!(r >= 0.0 && r < kTwo64) || std::trunc(r) != r) return false;
  *out = static_cast<uint64_t>(r);
  return true;
}

}  // namespace

// Value

Dictionary* Value::asDictionary() { return isDictionary() ? static_cast<Dictionary*>(this) : nullptr; }
const Dictionary* Value::asDictionary() const { return isDictionary() ? static_cast<const Dictionary*>(this) : nullptr; }
Array* Value::asArray() { return isArray() ? static_cast<Array*>(this) : nullptr; }
const Array* Value::asArray() const { return isArray() ? static_cast<const Array*>(this) : nullptr; }
String* Value::asString() { return isString() ? static_cast<String*>(this) : nullptr; }
const String* Value::asString() const { return isString() ? static_cast<const String*>(this) : nullptr; }
Number* Value::asNumber() { return isNumber() ? static_cast<Number*>(this) : nullptr; }
const Number* Value::asNumber() const { return isNumber() ? static_cast<const Number*>(this) : nullptr; }
Boolean* Value::asBoolean() { return isBoolean() ? static_cast<Boolean*>(this) : nullptr; }
const Boolean* Value::asBoolean() const { return isBoolean() ? static_cast<const Boolean*>(this) : nullptr; }
Data* Value::asData() { return isData() ? static_cast<Data*>(this) : nullptr; }
const Data* Value::asData() const { return isData() ? static_cast<const Data*>(this) : nullptr; }
Date* Value::asDate() { return isDate() ? static_cast<Date*>(this) : nullptr; }
const Date* Value::asDate() const { return isDate() ? static_cast<const Date*>(this) : nullptr; }

// Deletes through the concrete class, so the right destructor runs without a virtual one. A
// container gives up its references to its contents, which may destroy those in turn.
void Value::destroy() const {
  switch (m_kind) {
    case ValueKind::Dictionary: delete static_cast<const Dictionary*>(this); break;
    case ValueKind::Array: delete static_cast<const Array*>(this); break;
    case ValueKind::String: delete static_cast<const String*>(this); break;
    case ValueKind::Number: delete static_cast<const Number*>(this); break;
    case ValueKind::Boolean: delete static_cast<const Boolean*>(this); break;
    case ValueKind::Data: delete static_cast<const Data*>(this); break;
    case ValueKind::Date: delete static_cast<const Date*>(this); break;
  }
}

// A real and an integer are compared as integers. As doubles, 9007199254740993 would round to
// 9007199254740992.0 and seem equal to it. A real that is fractional, NaN or out of range equals
// no integer.
static bool _NumbersEqual(const Number& a, const Number& b) {
  using R = Number::Representation;
  if (a.representation() == R::Real && b.representation() == R::Real) {
    return a.doubleValue() == b.doubleValue();
  }
  // Unsigned holds just the values above INT64_MAX, so a Signed and an Unsigned number cannot be
  // equal. Within one representation, comparing the 64 bits is enough.
  if (a.representation() != R::Real && b.representation() != R::Real) {
    return a.representation() == b.representation() && a.uint64Value() == b.uint64Value();
  }
  const Number& real = a.isReal() ? a : b;
  const Number& integer = a.isReal() ? b : a;
  if (integer.representation() == R::Signed) {
    int64_t v;
    return real.exactInt64(&v) && v == integer.int64Value();
  }
  uint64_t u;
  return _RealExactUnsigned(real.doubleValue(), &u) && u == integer.uint64Value();
}

bool Value::equals(const Value& other) const {
  // Besides saving work, this makes a NaN number equal to itself, though not to another NaN
  // object.
  if (this == &other) return true;
  if (m_kind != other.m_kind) return false;
  switch (m_kind) {
    case ValueKind::String:
      return static_cast<const String*>(this)->view() == static_cast<const String&>(other).view();
    case ValueKind::Number:
      return _NumbersEqual(*static_cast<const Number*>(this), static_cast<const Number&>(other));
    case ValueKind::Boolean:
      return static_cast<const Boolean*>(this)->value() == static_cast<const Boolean&>(other).value();
    case ValueKind::Data:
      return static_cast<const Data*>(this)->vector() == static_cast<const Data&>(other).vector();
    case ValueKind::Date:
      return static_cast<const Date*>(this)->secondsSince2001() ==
             static_cast<const Date&>(other).secondsSince2001();
    case ValueKind::Array: {
      const auto& a = *static_cast<const Array*>(this);
      const auto& b = static_cast<const Array&>(other);
      if (a.count() != b.count()) return false;
      for (size_t i = 0; i < a.count(); ++i) {
        if (!a.at(i)->equals(*b.at(i))) return false;
      }
      return true;
    }
    case ValueKind::Dictionary: {
      const auto& a = *static_cast<const Dictionary*>(this);
      const auto& b = static_cast<const Dictionary&>(other);
      // Keys are unique within a dictionary, so with equal counts it is enough to find each key of
      // `a` in `b` with an equal value. Order plays no part.
      if (a.count() != b.count()) return false;
      for (const auto& entry : a) {
        const Value* theirs = b.get(*entry.key);
        if (!theirs || !entry.value->equals(*theirs)) return false;
      }
      return true;
    }
  }
  return false;
}

// Values that are equal must hash alike, or a dictionary would miss keys it holds. A change to
// equals therefore needs a matching change here.
size_t Value::hash() const {
  switch (m_kind) {
    case ValueKind::String: return static_cast<const String*>(this)->hashValue();
    case ValueKind::Number: return static_cast<const Number*>(this)->hashValue();
    case ValueKind::Boolean: return static_cast<const Boolean*>(this)->value() ? 0x5bd1e995 : 0x27d4eb2f;
    case ValueKind::Data: {
      const auto* d = static_cast<const Data*>(this);
      return _HashBytes(d->bytes(), d->size(), _HashSeed() ^ 0xda7a);
    }
    case ValueKind::Date:
      // Adding 0.0 turns -0.0 into 0.0; the two compare equal but have different bits.
      return _SeededMix(std::bit_cast<uint64_t>(static_cast<const Date*>(this)->secondsSince2001() + 0.0));
    case ValueKind::Array: {
      const auto* a = static_cast<const Array*>(this);
      uint64_t h = _Mix(a->count() + 0xa77a);
      // Each step takes in the running hash, so order counts, as it does in equals.
      for (const auto& item : *a) h = _Mix(h ^ item->hash());
      return h;
    }
    case ValueKind::Dictionary: {
      // Order-independent: dictionaries with the same pairs in another order are equal.
      const auto* d = static_cast<const Dictionary*>(this);
      uint64_t h = _Mix(d->count() + 0xd1c7);
      for (const auto& entry : *d) h += _Mix(entry.hash ^ (entry.value->hash() * 31));
      return h;
    }
  }
  return 0;
}

// Two null pointers are equal; null and a value are not.
bool ValueEquals(const Value* a, const Value* b) {
  if (!a || !b) return a == b;
  return a->equals(*b);
}

const char* ValueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Dictionary: return "dictionary";
    case ValueKind::Array: return "array";
    case ValueKind::String: return "string";
    case ValueKind::Number: return "number";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::Data: return "data";
    case ValueKind::Date: return "date";
  }
  return "unknown";
}

// Containers are copied anew at each level, even when the source is immutable. Immutable strings
// and data are shared by retaining them, unless mutable leaves are asked for; numbers, booleans
// and dates are shared in every mode. Null gives null.
ValuePtr ValueDeepCopy(const Value* value, Mutability mutability) {
  if (!value) return nullptr;
  const bool mutableContainers = mutability != Mutability::Immutable;
  const bool mutableLeaves = mutability == Mutability::MutableContainersAndLeaves;
  switch (value->kind()) {
    case ValueKind::Dictionary: {
      const Dictionary* source = value->asDictionary();
      // Created mutable whatever was asked for, because set refuses on an immutable dictionary;
      // freezing has to come after filling. The array below follows the same order.
      auto copy = Dictionary::create(true, source->count());
      for (const auto& entry : *source) copy->set(entry.key, ValueDeepCopy(entry.value.get(), mutability));
      if (!mutableContainers) copy->freeze();
      return copy;
    }
    case ValueKind::Array: {
      const Array* source = value->asArray();
      auto copy = Array::create(true, source->count());
      for (const auto& item : *source) copy->append(ValueDeepCopy(item.get(), mutability));
      if (!mutableContainers) copy->freeze();
      return copy;
    }
    case ValueKind::String:
      if (!mutableLeaves && !value->isMutable()) return Ref<Value>::retain(const_cast<Value*>(value));
      return String::create(value->asString()->view(), mutableLeaves);
    case ValueKind::Data:
      if (!mutableLeaves && !value->isMutable()) return Ref<Value>::retain(const_cast<Value*>(value));
      return Data::create(value->asData()->vector(), mutableLeaves);
    case ValueKind::Number:
    case ValueKind::Boolean:
    case ValueKind::Date:
      return Ref<Value>::retain(const_cast<Value*>(value));
  }
  return nullptr;
}

// String

Ref<String> String::create(std::string_view utf8, bool isMutable) {
  return Ref<String>::adopt(new String(utf8, isMutable));
}

bool String::setText(std::string_view utf8) {
  if (!isMutable()) return false;
  m_text.assign(utf8);
  // Without this reset, hashValue would go on returning the hash of the old text.
  m_hash.store(0, std::memory_order_relaxed);
  return true;
}

bool String::append(std::string_view utf8) {
  if (!isMutable()) return false;
  m_text.append(utf8);
  m_hash.store(0, std::memory_order_relaxed);
  return true;
}

// Zero means "not yet computed" in m_hash, so a text that hashes to zero gets 1 instead.
// Dictionary lookups by string_view use this same function, which is why they find String keys.
size_t String::hashText(std::string_view utf8) {
  size_t h = _HashBytes(utf8.data(), utf8.size(), _HashSeed() ^ 0x57c1);
  return h ? h : 1;
}

// Threads that meet here while the text is unchanged compute the same value, so relaxed order is
// enough and the worst outcome is work done twice.
size_t String::hashValue() const {
  size_t h = m_hash.load(std::memory_order_relaxed);
  if (h == 0) {
    h = hashText(m_text);
    m_hash.store(h, std::memory_order_relaxed);
  }
  return h;
}

// Number

Ref<Number> Number::create(int64_t value) {
  auto* n = new Number(Representation::Signed);
  n->m_signed = value;
  return Ref<Number>::adopt(n);
}

// A value that fits in int64_t becomes Signed, so an integer has one representation: 5 is Signed,
// 9223372036854775808 is Unsigned. Equality and exactInt64 depend on this.
Ref<Number> Number::createUnsigned(uint64_t value) {
  if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return create(static_cast<int64_t>(value));
  }
  auto* n = new Number(Representation::Unsigned);
  n->m_unsigned = value;
  return Ref<Number>::adopt(n);
}

// A whole real stays Real: 2.0 does not become Signed 2, though the two compare equal and hash
// alike.
Ref<Number> Number::createReal(double value) {
  auto* n = new Number(Representation::Real);
  n->m_real = value;
  return Ref<Number>::adopt(n);
}

bool Number::exactInt64(int64_t* out) const {
  switch (m_rep) {
    case Representation::Signed: *out = m_signed; return true;
    case Representation::Unsigned: return false;  // always above INT64_MAX
    case Representation::Real:
      // The upper bound is strict because 2^63 is one above INT64_MAX. NaN fails the negated range
      // test and 1.5 the trunc test; on false, `out` is left as it was.
      if (!(m_real >= -kTwo63 && m_real < kTwo63) || std::trunc(m_real) != m_real) return false;
      *out = static_cast<int64_t>(m_real);
      return true;
  }
  return false;
}

// Gives an approximation where exactInt64 refuses: -1.9 is cut to -1, a value out of range stops
// at the nearer limit, and NaN gives 0.
int64_t Number::int64Value() const {
  switch (m_rep) {
    case Representation::Signed: return m_signed;
    case Representation::Unsigned: return std::numeric_limits<int64_t>::max();
    case Representation::Real:
      if (std::isnan(m_real)) return 0;
      if (m_real >= kTwo63) return std::numeric_limits<int64_t>::max();
      if (m_real < -kTwo63) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(m_real);
  }
  return 0;
}

// A negative Signed number keeps its bits, so -1 gives 18446744073709551615; _NumbersEqual uses
// this to compare two signed numbers. Reals are clamped instead: -1.0 gives 0, and -0.5 is cut to
// 0.
uint64_t Number::uint64Value() const {
  switch (m_rep) {
    case Representation::Signed: return static_cast<uint64_t>(m_signed);
    case Representation::Unsigned: return m_unsigned;
    case Representation::Real:
      if (std::isnan(m_real) || m_real <= -1.0) return 0;
      if (m_real >= kTwo64) return std::numeric_limits<uint64_t>::max();
      return static_cast<uint64_t>(m_real);
  }
  return 0;
}

double Number::doubleValue() const {
  switch (m_rep) {
    case Representation::Signed: return static_cast<double>(m_signed);
    case Representation::Unsigned: return static_cast<double>(m_unsigned);
    case Representation::Real: return m_real;
  }
  return 0;
}

// Integer forms are tried first so that numbers of different representation that compare equal
// hash alike. 3 and 3.0 both pass exactInt64, and 2^63 mixes the same unsigned value whether it is
// Unsigned or Real. Fractions, infinities, NaN and whole reals beyond both ranges are hashed by
// their bits.
size_t Number::hashValue() const {
  int64_t i;
  if (exactInt64(&i)) return _SeededMix(static_cast<uint64_t>(i));
  uint64_t u;
  if (m_rep == Representation::Unsigned) return _SeededMix(m_unsigned);
  if (_RealExactUnsigned(m_real, &u)) return _SeededMix(u);
  return _SeededMix(std::bit_cast<uint64_t>(m_real + 0.0));  // -0.0 hashes as 0.0
}

// Boolean

Boolean* Boolean::trueValue() {
  static Boolean* const value = new Boolean(true);  // never released
  return value;
}

Boolean* Boolean::falseValue() {
  static Boolean* const value = new Boolean(false);  // never released
  return value;
}

// Retains the shared instance for the caller, whose later release then leaves the original
// reference in place.
Ref<Boolean> Boolean::get(bool value) { return Ref<Boolean>::retain(value ? trueValue() : falseValue()); }

// Data

Ref<Data> Data::create(const void* bytes, size_t size, bool isMutable) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  // The size is tested first because `bytes` may be null for empty input.
  return Ref<Data>::adopt(new Data(size ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>(), isMutable));
}

Ref<Data> Data::create(std::vector<uint8_t> bytes, bool isMutable) {
  return Ref<Data>::adopt(new Data(std::move(bytes), isMutable));
}

// The pointer leads into the vector's storage, so append, resize and setBytes may make it invalid.
// It may also be null for mutable data that is empty.
uint8_t* Data::mutableBytes() { return isMutable() ? m_bytes.data() : nullptr; }

bool Data::append(const void* bytes, size_t size) {
  // Null is accepted together with size zero, and the call then succeeds without a change.
  if (!isMutable() || (!bytes && size)) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  m_bytes.insert(m_bytes.end(), p, p + size);
  return true;
}

bool Data::resize(size_t size) {
  if (!isMutable()) return false;
  // Bytes added by growing are zero.
  m_bytes.resize(size);
  return true;
}

bool Data::setBytes(const void* bytes, size_t size) {
  if (!isMutable() || (!bytes && size)) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  m_bytes.assign(p, p + size);
  return true;
}

// Date

Ref<Date> Date::create(double secondsSince2001) { return Ref<Date>::adopt(new Date(secondsSince2001)); }

// Array

Ref<Array> Array::create(bool isMutable, size_t reserve) {
  auto array = Ref<Array>::adopt(new Array(isMutable));
  if (reserve) array->m_items.reserve(reserve);
  return array;
}

// Null is refused here and in insert and set, so equals and hash can use the items without
// checking them.
bool Array::append(ValuePtr value) {
  if (!isMutable() || !value) return false;
  m_items.push_back(std::move(value));
  return true;
}

bool Array::insert(size_t index, ValuePtr value) {
  // An index equal to the count is allowed and appends; set and remove need an existing index.
  if (!isMutable() || !value || index > m_items.size()) return false;
  m_items.insert(m_items.begin() + static_cast<ptrdiff_t>(index), std::move(value));
  return true;
}

bool Array::set(size_t index, ValuePtr value) {
  if (!isMutable() || !value || index >= m_items.size()) return false;
  m_items[index] = std::move(value);
  return true;
}

bool Array::remove(size_t index) {
  if (!isMutable() || index >= m_items.size()) return false;
  m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(index));
  return true;
}

bool Array::removeAll() {
  if (!isMutable()) return false;
  m_items.clear();
  return true;
}

// Dictionary

Ref<Dictionary> Dictionary::create(bool isMutable, size_t reserve) {
  auto dict = Ref<Dictionary>::adopt(new Dictionary(isMutable));
  if (reserve) dict->m_entries.reserve(reserve);
  return dict;
}

// Returns a position in m_entries, or -1. `hash` must be the key's own hash, since a wrong one
// hides an entry that is there.
ptrdiff_t Dictionary::find(const Value& key, size_t hash) const {
  if (m_index.empty()) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (m_entries[i].hash == hash && m_entries[i].key->equals(key)) return static_cast<ptrdiff_t>(i);
    }
    return -1;
  }
  // The index size is a power of two, so the mask stands in for a modulo: with 32 slots, hash 95
  // starts at slot 31 and moves on to slot 0. The search ends at a free slot, and there is one
  // because at most half are taken.
  const size_t mask = m_index.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    uint32_t e = m_index[slot];
    // A slot holds the entry's position plus one, which leaves zero to mark a free slot.
    if (e == 0) return -1;
    const Entry& entry = m_entries[e - 1];
    if (entry.hash == hash && entry.key->equals(key)) return static_cast<ptrdiff_t>(e - 1);
  }
}

ptrdiff_t Dictionary::find(std::string_view key, size_t hash) const {
  // Lets a string key be looked up without building a String. The kind test comes before asString,
  // which gives null for other kinds whose hash happens to match.
  auto matches = [&](const Entry& entry) {
    return entry.hash == hash && entry.key->isString() && entry.key->asString()->view() == key;
  };
  if (m_index.empty()) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (matches(m_entries[i])) return static_cast<ptrdiff_t>(i);
    }
    return -1;
  }
  const size_t mask = m_index.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    uint32_t e = m_index[slot];
    if (e == 0) return -1;
    if (matches(m_entries[e - 1])) return static_cast<ptrdiff_t>(e - 1);
  }
}

// The result carries no reference of its own, so retain it before a change that could drop the
// entry.
Value* Dictionary::get(const Value& key) const {
  ptrdiff_t i = find(key, key.hash());
  return i < 0 ? nullptr : m_entries[static_cast<size_t>(i)].value.get();
}

Value* Dictionary::get(std::string_view key) const {
  ptrdiff_t i = find(key, String::hashText(key));
  return i < 0 ? nullptr : m_entries[static_cast<size_t>(i)].value.get();
}

// The entry must not be indexed yet, and a slot must be free, or the loop would not end. Both
// callers keep the table at most half full.
void Dictionary::indexInsert(uint32_t entryIndex, size_t hash) {
  const size_t mask = m_index.size() - 1;
  size_t slot = hash & mask;
  while (m_index[slot] != 0) slot = (slot + 1) & mask;
  m_index[slot] = entryIndex + 1;
}

void Dictionary::rebuildIndex() {
  // Also reached when removals bring the count back to eight, which drops the index and returns to
  // scanning.
  if (m_entries.size() <= kLinearScanLimit) {
    m_index.clear();
    return;
  }
  // Twice the count, rounded up to a power of two: 9 entries get 32 slots. These last through 16
  // entries; the 17th needs 34 and brings a rebuild with 64.
  size_t capacity = std::bit_ceil(m_entries.size() * 2);
  m_index.assign(capacity, 0);
  for (size_t i = 0; i < m_entries.size(); ++i) indexInsert(static_cast<uint32_t>(i), m_entries[i].hash);
}

// The caller must have found that the key is absent. A mutable key is replaced by an immutable
// copy, so that later edits to the caller's object do not leave the stored hash out of date. The
// copy equals the key, so `hash` still fits it.
void Dictionary::insertNew(ValuePtr key, ValuePtr value, size_t hash) {
  if (key->isMutable()) key = ValueDeepCopy(key.get(), Mutability::Immutable);
  m_entries.push_back(Entry{std::move(key), std::move(value), hash});
  if (m_entries.size() <= kLinearScanLimit) return;
  if (m_index.empty() || m_entries.size() * 2 > m_index.size()) {
    rebuildIndex();
  } else {
    indexInsert(static_cast<uint32_t>(m_entries.size() - 1), hash);
  }
}

bool Dictionary::set(ValuePtr key, ValuePtr value) {
  if (!isMutable() || !key || !value) return false;
  const size_t hash = key->hash();
  ptrdiff_t i = find(*key, hash);
  // A key that is present keeps its object and its position, and just the value changes: setting
  // 1.0 after 1 leaves the key 1 with the new value.
  if (i >= 0) {
    m_entries[static_cast<size_t>(i)].value = std::move(value);
    return true;
  }
  insertNew(std::move(key), std::move(value), hash);
  return true;
}

bool Dictionary::set(std::string_view key, ValuePtr value) {
  if (!isMutable() || !value) return false;
  const size_t hash = String::hashText(key);
  ptrdiff_t i = find(key, hash);
  if (i >= 0) {
    m_entries[static_cast<size_t>(i)].value = std::move(value);
    return true;
  }
  // The hash computed from the text is valid for the new String as well, because String::hashValue
  // uses the same function.
  insertNew(String::create(key), std::move(value), hash);
  return true;
}

// The remaining entries keep their order, but those after the gap move down by one, so the
// positions in the index would point at the wrong entries. Rebuilding makes a removal cost time in
// proportion to the number of entries.
void Dictionary::eraseAt(size_t index) {
  m_entries.erase(m_entries.begin() + static_cast<ptrdiff_t>(index));
  rebuildIndex();
}

// False covers both an immutable dictionary and a key that is not there.
bool Dictionary::remove(const Value& key) {
  if (!isMutable()) return false;
  ptrdiff_t i = find(key, key.hash());
  if (i < 0) return false;
  eraseAt(static_cast<size_t>(i));
  return true;
}

bool Dictionary::remove(std::string_view key) {
  if (!isMutable()) return false;
  ptrdiff_t i = find(key, String::hashText(key));
  if (i < 0) return false;
  eraseAt(static_cast<size_t>(i));
  return true;
}

bool Dictionary::removeAll() {
  if (!isMutable()) return false;
  m_entries.clear();
  // A slot left behind would point at an entry that is gone. An empty index sends find back to the
  // plain scan.
  m_index.clear();
  return true;
}

}  // namespace wb
