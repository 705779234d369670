/*
 * Tracks the pointer and the Option key over a version text and derives the text's look from them.
 * Mouse moves are tested against m_trackingRect and become mouseEntered or mouseExited; presses,
 * releases and keys end in the matching handlers, and these lead to redraw. Whether a release
 * toggles the text depends on m_showingMenu, which the preceding press sets or clears.
 * awakeFromNib has to supply the labels and the button before the text can be fitted, and after a
 * text change adjustTextFieldWidth must run again, since the tracking rectangle follows the text's
 * width.
 */
#include "app/mainwindow/wb_firmware_version_view.h"

#include "app/mainwindow/wb_popup_menu.h"
#include "app/mainwindow/wb_rollover_bubble.h"
#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/desktop_seams.h"
#include "app/uikit/toolkit_categories.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
// The two y values count up from the view's bottom edge and are flipped before use: in a view 22
// high the bubble's top is at 22 - 4 - 14 = 4 in Qt coordinates.
constexpr int kBubbleHeight = 14;
constexpr int kBubbleY = 4;
constexpr int kArrowY = 6;
}  // namespace

WBFirmwareVersionView::WBFirmwareVersionView(QWidget* parent) : QWidget(parent), m_firmwareMenu(new QMenu(this)) {
  // Without tracking, Qt sends moves only while a button is held, and the roll-over would not
  // start.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

WBFirmwareVersionView::~WBFirmwareVersionView() = default;

void WBFirmwareVersionView::awakeFromNib(QLabel* textField, QLabel* popdownImage, QPushButton* updateButton) {
  m_textField = textField;
  m_popdownImage = popdownImage;
  m_updateButton = updateButton;
  if (m_popdownImage) {
    m_popdownImage->setPixmap(WBRolloverBubble_PopdownArrow());
    m_popdownImage->hide();
  }
  // The pointer over the text is the view's, not the label's.
  if (m_textField) m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (m_popdownImage) m_popdownImage->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(m_firmwareMenu, &QMenu::hovered, this, &WBFirmwareVersionView::menuWillHighlightItem);
  connect(m_firmwareMenu, &QMenu::aboutToHide, this, &WBFirmwareVersionView::menuDidClose);
  m_textState = 0;
  adjustTextFieldWidth();
}

// Room beside the text: the arrow, a gap of 1 before it and 5 more. An arrow 7 wide gives 13;
// without an arrow it is 6.
int WBFirmwareVersionView::imageSpace() const { return m_popdownImage ? m_popdownImage->width() + 1 + 5 : 6; }

void WBFirmwareVersionView::adjustTextFieldWidth() {
  if (!m_textField || !m_updateButton) return;
  const QFont font = m_textField->font();
  // Measured with no width limit to get the text's natural width; rounding up keeps a fraction of
  // a point from cutting the last glyph.
  const QSizeF measured = NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(
      m_textField->text(), FLT_MAX, static_cast<float>(m_textField->height()), &font);
  const int textWidth = static_cast<int>(std::ceil(measured.width()));
  const int space = imageSpace();
  const QRect button = m_updateButton->geometry();
  const bool mirrored = UILayout_IsRightToLeft();
  int x = 0;
  // With the button at x 150 and an arrow 7 wide, the text gets at most 150 - 13 - 5 = 132.
  int fieldWidth = std::min(textWidth, button.x() - space - 5);
  if (mirrored) {
    x = width() - (5 + textWidth + 1);
    if (x < 0) x = button.x() + button.width() + space + 5;
    fieldWidth = std::min(textWidth, width() - button.width() - space - 5 - 8);
  }
  const QRect text(x, m_textField->y(), std::max(fieldWidth, 0), m_textField->height());
  m_textField->setGeometry(text);
  // The arrow sits after the text, or before it when mirrored.
  m_trackingRect = mirrored ? text.adjusted(-(space + 5), 0, 0, 0) : text.adjusted(0, 0, space + 5, 0);
  redraw();
}

void WBFirmwareVersionView::cycleTextFieldState() {
  // The state flips even if no text follows, so textState can be 1 while the label still shows the
  // text of state 0.
  m_textState = 1 - m_textState;
  if (!m_delegate || !m_textField) return;
  if (std::optional<QString> text = m_delegate->wbFirmwareVersionViewStringForState(this, m_textState)) {
    m_textField->setText(*text);
  }
}

// Option is read afresh on each call, so a change shows only once something calls redraw.
bool WBFirmwareVersionView::bubbleShown() const { return m_mouseInView && UIModifiers_Current().option; }

void WBFirmwareVersionView::redraw() {
  if (m_textField) {
    const bool shown = bubbleShown();
    WBRolloverBubble_SetTextHighlighted(m_textField, shown);
    if (m_popdownImage) {
      if (shown) {
        const QRect text = m_textField->geometry();
        const int imageWidth = m_popdownImage->width();
        const int x = UILayout_IsRightToLeft() ? text.x() - imageWidth - 1 : text.x() + text.width() + 1;
        const QRect frame = BottomLeftGeometry_Flip(QRect(x, kArrowY, imageWidth, m_popdownImage->height()), height());
        m_popdownImage->setGeometry(frame);
        m_popdownImage->show();
      } else {
        m_popdownImage->hide();
      }
    }
  }
  // Schedules paintEvent, which draws the bubble; the label and the arrow were already changed
  // above.
  update();
}

void WBFirmwareVersionView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!m_textField || !bubbleShown()) return;
  const QRect text = m_textField->geometry();
  const int space = imageSpace();
  const int x = UILayout_IsRightToLeft() ? text.x() - space : 0;
  QPainter painter(this);
  // Qt paints child widgets after their parent, so the label's text lands on top of the bubble.
  const QRect bubble = BottomLeftGeometry_Flip(QRect(x, kBubbleY, text.width() + space, kBubbleHeight), height());
  WBRolloverBubble_Fill(painter, bubble, m_mouseDown);
}

