/*
 * Sends the program's desktop requests through one replaceable host. The free functions call
 * whatever gHost points to, and the default host answers with Qt's own dialogs, beep and opener.
 * UI_OpenAddress and UI_OpenResourceFile do their checks before they call openUrl, which itself
 * checks nothing, so addresses have to come through them.
 */
#include "app/uikit/desktop_seams.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QFileInfo>

WB_LOG_CATEGORY_DEFINE(uikit_desktop, "uikit_desktop", kLogLevelOff, 0);

namespace {
UIHost gDefaultHost;
// Never null: UIHost_Install turns null into the default host, so the callers use it unchecked.
UIHost* gHost = &gDefaultHost;
// All false until UIModifiers_RecordAtLaunch has run.
UIModifiers gAtLaunch;
}  // namespace

UIModifiers UIModifiers_FromQt(Qt::KeyboardModifiers modifiers) {
  UIModifiers keys;
  keys.option = modifiers.testFlag(Qt::AltModifier);
  // On macOS Qt by default reports the Command key as ControlModifier and the Control key as
  // MetaModifier, so this holds there too.
  keys.command = modifiers.testFlag(Qt::ControlModifier);
  keys.control = modifiers.testFlag(Qt::MetaModifier);
  keys.shift = modifiers.testFlag(Qt::ShiftModifier);
  return keys;
}

UIModifiers UIHost::currentModifiers() { return UIModifiers_FromQt(QGuiApplication::keyboardModifiers()); }

void UIHost::beep() { QApplication::beep(); }

QString UIHost::runOpenPanel(QWidget* parent, const QString& title, const QStringList& nameFilters) {
  // Qt separates filters by two semicolons: "A (*.a)" and "B (*.b)" become "A (*.a);;B (*.b)".
  return QFileDialog::getOpenFileName(parent, title, QString(), nameFilters.join(QStringLiteral(";;")));
}

QString UIHost::runSavePanel(QWidget* parent, const QString& title, const QString& suggestedName) {
  return QFileDialog::getSaveFileName(parent, title, suggestedName);
}

QString UIHost::runSavePanelWithAccessory(QWidget* parent, const QString& title, const QString& suggestedName,
                                          const QStringList& nameFilters, QWidget* accessory) {
  // Only the program's own dialog takes a view of the caller's.
  QFileDialog dialog(parent, title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(nameFilters);
  dialog.selectFile(suggestedName);
  QWidget* oldParent = accessory ? accessory->parentWidget() : nullptr;
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid && accessory) {
    // A new last row across all columns. Adding the view makes it a child of the dialog.
    grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
  }
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  // Takes the view back before the dialog is destroyed, which would delete it with its other
  // children.
  if (accessory) accessory->setParent(oldParent);
  return chosen ? dialog.selectedFiles().first() : QString();
}

bool UIHost::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void UIHost_Install(UIHost* host) { gHost = host ? host : &gDefaultHost; }
UIHost& UIHost_Current() { return *gHost; }

UIModifiers UIModifiers_Current() { return gHost->currentModifiers(); }
UIModifiers UIModifiers_AtLaunch() { return gAtLaunch; }
void UIModifiers_RecordAtLaunch() {
  // Asks the system directly, since at start-up there may be no event yet for keyboardModifiers()
  // to go by. An installed host has no say here.
  gAtLaunch = UIModifiers_FromQt(QGuiApplication::queryKeyboardModifiers());
}

void UI_Beep() { gHost->beep(); }

bool UI_OpenAddress(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      address.host().isEmpty()) {
    WB_LOG(uikit_desktop, kLogLevelNotice, "### address refused: only http and https addresses are opened (scheme '%s')\n",
           scheme.toUtf8().constData());
    return false;
  }
  return gHost->openUrl(address);
}

bool UI_OpenResourceFile(const QString& relativeName) {
  // Canonical paths have links and ".." resolved and are empty for what does not exist, so the
  // prefix test below compares real places.
  const QString folder = QDir(QString::fromStdString(LocString_CopyResourceFolder()->str())).canonicalPath();
  const QFileInfo file(QDir(folder), relativeName);
  const QString path = file.canonicalFilePath();
  if (relativeName.isEmpty() || QDir::isAbsolutePath(relativeName) || folder.isEmpty() || path.isEmpty() ||
      !path.startsWith(folder + QLatin1Char('/')) || !file.isFile()) {
    // The slash in the comparison matters: /app/resources2/a starts with /app/resources, but not
    // with /app/resources/.
    WB_LOG(uikit_desktop, kLogLevelNotice, "### resource file refused: not a file of the resources folder\n");
    return false;
  }
  return gHost->openUrl(QUrl::fromLocalFile(path));
}
