#pragma once
// The two sheets a configure session puts on the main window: the device
// password sheet of a remote device and the progress sheet of a join. Their
// classes belong to the document layer, which sits above app/; it registers
// the makers here at start-up (WBConfigureSessionSheets_RegisterDocumentLayer,
// called by its own registration). Without a registration no sheet is made
// and the session goes on without it. Main thread only.
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

// The device password sheet, once per question.
class WBConfigureSessionPasswordSheet {
 public:
  // How it ended: kPasswordSheetReturn_OK (1) with the typed password and
  // whether the user wants it remembered ("dontAddToKeychain" not set), or
  // any other code with an empty password. Called once, on the main thread;
  // the sheet may be destroyed from within.
  using Ended = std::function<void(int returnCode, const QString& password, bool remember)>;
  virtual ~WBConfigureSessionPasswordSheet() = default;
  virtual void run(QWidget* hostingWindow, Ended ended) = 0;
  virtual QDialog* window() const = 0;
};

// The progress sheet with its spinner.
class WBConfigureSessionProgressSheet {
 public:
  virtual ~WBConfigureSessionProgressSheet() = default;
  // Clears the text, puts the sheet up on the window and starts the spinner.
  virtual void begin(QWidget* hostingWindow) = 0;
  virtual void setText(const QString& text) = 0;
  virtual QString text() const = 0;
  virtual void end() = 0;
  virtual QDialog* window() const = 0;
};

struct WBConfigureSessionSheets {
  std::function<std::unique_ptr<WBConfigureSessionPasswordSheet>()> makePasswordSheet;
  std::function<std::unique_ptr<WBConfigureSessionProgressSheet>()> makeProgressSheet;
};

// The registered makers (empty before a registration).
WBConfigureSessionSheets& WBConfigureSessionSheets_Shared();

// Implemented by the document layer.
void WBConfigureSessionSheets_RegisterDocumentLayer();