void WBFirmwareVersionView::mouseEntered() {
  m_mouseInView = true;
  m_mouseDown = false;
  redraw();
  // The focus brings the Option key's presses and releases here.
  setFocus(Qt::MouseFocusReason);
}

void WBFirmwareVersionView::mouseExited() {
  m_mouseInView = false;
  redraw();
  clearFocus();
}

void WBFirmwareVersionView::mouseDown() {
  // Cleared before showMenu, which sets it again only with Option down; mouseUp thereby tells a
  // plain click from a menu press.
  m_showingMenu = false;
  m_mouseDown = true;
  redraw();
  showMenu();
}

void WBFirmwareVersionView::mouseUp() {
  m_mouseDown = false;
  // A release outside the text, or with the menu open, toggles nothing. adjustTextFieldWidth ends
  // in redraw, so only the other branch calls it directly.
  if (!m_showingMenu && m_mouseInView) {
    cycleTextFieldState();
    adjustTextFieldWidth();
  } else {
    redraw();
  }
}

void WBFirmwareVersionView::flagsChanged() { redraw(); }

void WBFirmwareVersionView::showMenu() {
  if (!UIModifiers_Current().option) return;
  m_showingMenu = true;
  const QPoint location = UILayout_IsRightToLeft() ? QPoint(x() + width() - 3, -1) : QPoint(3, -1);
  WBPopUpMenu_PopUpPositioningItem(m_firmwareMenu, nullptr, location, this);
}

void WBFirmwareVersionView::menuWillHighlightItem(QAction* item) {
  if (!item) return;
  const qsizetype index = m_firmwareMenu->actions().indexOf(item);
  // The index outlives the menu's closing, so the choice can still be read afterwards.
  if (index >= 0) m_itemIndex = static_cast<uint64_t>(index);
}

void WBFirmwareVersionView::menuDidClose() {
  // The menu can take the mouse release for itself, so the pressed look is ended here as well.
  m_mouseDown = false;
  m_showingMenu = false;
  redraw();
}

void WBFirmwareVersionView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  mouseDown();
}

void WBFirmwareVersionView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  mouseUp();
}

void WBFirmwareVersionView::mouseMoveEvent(QMouseEvent* event) {
  const bool inside = m_trackingRect.contains(event->position().toPoint());
  if (inside && !m_mouseInView) {
    mouseEntered();
  } else if (!inside && m_mouseInView) {
    mouseExited();
  } else {
    // Neither entered nor left, but Option may have changed since the last move.
    redraw();
  }
  QWidget::mouseMoveEvent(event);
}

void WBFirmwareVersionView::leaveEvent(QEvent* event) {
  // No moves arrive once the pointer is outside the widget, so the exit has to be caught here.
  if (m_mouseInView) mouseExited();
  QWidget::leaveEvent(event);
}

void WBFirmwareVersionView::keyPressEvent(QKeyEvent* event) {
  QWidget::keyPressEvent(event);
  flagsChanged();
}

void WBFirmwareVersionView::keyReleaseEvent(QKeyEvent* event) {
  QWidget::keyReleaseEvent(event);
  flagsChanged();
}
