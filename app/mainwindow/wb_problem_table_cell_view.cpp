/*
 * Draws and runs one row of a problem list. Pointer moves are tested against a cached rectangle
 * and turned into entries and exits; the base class keeps the inside state, and redraw() derives
 * the text highlight, the arrow and the bubble from it. A press opens one of the controller's
 * menus, which the rows share, so showMenu() writes the problem's data and states into it before
 * each opening. The menu's aboutToHide ends the press, and a notice that the list will change
 * closes the hover and resets the row.
 */
#include "app/mainwindow/wb_problem_table_cell_view.h"

#include "app/mainwindow/problem_info_view_controller.h"
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_autoresizing.h"
#include "app/mainwindow/wb_popup_menu.h"
#include "app/mainwindow/wb_rollover_bubble.h"
#include "app/mainwindow/wb_small_summary_view_controller.h"
#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/popover.h"
#include "app/uikit/toolkit_categories.h"
#include "device/mxp/mxp_types.h"
#include "device/properties/property_queries.h"
#include "document/records/wb_problem_code.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cfloat>
#include <cmath>

namespace {
constexpr int kRowHeight = 14;
}

WBProblemTableCellView::WBProblemTableCellView(QWidget* parent)
    : WBInfoTableCellView(parent), m_textField(new QLabel(this)), m_popdownImage(new QLabel(this)) {
  // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
  setMouseTracking(true);
  resize(width(), kRowHeight);
  m_textField->setGeometry(rect());
  m_textField->setProperty("autoresizingMask", QStringLiteral("width|height"));
  m_popdownImage->setPixmap(WBRolloverBubble_PopdownArrow());
  // Centres the 5-high arrow in the 14-high row: (14 - 5) / 2 gives 4. redraw() later changes only
  // its x.
  m_popdownImage->setGeometry(0, (kRowHeight - 5) / 2, 7, 5);
  m_popdownImage->hide();
  // The labels let pointer events through, so the row itself receives the moves and presses over
  // them.
  for (QLabel* label : {m_textField, m_popdownImage}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_textField->setTextFormat(Qt::PlainText);
  m_textField->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                            (UILayout_IsRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  QPointer<WBProblemTableCellView> self(this);
  const auto reset = [self](const wb::Notification&) {
    if (self) self->problemViewWillBeRemoved();
  };
  m_removedObserver = center.addObserver(kWBProblemViewWillBeRemovedNotification, nullptr, {}, reset);
  m_updatedObserver = center.addObserver(kWBProblemViewWillBeUpdatedNotification, nullptr, {}, reset);
}

WBProblemTableCellView::~WBProblemTableCellView() {
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  center.removeObserver(m_removedObserver);
  center.removeObserver(m_updatedObserver);
  if (m_menuClosed) disconnect(m_menuClosed);
}

void WBProblemTableCellView::setObjectValue(WBProblemCode* problem) {
  // Dropped first so that setting a problem again does not stack a second handler.
  if (m_codeChanged) disconnect(m_codeChanged);
  m_objectValue = problem;
  m_textField->setText(problem ? problem->localizedProblemCode() : QString());
  if (problem) {
    m_codeChanged = connect(problem, &WBProblemCode::localizedProblemCodeChanged, this, [this] {
      m_textField->setText(m_objectValue ? m_objectValue->localizedProblemCode() : QString());
      // A new title has a new width, so the cached pointer area must follow it.
      updateTrackingArea();
    });
  }
  updateTrackingArea();
}

WBProblemTableView* WBProblemTableCellView::tableView() const {
  return WBInfoTable_Enclosing<WBProblemTableView>(this);
}

QRect WBProblemTableCellView::bubbleRect() const {
  const QFont font = m_textField->font();
  const QSizeF text = NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(
      m_textField->text(), FLT_MAX, static_cast<float>(m_textField->height()), &font);
  // Room for the arrow: its 7 points plus 20 make 27, or 20 without a picture. A title 60.2 wide
  // rounds up to 61 and gives a bubble of 88; in a 200-wide mirrored row it starts at x 112.
  const int image = m_popdownImage->pixmap().isNull() ? 20 : m_popdownImage->width() + 15 + 5;
  const int width = static_cast<int>(std::ceil(text.width())) + image;
  const int height = static_cast<int>(std::ceil(text.height()));
  const int x = UILayout_IsRightToLeft() ? this->width() - width : 0;
  return BottomLeftGeometry_Flip(QRect(x, 0, width, height), this->height());
}

void WBProblemTableCellView::updateTrackingArea() { m_trackingRect = bubbleRect(); }

bool WBProblemTableCellView::canEditProblems() const {
  WBSetupController* controller =
      m_controller ? m_controller->dataModel()->setupController().get() : nullptr;
  // A missing popover or setup controller counts as not editable, like a running task.
  return controller && controller->taskState() == 0 &&
         WaveboxUtilityDeskelAppDelegate_Shared().canWriteToBaseStation();
}

void WBProblemTableCellView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_textField->setGeometry(0, 0, width(), height());
  updateTrackingArea();
  redraw();
}

void WBProblemTableCellView::redraw() {
  const bool inside = mouseInView();
  WBRolloverBubble_SetTextHighlighted(m_textField, inside);
  if (inside) {
    const bool mirrored = UILayout_IsRightToLeft();
    // In a 200-wide row the 7-wide arrow sits at 183, or at 10 when mirrored.
    const int x = mirrored ? 10 : width() - 10 - m_popdownImage->width();
    m_popdownImage->move(x, m_popdownImage->y());
    m_popdownImage->setVisible(canEditProblems());
  } else {
    m_popdownImage->hide();
  }
  update();
}

void WBProblemTableCellView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!mouseInView()) return;
  QPainter painter(this);
  const int x = UILayout_IsRightToLeft() ? 5 : 0;
  // The fill takes the row's width less 5 points, not bubbleRect(), which only decides where the
  // pointer counts as inside. At 200 wide it covers 0 to 195, or 5 to 200 when mirrored.
  WBRolloverBubble_Fill(painter, BottomLeftGeometry_Flip(QRect(x, 0, width() - 5, kRowHeight), height()),
                        m_mouseDown);
}

