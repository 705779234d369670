/*
 * Edits lists of records that are reached by key path, with change notices and ownership handled
 * in one place. _Resolve walks the path to the holder and asks it, as a WBRecordListOwner, for the
 * storage. The editing functions check their arguments, adopt the incoming record, announce,
 * change the list, announce again and finally release the outgoing record.
 */
#include "document/records/wb_record_list_owner.h"

#include "core/log/log.h"
#include "document/models/key_value_coding.h"
#include "document/models/key_value_observing.h"

WB_LOG_CATEGORY_DEFINE(record_list, "record_list", kLogLevelNotice, 0);

namespace {

// The object holding the list's last key, the key and the storage; null
// storage when the path reaches none.
struct _ListAt {
  QObject* holder = nullptr;
  QByteArray key;
  QVariantList* list = nullptr;
};

// Splits off the last key: for "a.b.items" the holder is the object at "a.b" and the key is
// "items". With a single key the object itself is the holder.
_ListAt _Resolve(QObject* object, const QString& keyPath) {
  _ListAt at;
  QList<QByteArray> keys = KeyValue_KeysOfPath(keyPath);
  if (!object || keys.isEmpty()) return at;
  at.key = keys.takeLast();
  QStringList holderPath;
  for (const QByteArray& key : keys) holderPath << QString::fromUtf8(key);
  at.holder = holderPath.isEmpty() ? object : KeyValue_ObjectOfValue(KeyValue_ValueForKeyPath(object, holderPath.join('.')));
  // The cast yields null for a null holder or one that is no list owner, which leaves `list` null;
  // callers test that field.
  if (auto* owner = dynamic_cast<WBRecordListOwner*>(at.holder)) at.list = owner->mutableRecordList(at.key);
  return at;
}

// Used by the editing functions, where an unresolved path is worth a log line. Count and IndexOf
// resolve silently and answer -1.
_ListAt _ResolveLogged(QObject* object, const QString& keyPath, const char* operation) {
  _ListAt at = _Resolve(object, keyPath);
  if (!at.list) {
    WB_LOG(record_list, kLogLevelNotice, "### %s: '%s' names no record list of %s\n", operation,
           qUtf8Printable(keyPath), object ? object->metaObject()->className() : "nothing");
  }
  return at;
}

// A record taken out of a list goes with the event loop's next turn when the list's owner owns it.
void _LetGo(QObject* holder, const QVariant& element) {
  QObject* record = KeyValue_ObjectOfValue(element);
  // Only a record parented to the holder is released; one owned elsewhere just leaves the list.
  // Once released it must not be kept or inserted again, since the pending deletion still happens.
  if (record && record->parent() == holder) {
    record->setParent(nullptr);
    record->deleteLater();
  }
}

void _Adopt(QObject* holder, QObject* record) {
  // A record that already has a parent keeps it, so _LetGo will later leave it alone unless that
  // parent is the holder.
  if (!record->parent()) record->setParent(holder);
}

}  // namespace

QList<QObject*> WBRecordList_Records(const QObject* object, const QString& keyPath) {
  QList<QObject*> records;
  const QVariant value = KeyValue_ValueForKeyPath(object, keyPath);
  if (value.metaType() != QMetaType::fromType<QVariantList>()) return records;
  // Adds one entry per element, so positions in the result match positions in the list.
  for (const QVariant& element : value.toList()) records << KeyValue_ObjectOfValue(element);
  return records;
}

int WBRecordList_Count(QObject* object, const QString& keyPath) {
  const _ListAt at = _Resolve(object, keyPath);
  return at.list ? int(at.list->size()) : -1;
}

int WBRecordList_IndexOf(QObject* object, const QString& keyPath, const QObject* record) {
  const _ListAt at = _Resolve(object, keyPath);
  if (!at.list || !record) return -1;
  for (qsizetype i = 0; i < at.list->size(); ++i) {
    if (KeyValue_ObjectOfValue(at.list->at(i)) == record) return int(i);
  }
  return -1;
}

bool WBRecordList_Insert(QObject* object, const QString& keyPath, int index, QObject* record) {
  const _ListAt at = _ResolveLogged(object, keyPath, __func__);
  // An index equal to the size appends: a list of three takes 0 to 3 here, but only 0 to 2 in
  // Remove and Replace. A refused call returns before adoption, so the record's ownership is
  // unchanged.
  if (!at.list || !record || index < 0 || index > at.list->size()) return false;
  _Adopt(at.holder, record);
  // The will and did notices must enclose the change and name the same key, kind and index.
  KeyValue_WillChange(at.holder, at.key.constData(), KeyValueChangeKind::Insertion, {index});
  at.list->insert(index, WBRecordList_Value(record));
  KeyValue_DidChange(at.holder, at.key.constData(), KeyValueChangeKind::Insertion, {index});
  return true;
}

bool WBRecordList_Remove(QObject* object, const QString& keyPath, int index) {
  const _ListAt at = _ResolveLogged(object, keyPath, __func__);
  if (!at.list || index < 0 || index >= at.list->size()) return false;
  KeyValue_WillChange(at.holder, at.key.constData(), KeyValueChangeKind::Removal, {index});
  const QVariant removed = at.list->takeAt(index);
  KeyValue_DidChange(at.holder, at.key.constData(), KeyValueChangeKind::Removal, {index});
  // Released only after the did notice, so observers can still use the removed record while they
  // react.
  _LetGo(at.holder, removed);
  return true;
}

bool WBRecordList_Replace(QObject* object, const QString& keyPath, int index, QObject* record) {
  const _ListAt at = _ResolveLogged(object, keyPath, __func__);
  if (!at.list || !record || index < 0 || index >= at.list->size()) return false;
  const QVariant replaced = at.list->at(index);
  // Putting a record in its own place succeeds without notices. Going on would let _LetGo delete a
  // record that is still in the list.
  if (KeyValue_ObjectOfValue(replaced) == record) return true;
  _Adopt(at.holder, record);
  KeyValue_WillChange(at.holder, at.key.constData(), KeyValueChangeKind::Replacement, {index});
  (*at.list)[index] = WBRecordList_Value(record);
  KeyValue_DidChange(at.holder, at.key.constData(), KeyValueChangeKind::Replacement, {index});
  _LetGo(at.holder, replaced);
  return true;
}

bool WBRecordList_Find(QObject* owner, const QObject* record, QByteArray* key, int* index) {
  auto* lists = dynamic_cast<WBRecordListOwner*>(owner);
  if (!lists || !record) return false;
  // Lists are searched in the order the owner names them and the first hit wins. `key` and `index`
  // may each be null, and are left untouched when nothing is found.
  for (const QByteArray& listKey : lists->recordListKeys()) {
    const int found = WBRecordList_IndexOf(owner, QString::fromUtf8(listKey), record);
    if (found < 0) continue;
    if (key) *key = listKey;
    if (index) *index = found;
    return true;
  }
  return false;
}
