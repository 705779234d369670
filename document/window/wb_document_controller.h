#pragma once
// The shared document controller: the open settings documents (it owns
// them from addDocument until they close), the look-up by identifier, and
// the current document: the one whose window is active, unless a test
// injected one. Main thread only.
#include <QObject>

#include <memory>
#include <string>
#include <vector>

class WBDocument;

class WBDocumentController : public QObject {
  Q_OBJECT
 public:
  static WBDocumentController& sharedDocumentController();

  // Keeps the document until it closes (then deletes it later).
  WBDocument* addDocument(std::unique_ptr<WBDocument> document);
  void removeDocument(WBDocument* document);
  // In the order they were added.
  std::vector<WBDocument*> documents() const;
  // The first open document with that identifier; null for an empty one.
  WBDocument* openDocumentWithIdentifier(const std::string& identifier) const;
  // The injected document, else the document of the active window, else null.
  WBDocument* currentDocument() const;
  void setCurrentDocument_forTesting(WBDocument* document) { m_injectedCurrent = document; }
  // Deletes every open document now (tests, program end).
  void closeAll();

 private:
  std::vector<std::unique_ptr<WBDocument>> m_documents;
  WBDocument* m_injectedCurrent = nullptr;  // not owned
};
