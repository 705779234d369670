#pragma once
// What the sheet tests share: a document that records what its sheets ask of
// it, installed as the current document while it lives.
#include "document/sheets/sheet_app_delegate_interim.h"
#include "document/sheets/sheet_document.h"

#include <QObject>
#include <QWidget>

#include <vector>

class RecordingSheetDocument : public QObject, public WBSheetDocument {
 public:
  RecordingSheetDocument() {
    SheetDocument_SetCurrentDocumentLookup([this]() -> WBSheetDocument* { return this; });
  }
  ~RecordingSheetDocument() override { SheetDocument_SetCurrentDocumentLookup({}); }
  QWidget* windowForSheet() const override { return const_cast<QWidget*>(&window); }
  void dismissSheetOrCloseWindowAndCommitChanges(bool commit) override {
    dismissals.push_back(commit);
    if (commit) edited = false;
  }
  QWidget window;
  bool edited = true;
  std::vector<bool> dismissals;
};

// The commands the interim application delegate received since the last call.
inline std::vector<std::string> TakeAppDelegateCommands() {
  std::vector<std::string> commands = SheetAppDelegate_interim::Shared().commands();
  SheetAppDelegate_interim::Shared().clear();
  return commands;
}
