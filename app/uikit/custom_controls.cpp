/*
 * Implements small mouse-tracking labels and buttons, image and tint views, and a list controller
 * with selectable rows. The tracking controls share one kind of state object: showing gives it a
 * rectangle, hiding clears it, and mouse events update its flags, whose answers guide redraws. An
 * action goes out when the mouse is released inside that rectangle, together with the object
 * stored beside it. The other widgets adapt a Qt class by drawing it themselves, presetting it or
 * filtering events.
 */
#include "app/uikit/custom_controls.h"

#include "app/uikit/sheets.h"
#include "app/uikit/toolkit_categories.h"
#include "app/uikit/desktop_seams.h"
#include "host/notify/notification_center.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

#include <atomic>
#include <cmath>

namespace {

// Incremented before use, so the first tag handed out is 1 and 0 stays free to mean that there is
// no rectangle.
std::atomic<qint64> gLastTrackingTag{0};

bool _WindowShowsSheet(const QWidget* widget) {
  return NSWindowModalSheetCompat::attachedSheet(widget->window()) != nullptr;
}

}  // namespace

void MouseTracking::add(const QRect& rect) {
  m_rect = rect;
  m_tag = ++gLastTrackingTag;
}

// The entered and down flags are left alone, so replacing the rectangle during a resize does not
// lose a hover or press in progress.
void MouseTracking::reset() {
  m_tag = 0;
  m_rect = QRect();
}

bool MouseTracking::enter() {
  m_entered = true;
  return true;
}

// The old flag is read before it is cleared, so a leave without an enter before it asks for no
// redraw.
bool MouseTracking::exit() {
  const bool was = m_entered;
  m_entered = false;
  return was;
}

bool MouseTracking::press() {
  const bool changed = !m_down;
  m_down = true;
  return changed;
}

// The position decides here, not the last enter or leave, because Qt sends the release to the
// widget that took the press even when the pointer has left it. With a rectangle 100 wide from 0,
// x 99 is inside and x 100 is not; without a rectangle the answer is false.
bool MouseTracking::release(const QPoint& position) {
  m_down = false;
  m_entered = m_tag != 0 && m_rect.contains(position);
  return m_entered;
}

// ClickableTextField

ClickableTextField::ClickableTextField(QWidget* parent) : QLabel(parent) {}

void ClickableTextField::setTargetActionObject(ControlAction action, const QVariant& object) {
  m_action = std::move(action);
  m_selectorObject = object;
  m_observingFrameDidChange = true;
}

void ClickableTextField::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  if (m_tracking.tag() == 0) m_tracking.add(rect());
}

void ClickableTextField::hideEvent(QHideEvent* event) {
  m_tracking.reset();
  QLabel::hideEvent(event);
}

void ClickableTextField::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // Only a live rectangle is replaced. A hidden field has tag 0 and takes its current size at the
  // next show.
  if (m_observingFrameDidChange && m_tracking.tag() != 0) {
    m_tracking.reset();
    m_tracking.add(rect());
  }
}

void ClickableTextField::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  m_tracking.enter();
  // While the window carries a sheet the entry is still recorded, but no redraw is asked for.
  if (!_WindowShowsSheet(this)) setNeedsDisplay();
}

void ClickableTextField::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  if (m_tracking.exit()) setNeedsDisplay();
}

void ClickableTextField::mousePressEvent(QMouseEvent* event) {
  if (m_tracking.press()) setNeedsDisplay();
  event->accept();  // the press goes no further
}

void ClickableTextField::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = m_tracking.release(event->position().toPoint());
  // The redraw and the accept come first, so this handler does not touch the field again once the
  // action has been sent.
  setNeedsDisplay();
  event->accept();
  if (inside && m_action.isSet()) {
    SafeSetStringValue::sendAction(this, text(), [this]() {
      m_action.send(m_selectorObject);
      return true;
    });
  }
}

// PopUpMenuClickableTextField

PopUpMenuClickableTextField::PopUpMenuClickableTextField(QWidget* parent)
    : ClickableTextField(parent), m_menu(new QMenu(this)) {}

void PopUpMenuClickableTextField::mousePressEvent(QMouseEvent* event) {
  // Returning early keeps an Option press out of the tracking state. popup() does not wait for a
  // choice, so the handler ends at once.
  if (UIModifiers_FromQt(event->modifiers()).option) {
    event->accept();
    // The first item just below the field, 3 points in.
    m_menu->popup(mapToGlobal(QPoint(3, height() + 1)));
    return;
  }
  ClickableTextField::mousePressEvent(event);
}

// TrackingButton

TrackingButton::TrackingButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(false);
  // Clicking the button leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
}

QSize TrackingButton::sizeHint() const {
  const QSize icon = iconSize();
  // Two points of margin on each side: a 16 x 16 icon asks for 20 x 20.
  return QSize(icon.width() + 4, icon.height() + 4);
}

void TrackingButton::initTargetSelectorAndObject(ControlAction action, const QVariant& object) {
  m_action = std::move(action);
  m_selectorObject = object;
}

