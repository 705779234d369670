#pragma once
// The settings document's window: a dialog that is either a sheet of the
// main window or a window of its own. Its close box asks the document,
// which answers later (after the close alert) or at once. Main thread only.
#include <QDialog>
#include <QPointer>

class WBDocument;

class WBDocumentWindow final : public QDialog {
  Q_OBJECT
 public:
  explicit WBDocumentWindow(WBDocument* document);
  // Closes without asking the document (it has decided).
  void closeForDocument();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QPointer<WBDocument> m_document;
  bool m_closingForDocument = false;
};
