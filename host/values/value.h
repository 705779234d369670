#pragma once
// Property-list values: dictionary, array, string, number, Boolean, data and
// date. Values are reference-counted and shared by reference: a mutable
// container changed in place is seen by every holder. Create functions return
// an owning Ref; accessors such as Dictionary::get return borrowed pointers,
// valid while the container holds the value.
//
// Reference counts are atomic, so values may be shared between threads; the
// contents are not synchronised: a mutable value must not be changed while
// another thread reads it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wb {

enum class ValueKind : uint8_t { Dictionary, Array, String, Number, Boolean, Data, Date };

// How a reader or a copy makes the values it creates.
enum class Mutability : uint8_t {
  Immutable,
  MutableContainers,
  MutableContainersAndLeaves,
};

class Value;
class Dictionary;
class Array;
class String;
class Number;
class Boolean;
class Data;
class Date;

// Intrusive owning reference. Ref<T>::adopt takes over a reference the caller
// owns (a freshly created object); Ref<T>::retain adds one.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const Ref& other) : m_ptr(other.m_ptr) { if (m_ptr) m_ptr->retain(); }
  Ref(Ref&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& other) : m_ptr(other.get()) { if (m_ptr) m_ptr->retain(); }
  template <class U>
  Ref(Ref<U>&& other) noexcept : m_ptr(other.leak()) {}
  ~Ref() { if (m_ptr) m_ptr->release(); }

  Ref& operator=(Ref other) noexcept { std::swap(m_ptr, other.m_ptr); return *this; }

  static Ref adopt(T* ptr) { Ref r; r.m_ptr = ptr; return r; }
  static Ref retain(T* ptr) { if (ptr) ptr->retain(); return adopt(ptr); }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  // Gives up ownership without releasing.
  T* leak() { return std::exchange(m_ptr, nullptr); }
  void reset() { Ref().swap(*this); }
  void swap(Ref& other) noexcept { std::swap(m_ptr, other.m_ptr); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.m_ptr == b.m_ptr; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.m_ptr == nullptr; }

 private:
  T* m_ptr = nullptr;
};

using ValuePtr = Ref<Value>;

class Value {
 public:
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  ValueKind kind() const { return m_kind; }
  bool isMutable() const { return m_mutable; }
  // Makes this one value immutable (not its children). Only its creator may
  // do so, before it is shared.
  void freeze() { m_mutable = false; }

  bool isDictionary() const { return m_kind == ValueKind::Dictionary; }
  bool isArray() const { return m_kind == ValueKind::Array; }
  bool isString() const { return m_kind == ValueKind::String; }
  bool isNumber() const { return m_kind == ValueKind::Number; }
  bool isBoolean() const { return m_kind == ValueKind::Boolean; }
  bool isData() const { return m_kind == ValueKind::Data; }
  bool isDate() const { return m_kind == ValueKind::Date; }

  // Checked downcasts: nullptr when the value is of another kind.
  Dictionary* asDictionary();
  const Dictionary* asDictionary() const;
  Array* asArray();
  const Array* asArray() const;
  String* asString();
  const String* asString() const;
  Number* asNumber();
  const Number* asNumber() const;
  Boolean* asBoolean();
  const Boolean* asBoolean() const;
  Data* asData();
  const Data* asData() const;
  Date* asDate();
  const Date* asDate() const;

  // Equality by value: kinds must match, except that numbers compare by their
  // mathematical value (5 equals 5.0). Containers compare deeply.
  bool equals(const Value& other) const;
  // Consistent with equals(): equal values hash equally. Seeded per process,
  // so a value hashes differently in another run: never store a hash.
  size_t hash() const;

  void retain() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release() const {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }
  // Several references at once, for a holder that hands out many.
  void retain(uint32_t count) const { m_refs.fetch_add(count, std::memory_order_relaxed); }
  void release(uint32_t count) const {
    if (m_refs.fetch_sub(count, std::memory_order_acq_rel) == count) destroy();
  }
  uint32_t refCount() const { return m_refs.load(std::memory_order_relaxed); }

