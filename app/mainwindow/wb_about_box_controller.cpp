/*
 * Shows the program's about box, built from a Qt Designer form. The dialog is either handed to the
 * constructor or made on the first display; each display then fills in the texts and the icon
 * again and brings the window to the front. The installed command keeps one controller for all its
 * calls and centres the window after showing it.
 */
#include "app/mainwindow/wb_about_box_controller.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/uikit/uikit_images.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "ui_WBAboutBox.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QScreen>

WB_LOG_CATEGORY_DEFINE(about_box, "about_box", kLogLevelNotice, 0);

namespace {

constexpr char kDeskelTable[] = "WaveboxUtilityDeskel";

QString _Localized(const char* key) { return QString::fromStdString(LocString_FromTable(key, kDeskelTable)->str()); }

// The application's icon at the view's size: the window icon the desktop
// gives the program, else the base station picture the program ships.
QPixmap _ApplicationIcon(const QSize& size) {
  // An icon from the desktop wins. The shipped picture is fitted inside the size with its
  // proportions kept, so 200x100 into 64x64 gives 64x32; if it can't be loaded, an empty pixmap is
  // returned without calling scaled(), which warns on a null one.
  const QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) return icon.pixmap(size);
  const QPixmap shipped = UIKit_ImageNamed(QStringLiteral("GenericBase-3D~deskel"), 2.0);
  return shipped.isNull() ? QPixmap() : shipped.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// QStringLiteral needs both macros to expand to string literals.
QString WBAboutBox_ShortVersionString() { return QStringLiteral(WB_APP_SHORT_VERSION); }
QString WBAboutBox_BuildVersionString() { return QStringLiteral(WB_APP_BUILD_VERSION); }

// With a dialog given, the form is set up in it at once and displayAboutBox makes none of its own.
WBAboutBoxController::WBAboutBoxController(QDialog* window) : m_ui(std::make_unique<Ui::WBAboutBox>()) {
  if (window != nullptr) {
    m_ui->setupUi(window);
    m_aboutBoxWindow = window;
  }
}

WBAboutBoxController::~WBAboutBoxController() {
  // A dialog with a parent is left to that parent, which deletes its children.
  if (m_aboutBoxWindow && m_aboutBoxWindow->parent() == nullptr) delete m_aboutBoxWindow.data();
}

void WBAboutBoxController::loadWindow() {
  auto* window = new QDialog(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  m_ui->setupUi(window);
  m_aboutBoxWindow = window;
  WB_LOG(about_box, kLogLevelTrace, "about box form loaded\n");
}

void WBAboutBoxController::displayAboutBox() {
  if (!m_aboutBoxWindow) loadWindow();
  m_ui->_WBAboutBoxWBNameString->setText(_Localized("WaveboxUtility"));
  // The version and the build are arguments of the table's format.
  const wb::Ref<wb::String> version =
      LocString_FillFormat(LocString_FromTable("aboutBoxVersion", kDeskelTable)->view(),
                           {WBAboutBox_ShortVersionString().toStdString(), WBAboutBox_BuildVersionString().toStdString()});
  m_ui->_WBAboutBoxVersionString->setText(QString::fromStdString(version->str()));
  m_ui->_WBAboutBoxCopyRightString->setText(_Localized("aboutBoxCopyright"));
  QLabel* icon = m_ui->_WBAboutBoxIconWBImage;
  // The minimum size is used because the label's laid-out size isn't settled before the first
  // show.
  icon->setPixmap(_ApplicationIcon(icon->minimumSize()));
  m_aboutBoxWindow->setWindowTitle(m_ui->_WBAboutBoxWBNameString->text());
  m_aboutBoxWindow->show();
  m_aboutBoxWindow->raise();
  m_aboutBoxWindow->activateWindow();
}

// The label accessors return null until a window exists, as the form's pointers are set only by
// setupUi.
QLabel* WBAboutBoxController::nameString() const { return m_aboutBoxWindow ? m_ui->_WBAboutBoxWBNameString : nullptr; }
QLabel* WBAboutBoxController::versionString() const {
  return m_aboutBoxWindow ? m_ui->_WBAboutBoxVersionString : nullptr;
}
QLabel* WBAboutBoxController::copyRightString() const {
  return m_aboutBoxWindow ? m_ui->_WBAboutBoxCopyRightString : nullptr;
}
QLabel* WBAboutBoxController::iconImage() const { return m_aboutBoxWindow ? m_ui->_WBAboutBoxIconWBImage : nullptr; }

void WBAboutBoxController_InstallCommand(WaveboxUtilityDeskelAppDelegate& appDelegate) {
  appDelegate.setAboutBoxCommand([] {
    static WBAboutBoxController* controller = new WBAboutBoxController();  // for the program's life
    controller->displayAboutBox();
    QDialog* window = controller->window();
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
      // Centred in the area free of panels and docks. With 1920x1040 free at the origin and a
      // 400x300 window, (959, 519) minus (199, 149) puts the corner at (760, 370). With no screen
      // at all the window stays where it is.
      window->move(screen->availableGeometry().center() - window->rect().center());
    }
  });
}