void TrackingButton::initTrackingRectTargetSelectorAndObject(ControlAction action, const QVariant& object) {
  initTargetSelectorAndObject(std::move(action), object);
  // An existing rectangle is kept, so this narrowing takes effect only before the button is shown,
  // and the size must be settled by then. With a 16-point icon in a 100 x 20 button the rectangle
  // covers x 80 to 99 and y -4 to 23.
  if (m_tracking.tag() == 0) {
    const int cellWidth = (int)(float)sizeHint().width();
    m_tracking.add(QRect(width() - cellWidth, -4, cellWidth, height() + 8));
  }
}

void TrackingButton::paintEvent(QPaintEvent*) {
  if (icon().isNull()) return;
  QPainter painter(this);
  const QSize size = iconSize();
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  // Qt's Active icon mode serves as the pressed look.
  icon().paint(&painter, target, Qt::AlignCenter, isDown() ? QIcon::Active : QIcon::Normal);
}

void TrackingButton::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  // The tag test keeps a rectangle that was narrowed before the button was shown.
  if (m_tracking.tag() == 0) m_tracking.add(rect());
}

void TrackingButton::hideEvent(QHideEvent* event) {
  m_tracking.reset();
  QAbstractButton::hideEvent(event);
}

void TrackingButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  m_tracking.enter();
  if (!_WindowShowsSheet(this)) setNeedsDisplay();
  // Posted even when a sheet holds back the redraw, with the button as sender so that observers
  // can tell buttons apart.
  wb::NotificationCenter::Default().post(kTrackingButtonMouseEnteredNotification, this, nullptr);
}

void TrackingButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  if (m_tracking.exit()) setNeedsDisplay();
  wb::NotificationCenter::Default().post(kTrackingButtonMouseExitedNotification, this, nullptr);
}

void TrackingButton::mousePressEvent(QMouseEvent* event) {
  if (m_tracking.press()) setNeedsDisplay();
  // paintEvent picks the icon by isDown(), so Qt's flag must follow the tracking state. The base
  // class handlers are not called, which means that a mouse click does not emit clicked(); the
  // stored action takes its place.
  setDown(true);
  event->accept();
}

void TrackingButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = m_tracking.release(event->position().toPoint());
  setDown(false);
  setNeedsDisplay();
  event->accept();
  if (inside && m_action.isSet()) {
    SafeSetStringValue::sendAction(this, QVariant(), [this]() {
      m_action.send(m_selectorObject);
      return true;
    });
  }
}

// TinyRoundButton

TinyRoundButton::TinyRoundButton(const QRect& frame, QWidget* parent) : TrackingButton(parent) {
  setGeometry(frame.x(), frame.y(), 18, 18);
  // The fixed size keeps a layout from stretching the button.
  setFixedSize(18, 18);
}

void TinyRoundButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The geometry is the platform's, from the bottom left: y turns into
  // height - y here.
  const float rx = std::floor((width() - 2) * 0.5f);
  // At 18 x 18 both halves are 8, which puts the centre at (10, 8) in Qt's coordinates and makes
  // the radius 6; the arms of the cross then reach 3 points each way.
  const float ry = std::floor((height() - 2) * 0.5f);
  const QPointF c(rx + 2, height() - (ry + 2));
  const qreal radius = ry - 2;
  // Takes offsets with y growing upwards, the same sense in which the centre is computed.
  auto point = [&](qreal dx, qreal dy) { return QPointF(c.x() + dx, c.y() - dy); };
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, isMouseEntered() ? 0.6f : 0.3f));
  painter.drawEllipse(c, radius, radius);
  if (m_graphicType == kCross) {
    const qreal h = std::floor(radius * 0.5);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(point(-h, -h), point(h, h));
    painter.drawLine(point(-h, h), point(h, -h));
  } else if (m_graphicType == kArrow) {
    const QPointF arrow[] = {point(3, -1), point(0, -3), point(0, -1), point(-3, -1),
                             point(-3, 1), point(0, 1),  point(0, 3),  point(3, 1)};
    painter.setBrush(Qt::white);
    painter.drawPolygon(arrow, 8);
  }
}

// BadgedImageView

BadgedImageView::BadgedImageView(QWidget* parent) : QLabel(parent) {}

// The badge is drawn only while setImage runs, so a new or cleared badge shows with the next image
// that is set.
void BadgedImageView::setBadgeImage(const QImage& badge) {
  if (badge.isNull()) {
    m_badgeImage = QImage();
    return;
  }
  QImage resized = HighQualityImage::highQualityImageWithSize(badge, QSize(48, 48));
  if (resized != m_badgeImage) m_badgeImage = resized;
}

void BadgedImageView::setImage(const QImage& image) {
  if (image.isNull()) {
    m_shown = QImage();
    setPixmap(QPixmap());
    return;
  }
  // QPainter can't draw on every image format, for instance not on indexed ones, hence the
  // conversion. The painting changes this copy and not the caller's image.
  m_shown = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (!m_badgeImage.isNull()) {
    QPainter painter(&m_shown);
    // At x = frame width + 18 and y = 0 from the image's bottom edge.
    painter.drawImage(QPointF(width() + 18, m_shown.height() - m_badgeImage.height()), m_badgeImage);
  }
  setPixmap(QPixmap::fromImage(m_shown));
}

