#pragma once
// What the sheet tests share: a document that records what its sheets ask of
// it, installed as the current document while it lives.
#include "document/sheets/sheet_app_delegate.h"
#include "document/sheets/sheet_document.h"

#include <QObject>
#include <QWidget>

#include <string>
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

// An application delegate that records the sheets' commands: "restartBaseStationDoIt",
// "restoreBaseStationToDefaultsDoIt", "enablePopoverEditButton:1" or ":0".
class RecordingSheetAppDelegate final : public WBSheetAppDelegate {
 public:
  void restartBaseStationDoIt() override { commands.emplace_back("restartBaseStationDoIt"); }
  void restoreBaseStationToDefaultsDoIt() override { commands.emplace_back("restoreBaseStationToDefaultsDoIt"); }
  void enablePopoverEditButton(bool enable) override {
    commands.emplace_back(enable ? "enablePopoverEditButton:1" : "enablePopoverEditButton:0");
  }
  std::vector<std::string> commands;
};

// The commands the recording delegate received since the last call; the
// first call installs it (the program's own delegate answers nothing then).
inline std::vector<std::string> TakeAppDelegateCommands() {
  static RecordingSheetAppDelegate recording;
  WBSheetAppDelegate_Install(&recording);
  std::vector<std::string> commands = std::move(recording.commands);
  recording.commands.clear();
  return commands;
}
