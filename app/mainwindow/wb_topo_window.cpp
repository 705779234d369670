/*
 * Runs the main window's frame, menu items and closing. Construction sets up the form, its actions
 * and the minimum size; autosaveFrameIn then restores a stored frame and turns saving on. From
 * there move and resize events push back one shared timer, and the timer, a hide or the program's
 * quit ends in saveFrame, which writes only a changed frame. Closing first asks the quit guard,
 * then ends the program if no document is open.
 */
#include "app/mainwindow/wb_topo_window.h"

#include "app/mainwindow/wb_document_services.h"
#include "core/log/log.h"
#include "host/prefs/preferences.h"
#include "host/runtime/main_loop.h"

#include "ui_WBTopoWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>

#include <cmath>
#include <optional>

WB_LOG_CATEGORY_DEFINE(topo_window, "topo_window", kLogLevelNotice, 0);

namespace {
// The setup assistant's content (its form's size).
constexpr QSize kAssistantViewSize(620, 440);
// How long the frame waits after the last move or resize before it is stored.
constexpr auto kFrameSaveDelay = std::chrono::milliseconds(500);
// No screen is larger; a stored coordinate beyond it is not a frame.
constexpr double kFrameLimit = 100000;

// Gives nothing for a missing, non-numeric, non-finite or out-of-range value. The range check
// comes before the rounding, so the cast to int cannot overflow. Widths and heights pass 1 as
// `low`, which rejects zero and negative sizes.
std::optional<int> _FrameNumber(const wb::Dictionary* frame, const char* key, double low) {
  const wb::Value* value = frame->get(key);
  const wb::Number* number = value != nullptr ? value->asNumber() : nullptr;
  if (number == nullptr) return std::nullopt;
  const double n = number->doubleValue();
  if (!std::isfinite(n) || n < low || n > kFrameLimit) return std::nullopt;
  return static_cast<int>(std::lround(n));
}

// The stored frame, or nothing when the value is not a usable one.
std::optional<QRect> _StoredFrame(const wb::Value* value) {
  const wb::Dictionary* frame = value != nullptr ? value->asDictionary() : nullptr;
  if (frame == nullptr) return std::nullopt;
  const auto x = _FrameNumber(frame, "x", -kFrameLimit);
  const auto y = _FrameNumber(frame, "y", -kFrameLimit);
  const auto width = _FrameNumber(frame, "width", 1);
  const auto height = _FrameNumber(frame, "height", 1);
  if (!x || !y || !width || !height) return std::nullopt;
  return QRect(*x, *y, *width, *height);
}

// Any overlap with a screen's available area counts, even a sliver, so a frame hanging mostly off
// an edge is left where it was.
bool _OnSomeScreen(const QRect& frame) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(frame)) return true;
  }
  return false;
}
}  // namespace

// Each dimension takes its own maximum. Without a settings size the result is 640 by 540; a
// settings view of 700 by 400 gives 720 by 540.
QSize MinimumWindowSize() {
  QSize content = kAssistantViewSize;
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  if (documents.settingsViewSize) content = content.expandedTo(documents.settingsViewSize());
  return content + QSize(20, 100);
}

WBTopoWindow::WBTopoWindow(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::WBTopoWindow>()) {
  // The order matters: setupUi creates the actions that connectWindowItems uses and gives the
  // window the form size that awakeFromNib reads.
  m_ui->setupUi(this);
  connectWindowItems();
  awakeFromNib();
}

WBTopoWindow::~WBTopoWindow() {
  // The timer's callback holds `this`, so it must not outlive the window.
  if (m_frameSaveTimer) DispatchTimer_Cancel(m_frameSaveTimer);
}

void WBTopoWindow::awakeFromNib() {
  setWindowOpacity(0.0);
  const QSize minimum = MinimumWindowSize();
  // The frame as stored, before the minimum widens it in one dimension only.
  const QSize frame = size();
  setMinimumSize(minimum);
  // With a minimum of 640 by 540, a frame of 800 by 300 becomes 640 by 540, not 800 by 540.
  if (minimum.width() > frame.width() || minimum.height() > frame.height()) resize(minimum);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(75, 81, 90));
  setPalette(colours);
  setAutoFillBackground(true);
}

