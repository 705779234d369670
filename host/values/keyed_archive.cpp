/*
 * Turns a graph of objects and property-list values into a flat table linked by index, and
 * rebuilds the graph from it. When writing, the encode calls fill the dictionary that
 * Impl::current points at, which moves to an object's own fields while that object encodes itself;
 * finish then wraps the table and the top keys and writes the XML. When reading, Create parses and
 * checks the table, and the decode calls follow references on demand, moving m_current and m_depth
 * in the same way around initWithCoder. Both directions keep their first failure, so callers may
 * run on and look at the status at the end.
 */
#include "host/values/keyed_archive.h"

#include "host/hostlog/host_log.h"
#include "host/values/xml_plist.h"

#include <algorithm>
#include <cstring>

// The document: {"archiver": "WBKeyedArchive", "version": 1, "top": keys,
// "objects": table}. Keys map to encoded values: a leaf (string, number,
// Boolean, data, date) stands inline, anything else is {"ref": index into
// the table}. A table entry is {"class": name} with "entries" (a dictionary
// of encoded values) for a dictionary, "items" (an array of encoded values)
// for an array, or "fields" (the keys the object wrote) for an object.
// Containers are written afresh wherever they occur, so a reader refuses a
// container referred to twice; only objects are shared.

namespace wb {

namespace {

constexpr char kArchiverName[] = "WBKeyedArchive";
constexpr int64_t kArchiveFormatVersion = 1;
constexpr char kKeyArchiver[] = "archiver";
constexpr char kKeyVersion[] = "version";
constexpr char kKeyTop[] = "top";
constexpr char kKeyObjects[] = "objects";
constexpr char kKeyClass[] = "class";
constexpr char kKeyEntries[] = "entries";
constexpr char kKeyItems[] = "items";
constexpr char kKeyFields[] = "fields";
constexpr char kKeyRef[] = "ref";

// The name by which a decode's accepted classes are matched against an inline value. Leaves carry
// no class name in the archive, so it is derived from their kind.
const char* _LeafClassName(const Value& value) {
  switch (value.kind()) {
    case ValueKind::String: return kArchiveClass_String;
    case ValueKind::Number: return kArchiveClass_Number;
    case ValueKind::Boolean: return kArchiveClass_Number;
    case ValueKind::Data: return kArchiveClass_Data;
    case ValueKind::Date: return kArchiveClass_Date;
    case ValueKind::Dictionary: return kArchiveClass_Dictionary;
    case ValueKind::Array: return kArchiveClass_Array;
  }
  return "";
}

// Tells the entries that may be referred to only once from the objects, which may be shared.
bool _IsContainerClass(std::string_view name) {
  return name == kArchiveClass_Dictionary || name == kArchiveClass_Array;
}

Ref<Dictionary> _Reference(size_t index) {
  Ref<Dictionary> ref = Dictionary::create(true, 1);
  ref->set(kKeyRef, MakeNumber(static_cast<int64_t>(index)));
  return ref;
}

// The table index an encoded value refers to, or -1 for a leaf; -2 for a
// dictionary that is no well-formed reference.
int64_t _ReferenceIndex(const Value* encoded) {
  const Dictionary* dictionary = encoded->asDictionary();
  // An inline array is malformed too: arrays are written as table entries, so only a reference may
  // stand here.
  if (!dictionary) return encoded->isArray() ? -2 : -1;
  if (dictionary->count() != 1) return -2;
  const Number* number = dictionary->get(kKeyRef) ? dictionary->get(kKeyRef)->asNumber() : nullptr;
  int64_t index = 0;
  // A negative index has to become -2 here. Passed on as it is, {"ref": -1} would be taken for a
  // leaf.
  if (!number || !number->exactInt64(&index) || index < 0) return -2;
  return index;
}

}  // namespace

// A null value gives an item of kind None, so that encoding it writes nothing.
ArchiveItem ArchiveItem::FromValue(ValuePtr value) {
  ArchiveItem item;
  if (value) {
    item.kind = Kind::Value;
    item.value = std::move(value);
  }
  return item;
}

ArchiveItem ArchiveItem::FromObject(KeyedCodablePtr object) {
  ArchiveItem item;
  if (object) {
    item.kind = Kind::Object;
    item.object = std::move(object);
  }
  return item;
}

// An empty list still gives kind Array, not None, so an empty array is written as a table entry of
// its own.
ArchiveItem ArchiveItem::FromItems(std::vector<ArchiveItem> items) {
  ArchiveItem item;
  item.kind = Kind::Array;
  item.items = std::move(items);
  return item;
}

ArchiveItem ArchiveItem::FromEntries(std::vector<ArchiveEntry> entries) {
  ArchiveItem item;
  item.kind = Kind::Dictionary;
  item.entries = std::move(entries);
  return item;
}

// Scans in order and answers the first entry of that key. In an item that is no dictionary the
// entries are normally empty, and the answer is null.
const ArchiveItem* ArchiveItem::find(std::string_view key) const {
  for (const auto& [name, item] : entries) {
    if (name == key) return &item;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Writing

struct KeyedArchiver::Impl {
  // Entries are only ever appended, so an index handed out in a reference stays right until
  // finish.
  Ref<Array> objects = Array::create(true);
  Ref<Dictionary> top = Dictionary::create(true);
  Dictionary* current = nullptr;  // the keys being written; top or an object's fields
  // Keyed by address: an encoded object must stay alive while the archiver is in use, or another
  // one made at the same address would be taken for it.
  std::unordered_map<const KeyedCodable*, size_t> objectIndex;
  // Nesting of the encode calls now running, raised and lowered by values, objects and item
  // containers alike.
  size_t depth = 0;
  MXPStatus status = kMXPStatus_NoError;
  KeyedArchiver* owner = nullptr;

  // Keeps the first failure. Encoding goes on after it, and finish reports it instead of writing.
  void failWith(MXPStatus failure) {
    if (status == kMXPStatus_NoError) status = failure;
  }

  // Returns the index of the new entry. The content is held by reference, which lets encodeObject
  // add its entry first and fill the fields afterwards.
  size_t addEntry(const char* className, const char* contentKey, ValuePtr content) {
    Ref<Dictionary> entry = Dictionary::create(true, 2);
    entry->set(kKeyClass, MakeString(className));
    entry->set(contentKey, std::move(content));
    objects->append(entry);
    return objects->count() - 1;
  }

  // Encodes a value depth first: a container's elements are encoded, and get their table entries,
  // before the container does. With an empty table, ["a", ["b"]] puts the inner array at index 0
  // and the outer at 1, and the result is {"ref": 1}. A leaf takes a level of depth as well while
  // it is encoded, so with a limit of 512 a leaf may lie within at most 511 containers.
  ValuePtr encodeValue(const Value& value) {
    if (++depth > KeyedArchiveLimits{}.maxDepth) {
      --depth;
      failWith(kMXPStatus_Unsupported);
      // Must not be null, since the loops below hand the result to set and append without a check.
      // The recorded failure keeps it out of any finished archive.
      return MakeString("");
    }
    ValuePtr encoded;
    if (const Dictionary* dictionary = value.asDictionary()) {
      Ref<Dictionary> entries = Dictionary::create(true, dictionary->count());
      for (const auto& entry : *dictionary) {
        if (!entry.key->isString()) failWith(kMXPStatus_Unsupported);
        else entries->set(entry.key, encodeValue(*entry.value));
      }
      encoded = _Reference(addEntry(kArchiveClass_Dictionary, kKeyEntries, entries));
    } else if (const Array* array = value.asArray()) {
      Ref<Array> items = Array::create(true, array->count());
      for (const ValuePtr& element : *array) items->append(encodeValue(*element));
      encoded = _Reference(addEntry(kArchiveClass_Array, kKeyItems, items));
    } else {
      // A leaf goes in as the caller's own value object, with a reference taken. The cast is
      // needed because ValuePtr holds a pointer to a non-const value.
      encoded = ValuePtr::retain(const_cast<Value*>(&value));
    }
    --depth;
    return encoded;
  }

  // Writes an object on its first visit and answers only a reference on later ones. Unlike a
  // container, an object gets its index before its contents are encoded: a child that refers back
  // to its parent finds the parent in objectIndex, and the recursion ends there.
  ValuePtr encodeObject(const KeyedCodable& object) {
    auto known = objectIndex.find(&object);
    if (known != objectIndex.end()) return _Reference(known->second);
    if (owner->m_willEncode) owner->m_willEncode(object);
    Ref<Dictionary> fields = Dictionary::create(true);
    const size_t index = addEntry(object.archiveClassName(), kKeyFields, fields);
    objectIndex.emplace(&object, index);
    // Past the limit the entry stays in the table with empty fields, but the failure stops finish
    // from writing it.
    if (++depth > KeyedArchiveLimits{}.maxDepth) {
      failWith(kMXPStatus_Unsupported);
    } else {
      // While the object encodes itself, the archiver's public encode calls write into its fields.
      // The previous target must come back afterwards, or the outer object's remaining keys would
      // land in this one.
      Dictionary* outer = std::exchange(current, fields.get());
      object.encodeWithCoder(*owner);
      current = outer;
    }
    --depth;
    return _Reference(index);
  }

  // Containers of items count towards the depth as the reader counts them.
  ValuePtr encodeItem(const ArchiveItem& item) {
    if (item.kind == ArchiveItem::Kind::Array || item.kind == ArchiveItem::Kind::Dictionary) {
      if (++depth > KeyedArchiveLimits{}.maxDepth) {
        --depth;
        failWith(kMXPStatus_Unsupported);
        // Null is fine here, unlike in encodeValue, because the callers of encodeItem skip a null
        // result.
        return nullptr;
      }
      ValuePtr encoded = encodeItemContainer(item);
      --depth;
      return encoded;
    }
    switch (item.kind) {
      case ArchiveItem::Kind::None: return nullptr;
      case ArchiveItem::Kind::Value: return item.value ? encodeValue(*item.value) : nullptr;
      case ArchiveItem::Kind::Object: return item.object ? encodeObject(*item.object) : nullptr;
      default: return nullptr;
    }
  }

  ValuePtr encodeItemContainer(const ArchiveItem& item) {
    switch (item.kind) {
      case ArchiveItem::Kind::Array: {
        Ref<Array> items = Array::create(true, item.items.size());
        for (const ArchiveItem& element : item.items) {
          ValuePtr encoded = encodeItem(element);
          // Elements that encode to nothing are dropped, not recorded as gaps: the items A, None,
          // B come back as two items, with B at position 1.
          if (encoded) items->append(std::move(encoded));
        }
        return _Reference(addEntry(kArchiveClass_Array, kKeyItems, items));
      }
      case ArchiveItem::Kind::Dictionary: {
        Ref<Dictionary> entries = Dictionary::create(true, item.entries.size());
        for (const auto& [key, element] : item.entries) {
          ValuePtr encoded = encodeItem(element);
          if (encoded) entries->set(key, std::move(encoded));
        }
        return _Reference(addEntry(kArchiveClass_Dictionary, kKeyEntries, entries));
      }
      default: return nullptr;
    }
  }

  // Reads current only after its argument has been encoded, by which time encodeObject has
  // restored it, so the key lands in the object that asked for it. A null key or an empty encoding
  // writes nothing.
  void put(const char* key, ValuePtr encoded) {
    if (!key || !encoded) return;
    current->set(key, std::move(encoded));
  }
};

KeyedArchiver::KeyedArchiver() : m_impl(std::make_unique<Impl>()) {
  m_impl->current = m_impl->top.get();
  m_impl->owner = this;
}

// Defaulted here and not in the header, because the unique_ptr needs the complete Impl to destroy
// it.
KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeInt64(const char* key, int64_t value) { m_impl->put(key, MakeNumber(value)); }
void KeyedArchiver::encodeBool(const char* key, bool value) { m_impl->put(key, MakeBoolean(value)); }

void KeyedArchiver::encodeValue(const char* key, const Value* value) {
  if (value) m_impl->put(key, m_impl->encodeValue(*value));
}

void KeyedArchiver::encodeObject(const char* key, const KeyedCodablePtr& object) {
  if (object) m_impl->put(key, m_impl->encodeObject(*object));
}

void KeyedArchiver::encodeItem(const char* key, const ArchiveItem& item) { m_impl->put(key, m_impl->encodeItem(item)); }

// Writes to `out` only on success; on a failure its former contents stay. A failure recorded
// during encoding comes before the table's size, and the size in bytes can be judged only once the
// XML is written.
MXPStatus KeyedArchiver::finish(std::vector<uint8_t>* out) {
  if (!out) return kMXPStatus_BadArgument;
  if (m_impl->status == kMXPStatus_NoError && m_impl->objects->count() > KeyedArchiveLimits{}.maxObjects) {
    m_impl->failWith(kMXPStatus_TooLarge);
  }
  if (m_impl->status != kMXPStatus_NoError) {
    HostLog_Failure("keyed archive: cannot encode (%d)", m_impl->status);
    return m_impl->status;
  }
  Ref<Dictionary> document = Dictionary::create(true, 4);
  document->set(kKeyArchiver, MakeString(kArchiverName));
  document->set(kKeyVersion, MakeNumber(kArchiveFormatVersion));
  document->set(kKeyTop, m_impl->top);
  document->set(kKeyObjects, m_impl->objects);
  std::vector<uint8_t> bytes;
  MXPStatus status = PropertyList_WriteXML(*document, &bytes);
  if (status == kMXPStatus_NoError && bytes.size() > KeyedArchiveLimits{}.maxBytes) status = kMXPStatus_TooLarge;
  if (status != kMXPStatus_NoError) {
    HostLog_Failure("keyed archive: cannot write (%d)", status);
    return status;
  }
  *out = std::move(bytes);
  return kMXPStatus_NoError;
}

// ---------------------------------------------------------------------------
// Registry

void KeyedArchiveRegistry::add(std::string name, std::vector<std::string> superclasses, Factory factory) {
  // Adding a name again replaces its former entry.
  m_entries[std::move(name)] = Entry{std::move(superclasses), std::move(factory)};
}

// Looks only at the list given for `name` and does not climb further, so a class must list all its
// ancestors, not just its parent. If C lists only B, and B lists A, then C is no kind of A.
bool KeyedArchiveRegistry::isKindOf(std::string_view name, std::string_view ancestor) const {
  // Equal names match without being registered, which is how "string", "array" and the other
  // property-list names pass.
  if (name == ancestor) return true;
  auto entry = m_entries.find(name);
  if (entry == m_entries.end()) return false;
  return std::find(entry->second.superclasses.begin(), entry->second.superclasses.end(), ancestor) !=
         entry->second.superclasses.end();
}

const KeyedArchiveRegistry::Factory* KeyedArchiveRegistry::factory(std::string_view name) const {
  auto entry = m_entries.find(name);
  return entry == m_entries.end() ? nullptr : &entry->second.factory;
}

// ---------------------------------------------------------------------------
// Reading

struct KeyedUnarchiver::Accepted {
  // The list does not own its names: they live as long as the caller's argument, so this must not
  // be kept beyond the decode call.
  ArchiveClasses names;
};

namespace {

// The checks of the whole table before anything is made: every entry has a
// known shape and bounded size, every reference points into the table, and
// no container is referred to twice.
class _TableCheck {
 public:
  _TableCheck(const Array& objects, size_t maxCount)
      : m_objects(objects), m_maxCount(maxCount), m_uses(objects.count(), 0) {}

  // Returns the first problem found, or null. The first loop checks the shape of the entries and
  // counts references, including those from entries that nothing reaches. The decode methods rely
  // on this and use the entries' classes and contents without null checks.
  const char* check(const Dictionary& top) {
    if (top.count() > m_maxCount) return "too many top-level keys";
    if (const char* problem = checkKeys(top)) return problem;
    for (size_t index = 0; index < m_objects.count(); ++index) {
      const Dictionary* entry = m_objects.at(index)->asDictionary();
      // Exactly the class and one content key; an entry with anything more is refused.
      if (!entry || entry->count() != 2) return "an object entry of the wrong shape";
      const String* className = entry->get(kKeyClass) ? entry->get(kKeyClass)->asString() : nullptr;
      if (!className || className->empty()) return "an object without a class";
      const Value* content = nullptr;
      if (className->view() == kArchiveClass_Array) {
        content = entry->get(kKeyItems);
        if (!content || !content->isArray()) return "an array without items";
        if (content->asArray()->count() > m_maxCount) return "an array too large";
        for (const ValuePtr& item : *content->asArray()) {
          if (const char* problem = checkEncoded(*item)) return problem;
        }
        continue;
      }
      // Any class name other than the two container names is taken for an object's. Whether the
      // registry knows it comes out only when the entry is decoded.
      content = entry->get(className->view() == kArchiveClass_Dictionary ? kKeyEntries : kKeyFields);
      if (!content || !content->isDictionary()) return "an object without its keys";
      if (content->asDictionary()->count() > m_maxCount) return "a dictionary too large";
      if (const char* problem = checkKeys(*content->asDictionary())) return problem;
    }
    // Needs a loop of its own, since the counts are complete only after the top keys and all
    // entries have been seen. The rule also shuts out endless nesting: a container that holds
    // itself has used up its one reference, so nothing reachable from the top can point to it.
    for (size_t index = 0; index < m_objects.count(); ++index) {
      if (m_uses[index] < 2) continue;
      const String* className = m_objects.at(index)->asDictionary()->get(kKeyClass)->asString();
      if (_IsContainerClass(className->view())) return "a container referred to twice";
    }
    return nullptr;
  }

 private:
  // String keys are required for objects' fields as well as for dictionaries; decodeEntry turns
  // dictionary keys into strings without asking again.
  const char* checkKeys(const Dictionary& keys) {
    for (const auto& entry : keys) {
      if (!entry.key->isString()) return "a key that is no string";
      if (const char* problem = checkEncoded(*entry.value)) return problem;
    }
    return nullptr;
  }
  const char* checkEncoded(const Value& encoded) {
    const int64_t index = _ReferenceIndex(&encoded);
    if (index == -1) return nullptr;
    if (index < 0) return "a malformed reference";
    if (static_cast<uint64_t>(index) >= m_objects.count()) return "a reference outside the object table";
    // Stops counting at 2, which is all the check needs. A byte left to run would be back at 0
    // after 256 references, and a shared container would pass.
    if (m_uses[static_cast<size_t>(index)] < 2) ++m_uses[static_cast<size_t>(index)];
    return nullptr;
  }

  const Array& m_objects;
  size_t m_maxCount;
  std::vector<uint8_t> m_uses;
};

}  // namespace

MXPStatus KeyedUnarchiver::Create(std::span<const uint8_t> bytes, const KeyedArchiveRegistry* registry,
                                  std::unique_ptr<KeyedUnarchiver>* out, const KeyedArchiveLimits& limits) {
  if (!out || !registry) return kMXPStatus_BadArgument;
  // Cleared first, so that the caller holds no earlier unarchiver after a failure.
  out->reset();
  // Checked before parsing, so that an oversized input costs no XML work.
  if (bytes.size() > limits.maxBytes) {
    HostLog_Failure("keyed archive: %zu bytes, over the limit", bytes.size());
    return kMXPStatus_TooLarge;
  }
  ValuePtr document;
  MXPStatus status = PropertyList_ReadXML(bytes, Mutability::Immutable, &document);
  if (status != kMXPStatus_NoError) {
    HostLog_Failure("keyed archive: not a property list (%d)", status);
    return status;
  }
  const Dictionary* root = document->asDictionary();
  const Value* archiver = root ? root->get(kKeyArchiver) : nullptr;
  const Value* version = root ? root->get(kKeyVersion) : nullptr;
  const Value* top = root ? root->get(kKeyTop) : nullptr;
  const Value* objects = root ? root->get(kKeyObjects) : nullptr;
  int64_t versionNumber = 0;
  // A missing key, a wrong kind and a wrong archiver name all count as malformed. The version is
  // compared only after this, so a document of another version gets its own status only if it has
  // these four keys in the expected kinds.
  if (!archiver || !archiver->asString() || archiver->asString()->view() != kArchiverName || !version ||
      !version->asNumber() || !version->asNumber()->exactInt64(&versionNumber) || !top || !top->isDictionary() ||
      !objects || !objects->isArray()) {
    HostLog_Failure("keyed archive: not a keyed archive");
    return kMXPStatus_Malformed;
  }
  if (versionNumber != kArchiveFormatVersion) {
    HostLog_Failure("keyed archive: format version %lld", static_cast<long long>(versionNumber));
    return kMXPStatus_UnsupportedVersion;
  }
  if (objects->asArray()->count() > limits.maxObjects) {
    HostLog_Failure("keyed archive: %zu objects, over the limit", objects->asArray()->count());
    return kMXPStatus_TooLarge;
  }
  _TableCheck check(*objects->asArray(), limits.maxContainerCount);
  if (const char* problem = check.check(*top->asDictionary())) {
    HostLog_Failure("keyed archive: %s", problem);
    return kMXPStatus_Malformed;
  }
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<KeyedUnarchiver> unarchiver(new KeyedUnarchiver());
  unarchiver->m_registry = registry;
  unarchiver->m_limits = limits;
  // These two pointers are borrowed from the document. Moving the owning pointer into m_document
  // below leaves the document itself in place, so they hold for the life of the unarchiver.
  unarchiver->m_objects = objects->asArray();
  unarchiver->m_current = top->asDictionary();
  unarchiver->m_document = std::move(document);
  *out = std::move(unarchiver);
  return kMXPStatus_NoError;
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

// Only the first failure is kept and logged; later ones, often its consequences, are dropped.
void KeyedUnarchiver::fail(MXPStatus status, const char* what) {
  if (m_status != kMXPStatus_NoError) return;
  m_status = status;
  HostLog_Failure("keyed archive: %s (%d)", what, status);
}

bool KeyedUnarchiver::containsKey(const char* key) const {
  return m_status == kMXPStatus_NoError && key && m_current->get(key) != nullptr;
}

// Also answers the default once the archive is refused, so initWithCoder can read on without
// checking after each key. A number that exactInt64 cannot give counts as absent.
int64_t KeyedUnarchiver::decodeInt64(const char* key, int64_t absent) {
  const Value* value = m_status == kMXPStatus_NoError && key ? m_current->get(key) : nullptr;
  int64_t number = 0;
  if (!value || !value->asNumber() || !value->asNumber()->exactInt64(&number)) return absent;
  return number;
}

bool KeyedUnarchiver::decodeBool(const char* key, bool absent) {
  const Value* value = m_status == kMXPStatus_NoError && key ? m_current->get(key) : nullptr;
  if (!value || !value->asBoolean()) return absent;
  return value->asBoolean()->value();
}

// A container with an object anywhere inside comes back from decodeItem as kind Array or
// Dictionary, not Value, and is refused here. None stands for an absent key or an earlier failure,
// and both give null.
ValuePtr KeyedUnarchiver::decodeValue(const char* key, ArchiveClasses accepted) {
  ArchiveItem item = decodeItem(key, accepted);
  if (item.kind == ArchiveItem::Kind::Value) return item.value;
  if (item.kind != ArchiveItem::Kind::None) fail(kMXPStatus_WrongKind, "an object where a value belongs");
  return nullptr;
}

ArchiveItem KeyedUnarchiver::decodeItem(const char* key, ArchiveClasses accepted) {
  const Value* encoded = m_status == kMXPStatus_NoError && key ? m_current->get(key) : nullptr;
  if (!encoded) return {};
  // Starts from the depth of the object being decoded, not from 0, so the limit covers the whole
  // chain of nested initWithCoder calls.
  ArchiveItem item = decodeEncoded(encoded, Accepted{accepted}, m_depth);
  if (m_status != kMXPStatus_NoError) return {};
  return item;
}

bool KeyedUnarchiver::accepts(const Accepted& accepted, std::string_view className) const {
  for (const char* name : accepted.names) {
    if (m_registry->isKindOf(className, name)) return true;
  }
  return false;
}

// Only following a reference adds to the depth. A top-level key that holds an array of objects
// reaches the array at depth 1 and its objects at depth 2, and an object that one of those refers
// to at depth 3.
ArchiveItem KeyedUnarchiver::decodeEncoded(const Value* encoded, const Accepted& accepted, size_t depth) {
  const int64_t index = _ReferenceIndex(encoded);
  if (index >= 0) return decodeEntry(static_cast<size_t>(index), accepted, depth + 1);
  if (!accepts(accepted, _LeafClassName(*encoded))) {
    fail(kMXPStatus_WrongKind, "a value of a class not accepted here");
    return {};
  }
  // Shares the leaf with the parsed document instead of copying it.
  return ArchiveItem::FromValue(ValuePtr::retain(const_cast<Value*>(encoded)));
}

// Decodes one table entry. Containers are rebuilt on each call; objects are made once and then
// found in m_decoded.
ArchiveItem KeyedUnarchiver::decodeEntry(size_t index, const Accepted& accepted, size_t depth) {
  if (m_status != kMXPStatus_NoError) return {};
  if (depth > m_limits.maxDepth) {
    fail(kMXPStatus_TooLarge, "nesting too deep");
    return {};
  }
  const Dictionary* entry = m_objects->at(index)->asDictionary();
  const std::string_view className = entry->get(kKeyClass)->asString()->view();
  // Comes before the lookup of known objects on purpose: an object already made for one key must
  // still be of a class that this key accepts.
  if (!accepts(accepted, className)) {
    HostLog_Failure("keyed archive: class '%.*s' is not accepted here", static_cast<int>(className.size()),
                    className.data());
    // Set directly, since the line above has already logged the failure with the class name. A
    // later call of fail then adds no second line.
    m_status = kMXPStatus_WrongKind;
    return {};
  }
  // With a cycle this may be an object whose initWithCoder is still running. The one that receives
  // it may keep the pointer but must not count on its keys having been read.
  if (auto known = m_decoded.find(index); known != m_decoded.end()) return known->second;

  if (className == kArchiveClass_Array) {
    const Array* items = entry->get(kKeyItems)->asArray();
    std::vector<ArchiveItem> decoded;
    decoded.reserve(items->count());
    // Stays true while every element is a plain value, and then a real Array is built. An empty
    // array is plain too, so even where objects are expected it comes back as kind Value with no
    // `items`.
    bool plain = true;
    for (const ValuePtr& item : *items) {
      // The elements are held to the same accepted list as the array: an array of strings needs
      // both "array" and "string" in it.
      decoded.push_back(decodeEncoded(item.get(), accepted, depth));
      if (m_status != kMXPStatus_NoError) return {};
      plain = plain && decoded.back().kind == ArchiveItem::Kind::Value;
    }
    if (!plain) return ArchiveItem::FromItems(std::move(decoded));
    Ref<Array> array = Array::create(true, decoded.size());
    for (ArchiveItem& item : decoded) array->append(std::move(item.value));
    array->freeze();
    return ArchiveItem::FromValue(std::move(array));
  }
  if (className == kArchiveClass_Dictionary) {
    const Dictionary* entries = entry->get(kKeyEntries)->asDictionary();
    std::vector<ArchiveEntry> decoded;
    decoded.reserve(entries->count());
    // As for arrays: one object among the entries makes the whole result an item of kind
    // Dictionary, and an empty dictionary comes back as a Value.
    bool plain = true;
    for (const auto& element : *entries) {
      decoded.push_back({element.key->asString()->str(), decodeEncoded(element.value.get(), accepted, depth)});
      if (m_status != kMXPStatus_NoError) return {};
      plain = plain && decoded.back().item.kind == ArchiveItem::Kind::Value;
    }
    if (!plain) return ArchiveItem::FromEntries(std::move(decoded));
    Ref<Dictionary> dictionary = Dictionary::create(true, decoded.size());
    for (auto& [key, item] : decoded) dictionary->set(key, std::move(item.value));
    dictionary->freeze();
    return ArchiveItem::FromValue(std::move(dictionary));
  }

  // Null for a class that was accepted by its own name but never registered. A factory that
  // returns null ends the same way.
  const KeyedArchiveRegistry::Factory* factory = m_registry->factory(className);
  KeyedCodablePtr object = factory ? (*factory)() : nullptr;
  if (!object) {
    HostLog_Failure("keyed archive: class '%.*s' cannot be made", static_cast<int>(className.size()),
                    className.data());
    m_status = kMXPStatus_Unsupported;
    return {};
  }
  // Known before its keys are read, so that a cycle back to it finds it.
  ArchiveItem item = ArchiveItem::FromObject(object);
  m_decoded.emplace(index, item);
  // Objects are listed before those first reached through their own keys. This list and m_decoded
  // keep them alive as long as the unarchiver, even after a failure.
  m_made.push_back(object);
  // The object's decode calls now read its own fields, at its own depth. Both are put back
  // whatever initWithCoder returns, so that the outer object can go on with its remaining keys.
  const Dictionary* outer = std::exchange(m_current, entry->get(kKeyFields)->asDictionary());
  const size_t outerDepth = std::exchange(m_depth, depth);
  const MXPStatus status = object->initWithCoder(*this);
  m_current = outer;
  m_depth = outerDepth;
  // Does nothing if a decode inside the object has already failed, so the first cause is the one
  // reported.
  if (status != kMXPStatus_NoError) fail(status, "an object refused its keys");
  if (m_status != kMXPStatus_NoError) return {};
  return item;
}

}  // namespace wb
