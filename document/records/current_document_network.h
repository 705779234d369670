#pragma once
// What the list records read of the application's current settings document
// (the frontmost one, SheetDocument_CurrentDocument) when they are made: its
// network model's values, reached by key path from the document's base model
// ("baseModel.network..."), so that a record made without a document, or in
// a document without a Network pane, simply finds nothing. Main thread only.
#include <QObject>
#include <QString>
#include <QVariant>

// The current document as an object, or null.
QObject* CurrentDocument_Object();
// The value at `keyPath` of the current document's network model
// ("networkOptions.dhcpStartRange", "dhcpReservations"); invalid when there
// is no document or no network model.
QVariant CurrentDocument_NetworkValue(const QString& keyPath);
