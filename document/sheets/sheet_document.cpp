/*
 * Answers what the sheets ask of the program around them, with one stored function behind the
 * document questions, so replacing that function also changes which window
 * SheetDocument_DefaultHostingWindow picks.
 */
#include "document/sheets/sheet_document.h"

#include "core/platform/localized_strings.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QWidget>

namespace {

// Built on first use, so it can be set even from another file's static initialisation.
std::function<WBSheetDocument*()>& _CurrentDocumentLookup() {
  static std::function<WBSheetDocument*()> lookup;
  return lookup;
}

}  // namespace

void SheetDocument_SetCurrentDocumentLookup(std::function<WBSheetDocument*()> lookup) {
  _CurrentDocumentLookup() = std::move(lookup);
}

WBSheetDocument* SheetDocument_CurrentDocument() {
  const auto& lookup = _CurrentDocumentLookup();
  return lookup ? lookup() : nullptr;
}

QWidget* SheetDocument_DefaultHostingWindow() {
  if (WBSheetDocument* document = SheetDocument_CurrentDocument()) {
    // A document without a window falls through to the active window, just as no document does.
    if (QWidget* window = document->windowForSheet()) return window;
  }
  return QApplication::activeWindow();
}

QString SheetDocument_DeskelText(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, "WaveboxUtilityDeskel")->str());
}

QPixmap SheetDocument_ApplicationIcon(const QSize& size) {
  if (size.isEmpty()) return QPixmap();
  QIcon icon = QApplication::windowIcon();
  // Until the program sets its own, the style's information icon stands in.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
  return icon.pixmap(size);
}
