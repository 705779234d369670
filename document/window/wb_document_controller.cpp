/*
 * Owns the open documents in one list, from which the lookups hand out plain pointers that stay
 * the list's property. A document enters through addDocument, which also ties its documentClosed
 * signal to its removal, so closing needs no further call from the owner.
 */
#include "document/window/wb_document_controller.h"

#include "document/window/wb_document.h"

#include <QApplication>

WBDocumentController& WBDocumentController::sharedDocumentController() {
  static WBDocumentController* shared = new WBDocumentController;  // lives until the process ends
  return *shared;
}

WBDocument* WBDocumentController::addDocument(std::unique_ptr<WBDocument> document) {
  WBDocument* added = document.get();
  if (added == nullptr) return nullptr;
  connect(added, &WBDocument::documentClosed, this, [this](WBDocument* closed) { removeDocument(closed); });
  m_documents.push_back(std::move(document));
  return added;
}

void WBDocumentController::removeDocument(WBDocument* document) {
  // Cleared first, since currentDocument would otherwise keep returning a document about to be
  // deleted.
  if (m_injectedCurrent == document) m_injectedCurrent = nullptr;
  for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
    if (it->get() != document) continue;
    // The document may be on the stack of its own callback: it goes once the loop is back.
    it->release()->deleteLater();
    // The slot holds null after the release; erasing it invalidates the iterator, hence the
    // immediate return.
    m_documents.erase(it);
    return;
  }
}

std::vector<WBDocument*> WBDocumentController::documents() const {
  std::vector<WBDocument*> open;
  for (const auto& document : m_documents) open.push_back(document.get());
  return open;
}

WBDocument* WBDocumentController::openDocumentWithIdentifier(const std::string& identifier) const {
  // A document without an identifier holds an empty string, so an empty search would match it.
  if (identifier.empty()) return nullptr;
  for (const auto& document : m_documents) {
    if (document->identifier() == identifier) return document.get();
  }
  return nullptr;
}

WBDocument* WBDocumentController::currentDocument() const {
  if (m_injectedCurrent != nullptr) return m_injectedCurrent;
  const QWidget* active = QApplication::activeWindow();
  if (active == nullptr) return nullptr;
  for (const auto& document : m_documents) {
    if (document->windowForSheet() == active) return document.get();
  }
  return nullptr;
}

void WBDocumentController::closeAll() {
  m_injectedCurrent = nullptr;
  // Destroys the documents at once, unlike removeDocument, so no document's callback may be
  // running here.
  m_documents.clear();
}
