#pragma once
// The program's own small controls: labels and buttons that track the mouse
// and send an action with an object, a tiny drawn round button, an image
// view with a badge, a tint view, a label holding a link, a button that
// answers Return, Enter and Escape, a fixed-size progress indicator, a
// transparent scroll bar and two array controllers that refuse some
// removals. Forms place most of them by class name. Main thread only.
#include "app/uikit/target_action.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVariant>

inline constexpr char kTrackingButtonMouseEnteredNotification[] = "TRB Mouse Entered";
inline constexpr char kTrackingButtonMouseExitedNotification[] = "TRB Mouse Exited";

// The tracking state both tracking controls share: the tracked rectangle
// (tag 0 = none; every new rectangle gets a new tag), whether the mouse is
// inside and whether it is pressed.
class MouseTracking {
 public:
  qint64 tag() const { return m_tag; }
  QRect rect() const { return m_rect; }
  bool isEntered() const { return m_entered; }
  bool isDown() const { return m_down; }
  void add(const QRect& rect);
  void reset();
  // Each answers whether the control needs a redraw.
  bool enter();
  bool exit();
  bool press();
  // Answers whether the release was inside the tracked rectangle.
  bool release(const QPoint& position);

 private:
  qint64 m_tag = 0;
  QRect m_rect;
  bool m_entered = false;
  bool m_down = false;
};

// A label that acts as a link or button.
class ClickableTextField : public QLabel {
  Q_OBJECT
 public:
  explicit ClickableTextField(QWidget* parent = nullptr);
  // The action and its object; from now on the tracked rectangle follows
  // the field's frame.
  void setTargetActionObject(ControlAction action, const QVariant& object);
  void setSelectorObject(const QVariant& object) { m_selectorObject = object; }
  QVariant selectorObject() const { return m_selectorObject; }
  const MouseTracking& tracking() const { return m_tracking; }

 protected:
  // Asks for a redraw; a seam for tests.
  virtual void setNeedsDisplay() { update(); }
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  MouseTracking m_tracking;
  ControlAction m_action;
  QVariant m_selectorObject;
  bool m_observingFrameDidChange = false;
};

// A clickable label with a menu that Option-click (Alt) pops up below it.
class PopUpMenuClickableTextField : public ClickableTextField {
  Q_OBJECT
 public:
  explicit PopUpMenuClickableTextField(QWidget* parent = nullptr);
  QMenu* menu() const { return m_menu; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QMenu* m_menu;  // a child: the field owns it
};

// A borderless image button that tracks the mouse and posts its entries and exits.
class TrackingButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TrackingButton(QWidget* parent = nullptr);
  void initTargetSelectorAndObject(ControlAction action, const QVariant& object);
  // The same, tracking only the image part at the right of the button.
  void initTrackingRectTargetSelectorAndObject(ControlAction action, const QVariant& object);
  bool isMouseEntered() const { return m_tracking.isEntered(); }
  const MouseTracking& tracking() const { return m_tracking; }
  QSize sizeHint() const override;

 protected:
  virtual void setNeedsDisplay() { update(); }
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  MouseTracking m_tracking;
  ControlAction m_action;
  QVariant m_selectorObject;
};

// An 18 x 18 drawn round button with a cross (1) or an arrow (2).
class TinyRoundButton : public TrackingButton {
  Q_OBJECT
 public:
  enum GraphicType { kCross = 1, kArrow = 2 };
  // The origin of `frame` stays; the size is always 18 x 18.
  explicit TinyRoundButton(const QRect& frame = QRect(), QWidget* parent = nullptr);
  void setGraphicType(int type) { m_graphicType = type; update(); }
  int graphicType() const { return m_graphicType; }
  QSize sizeHint() const override { return QSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_graphicType = kCross;
};

class BadgedImageView : public QLabel {
  Q_OBJECT
 public:
  explicit BadgedImageView(QWidget* parent = nullptr);
  // Kept as a 48 x 48 copy.
  void setBadgeImage(const QImage& badge);
  // Shows a copy of the image with the badge drawn over it.
  void setImage(const QImage& image);
  QImage image() const { return m_shown; }

 private:
  QImage m_badgeImage;
  QImage m_shown;
};

class TintView : public QWidget {
  Q_OBJECT
 public:
  explicit TintView(QWidget* parent = nullptr);
  void setTintColor(const QColor& colour);
  QColor tintColor() const { return m_tintColor; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_tintColor;
};

// A label whose format shows a link in place of its "%@"; a link opens
// through the address seam (http and https only).
class HyperlinkTextField : public QLabel {
  Q_OBJECT
 public:
  explicit HyperlinkTextField(QWidget* parent = nullptr);
  void substituteHyperlinkWithURLDescriptionInFormatString(const QString& address, const QString& linkText,
                                                           const QString& format);
};

// A button that Return, Enter and Escape press anywhere in its window.
class WBCancelReturnButton : public QPushButton {
  Q_OBJECT
 public:
  explicit WBCancelReturnButton(QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPointer<QWidget> m_watchedWindow;  // not owned
};

// A 9 x 9 busy indicator; the origin stays.
class WBProgressIndicator : public QProgressBar {
  Q_OBJECT
 public:
  explicit WBProgressIndicator(QWidget* parent = nullptr);
};

// A scroll bar whose track stays transparent unless the style's scroll bars
// are transient (overlay).
class WBTransparentScroller : public QScrollBar {
  Q_OBJECT
 public:
  explicit WBTransparentScroller(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);
  // True only for this class itself, not for a subclass.
  bool isCompatibleWithOverlayScrollers() const { return metaObject() == &WBTransparentScroller::staticMetaObject; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The arranged objects of a list and the selected rows, as a list's
// controls see them.
class WBArrayController : public QObject {
  Q_OBJECT
 public:
  explicit WBArrayController(QObject* parent = nullptr) : QObject(parent) {}
  void setArrangedObjects(const QVariantList& objects);
  const QVariantList& arrangedObjects() const { return m_objects; }
  void setSelectionIndexes(const QList<int>& rows);
  const QList<int>& selectionIndexes() const { return m_selection; }
  // Something is selected.
  virtual bool canRemove() const { return !m_selection.isEmpty(); }
  // Removes the selected rows when canRemove; answers whether it did.
  bool remove();

 signals:
  void arrangedObjectsChanged();

 private:
  QVariantList m_objects;
  QList<int> m_selection;
};

// Never removes the last row.
class WBNonEmptyArrayController : public WBArrayController {
  Q_OBJECT
 public:
  using WBArrayController::WBArrayController;
  bool canRemove() const override { return arrangedObjects().size() >= 2 && WBArrayController::canRemove(); }
};

// Never removes the first row.
class WBKeepsFirstEntryArrayController : public WBArrayController {
  Q_OBJECT
 public:
  using WBArrayController::WBArrayController;
  bool canRemove() const override { return !selectionIndexes().contains(0) && WBArrayController::canRemove(); }
};
