#pragma once
// Key-path observation over QObject properties: an observer registers for a
// dotted key path from a root object ("self.baseModel.wireless.networkMode";
// "self" names the object itself) and hears every change of the value at
// its end, with the old and new values it asked for. A change of an object
// along the path (a property that holds a QObject) moves the observation to
// the new object. A property's change is its NOTIFY signal, or a
// KeyValue_DidChange call for changes a signal does not carry (a list
// changed in place, with the indexes of its changed elements).
//
// Dependent keys: a class declares the key paths that a property's value
// follows with a class-info entry, as in
//   Q_CLASSINFO("keyPathsForValuesAffectingValid", "self.dataModel.name,self.dataModel.address")
// and an observer of "valid" then hears of every change of those paths.
//
// Observations end when the observer removes them, when the observer is
// destroyed (its KeyValueObserving destructor), or when the root object is
// destroyed. An observer may add and remove observations from inside its
// callback. Main thread only.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>

enum class KeyValueChangeKind : uint8_t { Setting = 1, Insertion = 2, Removal = 3, Replacement = 4 };

enum KeyValueObservingOption : uint32_t {
  kKeyValueObservingOption_New = 0x01,
  kKeyValueObservingOption_Old = 0x02,
  // One notification at once, at registration, with the current value.
  kKeyValueObservingOption_Initial = 0x04,
  // A notification before a change announced by KeyValue_WillChange.
  kKeyValueObservingOption_Prior = 0x08,
};

struct KeyValueChange {
  KeyValueChangeKind kind = KeyValueChangeKind::Setting;
  // With the New option: the value after the change (for a list change,
  // the inserted or replacing elements). Invalid at a path that ends early.
  QVariant newValue;
  // With the Old option: the value before it (the removed or replaced
  // elements for a list change).
  QVariant oldValue;
  bool hasNew = false;
  bool hasOld = false;
  // The changed elements' indexes of a list change, ascending.
  QList<int> indexes;
  // A notification sent before the change (Prior option).
  bool isPrior = false;
};

class KeyValueObserving {
 public:
  KeyValueObserving() = default;
  KeyValueObserving(const KeyValueObserving&) = delete;
  KeyValueObserving& operator=(const KeyValueObserving&) = delete;
  // Ends every observation this observer still holds.
  virtual ~KeyValueObserving();

  // `keyPath` as registered; `object` the root it was registered on.
  virtual void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                                      void* context) = 0;
};

// Registers `observer` for `keyPath` from `object`; a second registration of
// the same path is a second observation (the observer hears each change
// twice). Nothing for a null object or observer or an empty path.
void KeyValue_AddObserver(QObject* object, KeyValueObserving* observer, const QString& keyPath, uint32_t options,
                          void* context = nullptr);
// Removes the newest matching observation; with a null context any context
// matches. False when none matched.
bool KeyValue_RemoveObserver(QObject* object, KeyValueObserving* observer, const QString& keyPath,
                             void* context = nullptr);
void KeyValue_RemoveAllObservations(KeyValueObserving* observer);
// The observations `observer` holds on `object` (any observer when null).
size_t KeyValue_ObservationCount(const QObject* object, const KeyValueObserving* observer = nullptr);

// Brackets a change of `key` on `object` that no NOTIFY signal announces: a
// list changed in place (insertion, removal or replacement at `indexes`,
// ascending) or a plain property without a signal (Setting).
void KeyValue_WillChange(QObject* object, const char* key, KeyValueChangeKind kind, const QList<int>& indexes = {});
void KeyValue_DidChange(QObject* object, const char* key, KeyValueChangeKind kind, const QList<int>& indexes = {});

// The keys of a dotted path without its "self" parts.
QList<QByteArray> KeyValue_KeysOfPath(const QString& keyPath);