void WBProblemTableCellView::mouseEntered() {
  WBInfoTableCellView::mouseEntered();
  // The base class can turn the entry down, as it does while the popover closes, so its state is
  // read back.
  if (mouseInView()) m_mouseDown = false;
  redraw();
}

void WBProblemTableCellView::mouseExited() {
  WBInfoTableCellView::mouseExited();
  redraw();
}

void WBProblemTableCellView::mouseDown() {
  if (!canEditProblems()) return;
  m_mouseDown = true;
  redraw();
  closeInfoWindow();
  showMenu();
}

void WBProblemTableCellView::problemViewWillBeRemoved() {
  // The waiting timer goes first; otherwise a hover could still open for a problem about to leave
  // the list.
  if (WBProblemTableView* table = tableView()) table->invalidateInfoViewTimer();
  closeInfoWindow();
  setMouseInView(false);
  redraw();
}

void WBProblemTableCellView::createAndDisplayWindowAtPosition(const QPoint& globalPoint) {
  // The old window closes while the controller whose view it shows still exists; the assignment
  // below destroys that controller.
  closeInfoWindow();
  if (!m_objectValue) return;
  m_hoverController = std::make_unique<ProblemInfoViewController>();
  m_hoverController->setTitleAndDescription(m_objectValue->localizedProblemCode(), m_objectValue->descriptiveText());
  displayHoverContent(m_hoverController->view(), globalPoint);
}