void WBTopoWindow::autosaveFrameIn(wb::Preferences* prefs) {
  // While this is null saveFrame returns at once, so applying the stored frame below cannot write
  // to the preferences. Passing null therefore also turns saving off.
  m_framePrefs = nullptr;
  if (prefs == nullptr) return;
  wb::ValuePtr stored = prefs->copyValue(kWBTopoWindow_FrameKey);
  if (const std::optional<QRect> frame = _StoredFrame(stored.get())) {
    restoreFrame(*frame);
  } else if (stored) {
    WB_LOG(topo_window, kLogLevelWarning, "### stored main window frame unusable: keeping the default frame\n");
  }
  m_framePrefs = prefs;
  if (!m_frameSaveTimer) {
    // Made with no due time; frameChanged sets one. A repeated call reuses the timer, which also
    // keeps the quit connection from being made twice.
    m_frameSaveTimer = MainLoop_CreateTimer(kClockForever, ClockDuration::zero(), [this] { saveFrame(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WBTopoWindow::saveFrame);
  }
}

void WBTopoWindow::restoreFrame(const QRect& stored) {
  const QSize minimum = minimumSize();
  // Both dimensions, as the initial frame: Qt would widen only the short one.
  const QSize size = minimum.width() > stored.width() || minimum.height() > stored.height() ? minimum : stored.size();
  QRect frame(stored.topLeft(), size);
  if (!_OnSomeScreen(frame) && QGuiApplication::primaryScreen() != nullptr) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres the frame in the available area. The lower bound of 0 keeps the top left corner on
    // the screen when the window is larger than it.
    frame.moveTopLeft(screen.topLeft() + QPoint(std::max(0, (screen.width() - size.width()) / 2),
                                                std::max(0, (screen.height() - size.height()) / 2)));
  }
  setGeometry(frame);
}

void WBTopoWindow::saveFrame() {
  if (m_framePrefs == nullptr) return;
  // This save covers any change still waiting, so the pending one is called off.
  if (m_frameSaveTimer) DispatchTimer_SetNextFire(m_frameSaveTimer, kClockForever);
  // A maximized or full-screen window keeps the frame it returns to.
  const QRect frame = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  if (!frame.isValid()) return;
  wb::Ref<wb::Dictionary> stored = wb::Dictionary::create();
  stored->set("x", wb::MakeNumber(frame.x()));
  stored->set("y", wb::MakeNumber(frame.y()));
  stored->set("width", wb::MakeNumber(frame.width()));
  stored->set("height", wb::MakeNumber(frame.height()));
  wb::ValuePtr before = m_framePrefs->copyValue(kWBTopoWindow_FrameKey);
  // Several triggers can follow each other, such as the timer and then a hide; an unchanged frame
  // is not written again.
  if (before && before->equals(*stored)) return;
  const MXPStatus status = m_framePrefs->setValue(kWBTopoWindow_FrameKey, stored.get());
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_window, kLogLevelError, "### main window frame not stored: %d\n", static_cast<int>(status));
  }
}

void WBTopoWindow::frameChanged() {
  // Each event restarts the wait, so a drag ends in one save. Before autosaveFrameIn there is no
  // timer, and the events of construction are ignored.
  if (m_frameSaveTimer) DispatchTimer_SetNextFire(m_frameSaveTimer, kFrameSaveDelay);
}

void WBTopoWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  frameChanged();
}

void WBTopoWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  frameChanged();
}

void WBTopoWindow::hideEvent(QHideEvent* event) {
  saveFrame();
  QMainWindow::hideEvent(event);
}

void WBTopoWindow::addFullScreenItem() {
  if (m_fullScreenItem != nullptr) return;
  m_fullScreenItem = new QAction(tr("Enter Full Screen"), this);
  m_fullScreenItem->setObjectName(QStringLiteral("actionFullScreen"));
  m_fullScreenItem->setShortcut(QKeySequence::FullScreen);
  // The action only asks for the change; changeEvent sets its text once the window state has
  // really changed.
  connect(m_fullScreenItem, &QAction::triggered, this, [this] { isFullScreen() ? showNormal() : showFullScreen(); });
  m_ui->menuWindow->addSeparator();
  m_ui->menuWindow->addAction(m_fullScreenItem);
}

void WBTopoWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Also when the window manager changes it.
  if (event->type() == QEvent::WindowStateChange && m_fullScreenItem != nullptr) {
    m_fullScreenItem->setText(isFullScreen() ? tr("Exit Full Screen") : tr("Enter Full Screen"));
  }
}

QWidget* WBTopoWindow::contentView() const { return m_ui->linenView; }

// A menu without the property reads as 0, so tag 0 finds the first untagged menu. menuItemWithTag
// behaves the same way for actions.
QMenu* WBTopoWindow::menuWithTag(int tag) const {
  for (QMenu* menu : m_ui->mainMenu->findChildren<QMenu*>()) {
    if (menu->property("tag").toInt() == tag) return menu;
  }
  return nullptr;
}

QAction* WBTopoWindow::menuItemWithTag(int tag) const {
  for (QAction* action : findChildren<QAction*>()) {
    if (action->property("tag").toInt() == tag) return action;
  }
  return nullptr;
}

void WBTopoWindow::connectWindowItems() {
  // Quit goes through closeEvent like Close does, so the guard is asked here too.
  connect(m_ui->actionQuit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
  connect(m_ui->actionClose, &QAction::triggered, this, &QWidget::close);
  connect(m_ui->actionMinimize, &QAction::triggered, this, &QWidget::showMinimized);
  connect(m_ui->actionZoom, &QAction::triggered, this,
          [this] { isMaximized() ? showNormal() : showMaximized(); });
}

void WBTopoWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open, and returning here skips the quit below.
  if (m_mayQuit && !m_mayQuit()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
  // Closing the main window ends the program unless a settings document stays open.
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  // With no document list registered, no document counts as open and the program quits.
  if (event->isAccepted() && (!documents.documents || documents.documents().empty())) QCoreApplication::quit();
}