 protected:
  Value(ValueKind kind, bool isMutable) : m_kind(kind), m_mutable(isMutable) {}
  ~Value() = default;

 private:
  void destroy() const;

  mutable std::atomic<uint32_t> m_refs{1};
  ValueKind m_kind;
  bool m_mutable;
};

// Null-safe helpers over borrowed pointers.
bool ValueEquals(const Value* a, const Value* b);  // two nulls are equal
const char* ValueKindName(ValueKind kind);          // "dictionary", "array", ...

// A deep copy: containers (and strings and data, with leaves) made with the
// given mutability. Numbers, Booleans and dates have no mutable form and are
// shared; so are immutable leaves when only containers are to be mutable.
ValuePtr ValueDeepCopy(const Value* value, Mutability mutability);

class String final : public Value {
 public:
  static Ref<String> create(std::string_view utf8, bool isMutable = false);

  std::string_view view() const { return m_text; }
  const std::string& str() const { return m_text; }
  size_t size() const { return m_text.size(); }
  bool empty() const { return m_text.empty(); }

  // Mutations fail (false) on an immutable string.
  bool setText(std::string_view utf8);
  bool append(std::string_view utf8);

  size_t hashValue() const;
  static size_t hashText(std::string_view utf8);

 private:
  friend class Value;
  String(std::string_view text, bool isMutable) : Value(ValueKind::String, isMutable), m_text(text) {}
  std::string m_text;
  mutable std::atomic<size_t> m_hash{0};  // 0 while not computed
};

class Number final : public Value {
 public:
  enum class Representation : uint8_t { Signed, Unsigned, Real };

  static Ref<Number> create(int64_t value);
  static Ref<Number> createUnsigned(uint64_t value);  // Signed when it fits
  static Ref<Number> createReal(double value);

  Representation representation() const { return m_rep; }
  bool isReal() const { return m_rep == Representation::Real; }
  bool isInteger() const { return m_rep != Representation::Real; }

  // True with the value when the number is exactly a signed 64-bit integer
  // (a real with no fraction in range counts; NaN and infinities do not).
  bool exactInt64(int64_t* out) const;
  // Truncating conversions, saturating at the limits (NaN gives 0).
  int64_t int64Value() const;
  uint64_t uint64Value() const;
  double doubleValue() const;

  size_t hashValue() const;

 private:
  friend class Value;
  Number(Representation rep) : Value(ValueKind::Number, false), m_rep(rep) {}
  Representation m_rep;
  union {
    int64_t m_signed;
    uint64_t m_unsigned;
    double m_real;
  };
};

class Boolean final : public Value {
 public:
  // The two shared Boolean values; they live for the whole process.
  static Ref<Boolean> get(bool value);
  static Boolean* trueValue();
  static Boolean* falseValue();
  bool value() const { return m_value; }

 private:
  friend class Value;
  explicit Boolean(bool value) : Value(ValueKind::Boolean, false), m_value(value) {}
  bool m_value;
};

class Data final : public Value {
 public:
  static Ref<Data> create(const void* bytes, size_t size, bool isMutable = false);
  static Ref<Data> create(std::vector<uint8_t> bytes, bool isMutable = false);

  const uint8_t* bytes() const { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }
  std::span<const uint8_t> span() const { return m_bytes; }
  const std::vector<uint8_t>& vector() const { return m_bytes; }

  // Mutations fail (false / nullptr) on immutable data.
  uint8_t* mutableBytes();
  bool append(const void* bytes, size_t size);
  bool resize(size_t size);  // new bytes are zero
  bool setBytes(const void* bytes, size_t size);

 private:
  friend class Value;
  Data(std::vector<uint8_t> bytes, bool isMutable)
      : Value(ValueKind::Data, isMutable), m_bytes(std::move(bytes)) {}
  std::vector<uint8_t> m_bytes;
};

