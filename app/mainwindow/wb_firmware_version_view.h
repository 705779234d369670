#pragma once
// WBFirmwareVersionView: the firmware line of the summary popover. A text
// with the running firmware version, the Update button beside it and a
// menu of the versions on offer. A plain click on the text toggles it
// between the firmware version and its source version (the delegate
// supplies both); with Option (Alt) held the text is drawn as a dark bubble
// with a pop-down arrow and a press opens the version menu below the text.
// The layout mirrors for a right-to-left writing direction. Main thread only.
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class WBFirmwareVersionView;

class WBFirmwareVersionViewDelegate {
 public:
  virtual ~WBFirmwareVersionViewDelegate() = default;
  // The text for state 0 (firmware version) or 1 (source version), or none.
  virtual std::optional<QString> wbFirmwareVersionViewStringForState(WBFirmwareVersionView* view, int32_t state) = 0;
};

class WBFirmwareVersionView : public QWidget {
  Q_OBJECT
 public:
  explicit WBFirmwareVersionView(QWidget* parent = nullptr);
  ~WBFirmwareVersionView() override;

  // The form's children of the line; the view becomes the menu's delegate
  // and fits the text. `popdownImage` may be null.
  void awakeFromNib(QLabel* textField, QLabel* popdownImage, QPushButton* updateButton);

  QLabel* textField() const { return m_textField; }
  QLabel* popdownImage() const { return m_popdownImage; }
  QPushButton* updateButton() const { return m_updateButton; }
  QMenu* firmwareMenu() const { return m_firmwareMenu; }
  void setDelegate(WBFirmwareVersionViewDelegate* delegate) { m_delegate = delegate; }  // not owned

  // The index of the menu item last highlighted.
  uint64_t itemIndex() const { return m_itemIndex; }
  int32_t textState() const { return m_textState; }
  bool mouseInView() const { return m_mouseInView; }
  // The text and arrow, widened by the arrow's room (view coordinates).
  QRect trackingRect() const { return m_trackingRect; }

  // Fits the text between the edge and the Update button and rebuilds the
  // tracking rectangle; sent whenever the firmware version changes.
  void adjustTextFieldWidth();
  void cycleTextFieldState();
  // Pointer and key events as the platform names them (the Qt handlers below end here).
  void mouseEntered();
  void mouseExited();
  void mouseDown();
  void mouseUp();
  void flagsChanged();
  // Opens the menu, only while Option is down.
  void showMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  int imageSpace() const;
  bool bubbleShown() const;
  // The roll-over: bubble, text colour and arrow follow the pointer and Option.
  void redraw();
  void menuWillHighlightItem(QAction* item);
  void menuDidClose();

  QPointer<QLabel> m_textField;
  QPointer<QLabel> m_popdownImage;
  QPointer<QPushButton> m_updateButton;
  QMenu* m_firmwareMenu;  // a child: the view owns it
  WBFirmwareVersionViewDelegate* m_delegate = nullptr;
  uint64_t m_itemIndex = 0;
  QRect m_trackingRect;
  bool m_mouseInView = false;
  bool m_mouseDown = false;
  bool m_showingMenu = false;
  int32_t m_textState = 0;
};
