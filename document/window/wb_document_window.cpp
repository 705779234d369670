#include "document/window/wb_document_window.h"

#include "document/window/wb_document.h"

#include <QCloseEvent>

WBDocumentWindow::WBDocumentWindow(WBDocument* document) : m_document(document) {
  setObjectName(QStringLiteral("WBDocumentWindow"));
}

void WBDocumentWindow::closeForDocument() {
  m_closingForDocument = true;
  close();
  m_closingForDocument = false;
}

void WBDocumentWindow::closeEvent(QCloseEvent* event) {
  if (m_closingForDocument || !m_document) {
    QDialog::closeEvent(event);
    return;
  }
  // The document answers now or after its close alert; it closes the window itself.
  event->ignore();
  m_document->canCloseDocument([self = QPointer<WBDocumentWindow>(this)](bool shouldClose) {
    if (shouldClose && self) self->closeForDocument();
  });
}

// Escape is the footer's Cancel.
void WBDocumentWindow::reject() {
  if (m_document) m_document->returnToTopo(true);
}