// TintView

TintView::TintView(QWidget* parent) : QWidget(parent) {}

void TintView::setTintColor(const QColor& colour) {
  m_tintColor = colour;
  update();
}

void TintView::paintEvent(QPaintEvent* event) {
  // A default-constructed QColor is invalid, so nothing is drawn until a tint is set.
  if (!m_tintColor.isValid()) return;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(event->rect(), m_tintColor);
}

// HyperlinkTextField

HyperlinkTextField::HyperlinkTextField(QWidget* parent) : QLabel(parent) {
  // With this off, the label emits linkActivated instead of opening links itself, which lets
  // UI_OpenAddress handle them.
  setOpenExternalLinks(false);
  connect(this, &QLabel::linkActivated, this, [](const QString& link) { UI_OpenAddress(QUrl(link)); });
}

void HyperlinkTextField::substituteHyperlinkWithURLDescriptionInFormatString(const QString& address,
                                                                             const QString& linkText,
                                                                             const QString& format) {
  setTextInteractionFlags(Qt::TextBrowserInteraction);
  const qsizetype placeholder = format.indexOf(QLatin1String("%@"));
  // Without a placeholder the format is shown as plain text, so that none of it is read as markup.
  // Otherwise only the first placeholder is replaced.
  if (placeholder < 0) {
    setTextFormat(Qt::PlainText);
    setText(format);
    return;
  }
  setTextFormat(Qt::RichText);
  // The label now reads its text as markup, so the format's own parts are escaped to keep an
  // ampersand or angle bracket literal. The + 2 skips the two characters of the placeholder.
  setText(format.left(placeholder).toHtmlEscaped() + WBAdditions::hyperlinkFromStringWithString(linkText, address) +
          format.mid(placeholder + 2).toHtmlEscaped());
}

// WBCancelReturnButton

WBCancelReturnButton::WBCancelReturnButton(QWidget* parent) : QPushButton(parent) {}

void WBCancelReturnButton::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  // The button may have moved to another window since it was last shown, so the filter moves with
  // it. hideEvent takes it off, and a hidden button answers no keys.
  if (m_watchedWindow != window()) {
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window();
    m_watchedWindow->installEventFilter(this);
  }
}

void WBCancelReturnButton::hideEvent(QHideEvent* event) {
  if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
  m_watchedWindow = nullptr;
  QPushButton::hideEvent(event);
}

bool WBCancelReturnButton::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the window, where a key arrives once the focused child has ignored it.
  // Returning true ends its journey, so Escape does not also close a dialog; a disabled button
  // lets the key through.
  if (event->type() == QEvent::KeyPress && isEnabled()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      click();
      return true;
    }
  }
  return QPushButton::eventFilter(watched, event);
}

// WBProgressIndicator

WBProgressIndicator::WBProgressIndicator(QWidget* parent) : QProgressBar(parent) {
  // A range from 0 to 0 makes QProgressBar show that it is busy instead of a share of work done.
  setRange(0, 0);
  setTextVisible(false);
  setFixedSize(9, 9);
}

// WBTransparentScroller

WBTransparentScroller::WBTransparentScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
  // A widget marked as painting opaquely must cover all its pixels itself. With the mark off, Qt
  // paints what lies behind first, and that shows wherever the track is not drawn.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAutoFillBackground(false);
}

void WBTransparentScroller::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_ScrollBarSlider;
  if (style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this)) option.subControls |= QStyle::SC_ScrollBarGroove;
  style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

// WBArrayController

void WBArrayController::setArrangedObjects(const QVariantList& objects) {
  m_objects = objects;
  // The selection holds row numbers of the old list, so it is emptied before observers hear of the
  // new one.
  m_selection.clear();
  emit arrangedObjectsChanged();
}

void WBArrayController::setSelectionIndexes(const QList<int>& rows) {
  m_selection.clear();
  for (int row : rows) {
    // Rows out of range or repeated are dropped: with 3 objects, rows 2, 5, 0, 2 end up as 0, 2
    // after the sort. remove() relies on both the order and the uniqueness.
    if (row >= 0 && row < m_objects.size() && !m_selection.contains(row)) m_selection.push_back(row);
  }
  std::sort(m_selection.begin(), m_selection.end());
}

bool WBArrayController::remove() {
  // canRemove() is virtual, so a subclass can refuse here, before anything is changed or
  // signalled.
  if (!canRemove()) return false;
  // Going from the highest row down keeps the remaining numbers valid. With rows 0 and 2 of three
  // selected, removing 0 first would move the last object to row 1 and leave row 2 out of range.
  for (auto row = m_selection.crbegin(); row != m_selection.crend(); ++row) m_objects.removeAt(*row);
  m_selection.clear();
  emit arrangedObjectsChanged();
  return true;
}