// A point in time: seconds since 2001-01-01 00:00:00 UTC.
class Date final : public Value {
 public:
  static constexpr double kUnixEpochOffset = 978307200.0;  // 2001-01-01 in Unix seconds

  static Ref<Date> create(double secondsSince2001);
  static Ref<Date> createFromUnix(double unixSeconds) { return create(unixSeconds - kUnixEpochOffset); }
  double secondsSince2001() const { return m_time; }
  double unixSeconds() const { return m_time + kUnixEpochOffset; }

 private:
  friend class Value;
  explicit Date(double time) : Value(ValueKind::Date, false), m_time(time) {}
  double m_time;
};

class Array final : public Value {
 public:
  static Ref<Array> create(bool isMutable = true, size_t reserve = 0);

  size_t count() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }
  // Borrowed; nullptr past the end.
  Value* at(size_t index) const { return index < m_items.size() ? m_items[index].get() : nullptr; }
  std::span<const ValuePtr> items() const { return m_items; }
  const ValuePtr* begin() const { return m_items.data(); }
  const ValuePtr* end() const { return m_items.data() + m_items.size(); }

  // Mutations fail (false) on an immutable array, on a null value and on an
  // index out of range.
  bool append(ValuePtr value);
  bool insert(size_t index, ValuePtr value);  // index may equal count()
  bool set(size_t index, ValuePtr value);
  bool remove(size_t index);
  bool removeAll();
  void reserve(size_t count) { m_items.reserve(count); }

 private:
  friend class Value;
  explicit Array(bool isMutable) : Value(ValueKind::Array, isMutable) {}
  std::vector<ValuePtr> m_items;
};

// Keys are values compared by value (strings in practice). Entries enumerate
// in insertion order; replacing a key's value keeps its place. Mutable keys
// are copied to immutable ones when stored.
class Dictionary final : public Value {
 public:
  struct Entry {
    ValuePtr key;
    ValuePtr value;
    size_t hash;
  };

  static Ref<Dictionary> create(bool isMutable = true, size_t reserve = 0);

  size_t count() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  std::span<const Entry> entries() const { return m_entries; }
  const Entry* begin() const { return m_entries.data(); }
  const Entry* end() const { return m_entries.data() + m_entries.size(); }

  // Borrowed; nullptr when absent.
  Value* get(const Value& key) const;
  Value* get(std::string_view key) const;
  bool contains(std::string_view key) const { return get(key) != nullptr; }

  // Mutations fail (false) on an immutable dictionary and on null arguments.
  bool set(ValuePtr key, ValuePtr value);
  bool set(std::string_view key, ValuePtr value);
  // False when immutable or when the key was absent.
  bool remove(const Value& key);
  bool remove(std::string_view key);
  bool removeAll();
  void reserve(size_t count) { m_entries.reserve(count); }

 private:
  friend class Value;
  explicit Dictionary(bool isMutable) : Value(ValueKind::Dictionary, isMutable) {}

  ptrdiff_t find(const Value& key, size_t hash) const;
  ptrdiff_t find(std::string_view key, size_t hash) const;
  void insertNew(ValuePtr key, ValuePtr value, size_t hash);
  void eraseAt(size_t index);
  void rebuildIndex();
  void indexInsert(uint32_t entryIndex, size_t hash);

  std::vector<Entry> m_entries;
  // Open-addressing table of entry indexes + 1 (0 is empty), built once the
  // dictionary outgrows a linear scan.
  std::vector<uint32_t> m_index;
};

// Convenience constructors for the common leaves.
inline Ref<String> MakeString(std::string_view utf8) { return String::create(utf8); }
inline Ref<Number> MakeNumber(int64_t value) { return Number::create(value); }
inline Ref<Number> MakeReal(double value) { return Number::createReal(value); }
inline Ref<Boolean> MakeBoolean(bool value) { return Boolean::get(value); }
inline Ref<Data> MakeData(const void* bytes, size_t size) { return Data::create(bytes, size); }

}  // namespace wb
