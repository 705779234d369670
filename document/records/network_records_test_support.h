#pragma once
// A current settings document for the list records' tests: it answers the
// sheets' current-document look-up while it lives and holds a base model
// whose "network" the test sets. Test code only.
#include "document/models/wb_base_model.h"
#include "document/sheets/sheet_document.h"

#include <QObject>

class CurrentTestDocument : public QObject, public WBSheetDocument {
  Q_OBJECT
  Q_PROPERTY(WBBaseModel* baseModel READ baseModel CONSTANT)
 public:
  CurrentTestDocument() {
    SheetDocument_SetCurrentDocumentLookup([this]() -> WBSheetDocument* { return this; });
  }
  ~CurrentTestDocument() override { SheetDocument_SetCurrentDocumentLookup({}); }
  WBBaseModel* baseModel() const { return const_cast<WBBaseModel*>(&m_baseModel); }
  QWidget* windowForSheet() const override { return nullptr; }
  void dismissSheetOrCloseWindowAndCommitChanges(bool) override {}

 private:
  WBBaseModel m_baseModel;
};
