/*
 * Ends a sheet's editing in two passes and shows its errors. The focused field's formatter judges
 * the text before anything is committed, so a refusal leaves the model as it was. After that the
 * focused widget's bindings are committed, then those of the line edits still marked as modified.
 */
#include "document/sheets/sheet_editing.h"

#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "document/core/document_problem_alert.h"
#include "document/formatters/formatter_validator.h"
#include "document/panes/wb_binding.h"
#include "document/window/document_texts.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

WB_LOG_CATEGORY_DEFINE(sheet_editing, "sheet_editing", kLogLevelNotice, 0);

bool SheetEditing_EndEditing(QDialog* sheet) {
  if (!sheet) return false;
  QWidget* focused = sheet->focusWidget();
  if (auto* field = qobject_cast<QLineEdit*>(focused)) {
    if (auto* validator = qobject_cast<const WVFormatterValidator*>(field->validator())) {
      QVariant value;
      const QString text = field->text();
      QString description;
      if (!validator->formatter().getObjectValue(&value, &text, &description)) {
        WB_LOG(sheet_editing, kLogLevelNotice, "### the focused field's formatter refuses its text\n");
        field->clearFocus();
        return false;
      }
    }
  }
  if (focused) {
    // Serves a focused widget of whatever kind; bindings of widgets nested inside it are not
    // direct children and are left out.
    for (WBBinding* binding : focused->findChildren<WBBinding*>(Qt::FindDirectChildrenOnly)) binding->commit();
  }
  for (QLineEdit* field : sheet->findChildren<QLineEdit*>()) {
    if (!field->isModified()) continue;
    // Cleared before the commit, so a later call skips this field until it is typed in again.
    field->setModified(false);
    if (WBBinding* binding = WBBinding::bindingFor(field, "text")) binding->commit();
  }
  return true;
}

void SheetEditing_DisplayErrors(QDialog* sheet, const wb::Array* errors) {
  if (!errors || errors->empty()) return;
  const DocumentProblemAlert texts = DocumentProblemAlert_ForErrors(errors, DocumentProblemLabel::Plain);
  WB_LOG(sheet_editing, kLogLevelNotice, "### the sheet's entry is not valid (%zu problems)\n", errors->count());
  auto* alert = new WBAlert;
  alert->setMessageText(QString::fromStdString(texts.message));
  alert->setInformativeText(QString::fromStdString(texts.informative));
  alert->addButtonWithTitle(DocumentText_Recommendations("kOK"));
  // Dismissed, the alert goes; the sheet under it stays up.
  QObject::connect(alert, &QDialog::finished, alert, [alert]() {
    alert->hide();
    // Deferred, because the alert is still emitting finished when this runs.
    alert->deleteLater();
  });
  alert->beginSheetModalForHostingWindow(sheet);
}