void WBProblemTableCellView::showMenu() {
  WBProblemCode* problem = m_objectValue;
  if (!problem || !m_controller) return;
  const uint32_t code = problem->problemCode();
  const bool fixable = BSProblemCodeGetSettingCode(code) != 0;
  if (WBProblemTableView* table = tableView()) table->invalidateInfoViewTimer();
  closeInfoWindow();
  const QVariant value = QVariant::fromValue<QObject*>(problem);
  QMenu* menu = nullptr;
  // These two codes have menus of their own, without a Fix item; the other codes share the
  // descriptive menu.
  if (code == MXPCode("waNI") || code == MXPCode("waNL")) {
    menu = code == MXPCode("waNI") ? m_controller->noInternetMenu() : m_controller->noWANLinkMenu();
    for (int tag : {kWBProblemMenuItemIgnore, kWBProblemMenuItemMoreInfo}) {
      if (QAction* item = WBSmallSummaryViewController::menuItemWithTag(menu, tag)) item->setData(value);
    }
  } else {
    menu = m_controller->menuWithDescriptiveText();
    m_controller->descriptiveText1()->setText(problem->descriptiveText());
    m_controller->title1()->setText(problem->localizedProblemCode());
    if (QAction* ignore = WBSmallSummaryViewController::menuItemWithTag(menu, kWBProblemMenuItemIgnore)) {
      // A level of 0 makes the problem one that cannot be ignored.
      ignore->setEnabled(BSProblemCodeGetLevel(code) != 0);
    }
    if (QAction* fix = WBSmallSummaryViewController::menuItemWithTag(menu, kWBProblemMenuItemFix)) {
      fix->setData(value);
      fix->setEnabled(fixable);
    }
    if (QAction* more = WBSmallSummaryViewController::menuItemWithTag(menu, kWBProblemMenuItemMoreInfo)) {
      more->setData(value);
    }
    // The descriptive view fits the problem's texts; its labels follow it.
    QWidget* descriptive = m_controller->descriptiveTextWithTitleView();
    const QSize before = descriptive->size();
    UILayout_FitTextFieldBesideView(m_controller->title1(), m_controller->descriptiveText1(), descriptive);
    const QSize after = descriptive->size();
    // The fit has resized the view itself, so the old size is put back and the step to the new one
    // is taken once more through WBAutoresizing_Resize, which carries the labels along: 40 points
    // wider makes a 216-wide title 256.
    descriptive->resize(before);
    WBAutoresizing_Resize(descriptive, after);
    descriptive->setMinimumSize(after);
  }
  if (QAction* ignore = WBSmallSummaryViewController::menuItemWithTag(menu, kWBProblemMenuItemIgnore)) {
    ignore->setData(value);
    ignore->setChecked(problem->ignored());
  }
  popUp(menu);
}

void WBProblemTableCellView::popUp(QMenu* menu) {
  if (!menu) return;
  if (m_menuClosed) disconnect(m_menuClosed);
  m_menuClosed = connect(menu, &QMenu::aboutToHide, this, &WBProblemTableCellView::menuDidClose);
  // The location comes from the row's frame in its row, whose origin is
  // (0, 0), and is used in the row itself: just below the row.
  const QRect frame(0, 0, width(), height());
  const int x = UILayout_IsRightToLeft() ? frame.x() + frame.width() - 3 : frame.x() + 3;
  WBPopUpMenu_PopUpPositioningItem(menu, WBSmallSummaryViewController::menuItemWithTag(menu, kWBProblemMenuItemIgnore),
                                   QPoint(x, frame.y() - 5), this);
}

void WBProblemTableCellView::menuDidClose() {
  if (m_menuClosed) disconnect(m_menuClosed);
  // The rows share the menus: a connection left in place would call this row when another row's
  // menu closes.
  m_menuClosed = {};
  m_mouseDown = false;
  redraw();
}

void WBProblemTableCellView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  mouseDown();
}

void WBProblemTableCellView::mouseMoveEvent(QMouseEvent* event) {
  const bool inside = m_trackingRect.contains(event->position().toPoint());
  // Entry and exit fire only on a change, so moving about inside does not restart the hover's
  // wait.
  if (inside && !mouseInView()) mouseEntered();
  if (!inside && mouseInView()) mouseExited();
  QWidget::mouseMoveEvent(event);
}

void WBProblemTableCellView::enterEvent(QEnterEvent* event) { QWidget::enterEvent(event); }

void WBProblemTableCellView::leaveEvent(QEvent* event) {
  // Off the widget no more moves come, so the exit must be told here.
  if (mouseInView()) mouseExited();
  QWidget::leaveEvent(event);
}
