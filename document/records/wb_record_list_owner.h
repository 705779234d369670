#pragma once
// The record lists of the pane models (port mappings, DHCP reservations,
// access-control entries, file-sharing accounts): a list property holds its
// records as QObject pointers in a QVariantList (WBRecordList_Value) and is
// changed in place, each change bracketed with key-value change
// notifications for the list's key (Insertion, Removal or Replacement at the
// changed index), so that bound tables and observers follow. A model with
// such lists implements WBRecordListOwner and hands out each list's storage;
// the WBRecordList_ functions change a list that a key path reaches from any
// object ("dhcpReservations", "self.network.firewallEntries") and send the
// notifications on the object that holds it.
//
// Ownership: a record put into a list without a parent becomes a child of
// the list's owner; a record taken out (removed or replaced) that is a child
// of the owner is deleted later, once the event loop is back, so that a
// sheet or table still showing it is not left with a dangling pointer.
//
// Main thread only.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

class WBRecordListOwner {
 public:
  virtual ~WBRecordListOwner() = default;
  // The storage of the record list property `key`; null when the object
  // has no record list of that name.
  virtual QVariantList* mutableRecordList(const QByteArray& key) = 0;
  // The keys of all its record lists.
  virtual QList<QByteArray> recordListKeys() const = 0;
};

// A record as a list element.
inline QVariant WBRecordList_Value(QObject* record) { return QVariant::fromValue(record); }

// The records of the list at `keyPath`, in order; empty when the path
// reaches no record list (nor a QVariantList property).
QList<QObject*> WBRecordList_Records(const QObject* object, const QString& keyPath);
// The number of records of the list at `keyPath`; -1 when the path reaches
// no record list of a WBRecordListOwner.
int WBRecordList_Count(QObject* object, const QString& keyPath);
// The index of `record` (by identity) in the list at `keyPath`; -1 when it
// is not there or there is no list.
int WBRecordList_IndexOf(QObject* object, const QString& keyPath, const QObject* record);

// In-place changes; false (nothing changed, a line logged) for a path that
// reaches no record list, an index outside it or a null record.
// `index` may equal the count (append).
bool WBRecordList_Insert(QObject* object, const QString& keyPath, int index, QObject* record);
bool WBRecordList_Remove(QObject* object, const QString& keyPath, int index);
bool WBRecordList_Replace(QObject* object, const QString& keyPath, int index, QObject* record);

// The first list of `owner` (its recordListKeys in order) that holds
// `record`, with the record's index; false when none does.
bool WBRecordList_Find(QObject* owner, const QObject* record, QByteArray* key, int* index);
