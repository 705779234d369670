/*
 * Joins the prefix "baseModel.network." to the caller's path and resolves the result from the
 * current document, giving an invalid QVariant when there is none.
 */
#include "document/records/current_document_network.h"

#include "document/models/key_value_coding.h"
#include "document/sheets/sheet_document.h"

QObject* CurrentDocument_Object() { return dynamic_cast<QObject*>(SheetDocument_CurrentDocument()); }

QVariant CurrentDocument_NetworkValue(const QString& keyPath) {
  QObject* document = CurrentDocument_Object();
  if (document == nullptr) return {};
  return KeyValue_ValueForKeyPath(document, QStringLiteral("baseModel.network.") + keyPath);
}
