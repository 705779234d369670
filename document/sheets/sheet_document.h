#pragma once
// What the sheets of the settings document need of the document and of the
// program around it: the document they confirm for, where a sheet goes when
// its caller gives no window, and the texts and icon they show.
//
// The document (document/window) implements WBSheetDocument and registers
// the current-document look-up of its document controller at start-up;
// until then, and in tests that install none, there is no current document
// and sheets go to the key window. Main thread only.
#include <QPixmap>
#include <QString>

#include <functional>

class QWidget;

// The settings document as its sheets see it. A document that is also a
// QObject is found from a sheet's context object (dynamic_cast), so that a
// context gone before its sheet ends is never called.
class WBSheetDocument {
 public:
  virtual ~WBSheetDocument() = default;
  // The window the document's sheets and alerts go on (null while it has none).
  virtual QWidget* windowForSheet() const = 0;
  // Ends the edit: commits the changes when `commit`, then leaves the sheet
  // or window as the document does.
  virtual void dismissSheetOrCloseWindowAndCommitChanges(bool commit) = 0;
};

// The look-up of the shared document controller's current document (null:
// none). An empty function removes it.
void SheetDocument_SetCurrentDocumentLookup(std::function<WBSheetDocument*()> lookup);
WBSheetDocument* SheetDocument_CurrentDocument();

// The window a sheet goes on when its caller gives none: the current
// document's window, else the application's key (active) window; null when
// there is neither.
QWidget* SheetDocument_DefaultHostingWindow();

// The text of `key` in the program's own table ("WaveboxUtilityDeskel"),
// or the key itself.
QString SheetDocument_DeskelText(const char* key);

// The application's icon at `size` (the style's information icon while the
// program has none).
QPixmap SheetDocument_ApplicationIcon(const QSize& size);
