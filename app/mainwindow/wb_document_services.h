#pragma once
// What the shell and the main window use of the settings document. The
// document layer (document/) sits above app/, so app/ reaches it only through
// these interfaces, which the document layer registers at start-up
// (WBDocumentServices_RegisterDocumentLayer, called by the launch). Without
// a registration every look-up answers none and nothing opens. Main thread
// only.
#include "host/values/value.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;
class WBSetupController;
class WBDocumentInterface;

// Told before a document's window closes or its sheet is dismissed.
class WBDocumentDelegate {
 public:
  virtual ~WBDocumentDelegate() = default;
  virtual void documentWillCloseOrDismiss(WBDocumentInterface* document) = 0;
};

// One settings document as its openers set it up and command it.
class WBDocumentInterface {
 public:
  virtual ~WBDocumentInterface() = default;
  // The document becomes a setup and settings delegate of the controller and
  // reads through it.
  virtual void setSetupController(std::shared_ptr<WBSetupController> controller) = 0;
  virtual std::shared_ptr<WBSetupController> setupController() const = 0;
  // The main window's topology controller (its window hosts the document's
  // alerts while the document's own window is not visible); not owned.
  virtual void setTopoViewController(QWidget* topoViewController) = 0;
  // The device layer the document was opened from; not owned.
  virtual void setTopoObjectLayer(QObject* layer) = 0;
  virtual QObject* topoObjectLayer() const = 0;
  virtual void setSettingToShow(int32_t code) = 0;
  virtual void setProblemToFix(uint32_t code) = 0;
  virtual void setDisplayedAsASheet(bool sheet) = 0;
  virtual void setIsRemoteOrConfigOther(bool remote) = 0;
  virtual void setIdentifier(const std::string& identifier) = 0;
  virtual std::string identifier() const = 0;
  virtual void setShowRememberPasswordUI(bool show) = 0;
  virtual void setIsUnconfigured(bool unconfigured) = 0;
  virtual void setDelegate(WBDocumentDelegate* delegate) = 0;  // not owned
  // State 2 (reading) with the name shown in the status text.
  virtual void setReadWriteStateWithName(int32_t state, const QString& name) = 0;
  virtual void loadDocument() = 0;
  // The document's window (shown as a sheet or on its own).
  virtual QWidget* windowForSheet() const = 0;
  virtual bool isDocumentEdited() const = 0;
  // Shows the document: as a sheet of `mainWindow`, or centred and in front.
  virtual void showDocument(QWidget* mainWindow) = 0;

  virtual void saveToBase() = 0;
  virtual void restartBaseStation() = 0;
  virtual void restoreBaseStationToDefaults() = 0;
  virtual wb::Ref<wb::Array> quickDocumentValidation() = 0;
  virtual void displayErrors(const wb::Array* errors) = 0;
  virtual void saveSubviewEdits() = 0;
};

// The device password sheet (the document layer's), as the main window runs it.
class WBPasswordSheetInterface {
 public:
  virtual ~WBPasswordSheetInterface() = default;
  // Puts the sheet up on `hostWindow`. `didEnd` hears how it ended (1 OK,
  // 0 Cancel, -6723 withdrawn by the program) with the typed password,
  // which the sheet forgets once `didEnd` returns; `didEnd` may drop the
  // sheet.
  virtual void runSheet(QWidget* hostWindow, std::function<void(int returnCode, const QString& password)> didEnd) = 0;
  virtual bool isRunning() const = 0;
  // Ends the sheet with -6723.
  virtual void forceCancelSheet() = 0;
  // The sheet's window.
  virtual QWidget* window() const = 0;
};

struct WBDocumentServices {
  // The record's "deviceID" when it is not empty, else the address, else empty.
  std::function<std::string(const wb::Dictionary* record, const char* address)> documentIdentifierFromBaseStation;
  // The open document with that identifier; null for an empty identifier.
  std::function<WBDocumentInterface*(const std::string& identifier)> openDocumentWithIdentifier;
  // A new document, not yet open.
  std::function<std::unique_ptr<WBDocumentInterface>()> makeDocument;
  // The shared document controller keeps the document from now on.
  std::function<WBDocumentInterface*(std::unique_ptr<WBDocumentInterface> document)> addDocument;
  std::function<std::vector<WBDocumentInterface*>()> documents;
  std::function<WBDocumentInterface*()> currentDocument;
  // The size of a fresh document's settings view.
  std::function<QSize()> settingsViewSize;
  // A new device password sheet, not yet shown.
  std::function<std::unique_ptr<WBPasswordSheetInterface>()> makePasswordSheet;
};

// Implemented by the document layer: registers its services.
void WBDocumentServices_RegisterDocumentLayer();

// The registered services (every member empty before a registration).
inline WBDocumentServices& WBDocumentServices_Shared() {
  static WBDocumentServices services;
  return services;
}
