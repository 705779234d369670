#pragma once
// Keyed archives: a graph of objects written as one XML property list and
// read back with secure coding. Every object is recorded once in an object
// table under its class name, and refers to other objects and containers by
// their index in the table, so shared objects and cycles (a parent and its
// children) come back linked as they were.
//
// Reading treats the bytes as hostile: the document, the object table and
// every container are bounded and every reference is checked before any
// object is made; each decode names the classes it accepts and refuses any
// other; only classes of the reader's registry are ever made. A refused
// archive fails with one status and one "### " line.
//
// An archiver or unarchiver is used by one thread at a time.
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wb {

class KeyedArchiver;
class KeyedUnarchiver;

// Limits of what a reader accepts (and a writer writes).
struct KeyedArchiveLimits {
  size_t maxBytes = 32u << 20;
  size_t maxObjects = 1u << 20;
  size_t maxContainerCount = 1u << 18;  // entries of one dictionary, items of one array
  size_t maxDepth = 512;                // references followed from a top-level key
};

// The class names under which property-list values are recorded and named in
// the accepted classes of a decode. Booleans count as numbers.
inline constexpr char kArchiveClass_Dictionary[] = "dictionary";
inline constexpr char kArchiveClass_Array[] = "array";
inline constexpr char kArchiveClass_String[] = "string";
inline constexpr char kArchiveClass_Number[] = "number";
inline constexpr char kArchiveClass_Data[] = "data";
inline constexpr char kArchiveClass_Date[] = "date";

// An object that can be archived. Objects are shared: one object referred to
// twice is written once.
class KeyedCodable {
 public:
  virtual ~KeyedCodable() = default;
  // The name it is recorded under; the reader's registry makes it back.
  virtual const char* archiveClassName() const = 0;
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
  // Reads the object's keys into a freshly made object. A failure status
  // (or a failure of the coder) refuses the whole archive.
  virtual MXPStatus initWithCoder(KeyedUnarchiver& coder) = 0;
};
using KeyedCodablePtr = std::shared_ptr<KeyedCodable>;

struct ArchiveEntry;

// A value that may hold archived objects: a property-list value, an object,
// or an array or dictionary of such items (a dictionary of nodes keyed by
// address, an array of children).
struct ArchiveItem {
  enum class Kind : uint8_t { None, Value, Object, Array, Dictionary };
  Kind kind = Kind::None;
  ValuePtr value;
  KeyedCodablePtr object;
  std::vector<ArchiveItem> items;                             // Array
  std::vector<ArchiveEntry> entries;  // Dictionary

  static ArchiveItem FromValue(ValuePtr value);
  static ArchiveItem FromObject(KeyedCodablePtr object);
  static ArchiveItem FromItems(std::vector<ArchiveItem> items);
  static ArchiveItem FromEntries(std::vector<ArchiveEntry> entries);
  bool empty() const { return kind == Kind::None; }
  // Dictionary: the item of the key, or null.
  const ArchiveItem* find(std::string_view key) const;
  // The object when the item is one of class T, else null.
  template <class T>
  std::shared_ptr<T> objectAs() const {
    return kind == Kind::Object ? std::dynamic_pointer_cast<T>(object) : nullptr;
  }
};

struct ArchiveEntry {
  std::string key;
  ArchiveItem item;
};

// Writes the keys of the top level and, through each object's
// encodeWithCoder, the keys of every object reached.
class KeyedArchiver {
 public:
  KeyedArchiver();
  ~KeyedArchiver();
  KeyedArchiver(const KeyedArchiver&) = delete;
  KeyedArchiver& operator=(const KeyedArchiver&) = delete;

  // Called once for each object before its keys are written (the object may
  // be stamped then).
  void setWillEncodeObject(std::function<void(const KeyedCodable&)> hook) { m_willEncode = std::move(hook); }

  // Each writes one key of the object being encoded (the top level outside
  // encodeWithCoder). A null value or object writes nothing.
  void encodeInt64(const char* key, int64_t value);
  void encodeBool(const char* key, bool value);
  void encodeValue(const char* key, const Value* value);
  void encodeObject(const char* key, const KeyedCodablePtr& object);
  void encodeItem(const char* key, const ArchiveItem& item);

  // The archive as an XML property list. kMXPStatus_Unsupported for a value
  // that property lists cannot hold (a dictionary key that is no string),
  // kMXPStatus_TooLarge beyond the reader's limits, else the XML writer's
  // status.
  MXPStatus finish(std::vector<uint8_t>* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::function<void(const KeyedCodable&)> m_willEncode;
};

// Makes the registered classes from their names. Each class names its
// superclasses, so that a decode may accept a class and all below it.
class KeyedArchiveRegistry {
 public:
  using Factory = std::function<KeyedCodablePtr()>;
  void add(std::string name, std::vector<std::string> superclasses, Factory factory);
  // True when `name` is `ancestor` or one of its registered superclasses is.
  bool isKindOf(std::string_view name, std::string_view ancestor) const;
  const Factory* factory(std::string_view name) const;

 private:
  struct Entry {
    std::vector<std::string> superclasses;
    Factory factory;
  };
  std::map<std::string, Entry, std::less<>> m_entries;
};

// The classes a decode accepts: property-list kinds by their class names, and
// registered classes with every class below them.
using ArchiveClasses = std::initializer_list<const char*>;

class KeyedUnarchiver {
 public:
  // Reads and checks the whole archive; no object is made yet.
  // kMXPStatus_BadArgument for no out or registry; kMXPStatus_TooLarge over a
  // limit; kMXPStatus_Malformed for a document that is no keyed archive, or an
  // object table with a bad entry or a reference outside it; else the XML
  // reader's status. The registry must outlive the unarchiver.
  static MXPStatus Create(std::span<const uint8_t> bytes, const KeyedArchiveRegistry* registry,
                          std::unique_ptr<KeyedUnarchiver>* out, const KeyedArchiveLimits& limits = {});
  ~KeyedUnarchiver();

  // The keys of the object being decoded (the top level outside initWithCoder).
  bool containsKey(const char* key) const;
  // Absent or of another kind: the default, and no failure.
  int64_t decodeInt64(const char* key, int64_t absent = 0);
  bool decodeBool(const char* key, bool absent = false);
  // A property-list value whose every container and leaf is of an accepted
  // class; null when absent. Anything else refuses the archive.
  ValuePtr decodeValue(const char* key, ArchiveClasses accepted);
  // Any item: objects, values and containers of the accepted classes.
  ArchiveItem decodeItem(const char* key, ArchiveClasses accepted);

  // The first failure, which stays: every decode after it answers nothing.
  MXPStatus status() const { return m_status; }
  // Refuses the archive from an object's own checks.
  void fail(MXPStatus status, const char* what);
  // Every object made, in the order made.
  const std::vector<KeyedCodablePtr>& decodedObjects() const { return m_made; }

 private:
  KeyedUnarchiver() = default;
  struct Accepted;
  ArchiveItem decodeEncoded(const Value* encoded, const Accepted& accepted, size_t depth);
  ArchiveItem decodeEntry(size_t index, const Accepted& accepted, size_t depth);
  bool accepts(const Accepted& accepted, std::string_view className) const;

  const KeyedArchiveRegistry* m_registry = nullptr;
  KeyedArchiveLimits m_limits;
  ValuePtr m_document;
  const Array* m_objects = nullptr;     // borrowed from m_document
  const Dictionary* m_current = nullptr;  // the keys being decoded
  std::unordered_map<size_t, ArchiveItem> m_decoded;
  std::vector<KeyedCodablePtr> m_made;
  size_t m_depth = 0;
  MXPStatus m_status = kMXPStatus_NoError;
};

}  // namespace wb
