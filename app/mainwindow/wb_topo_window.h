#pragma once
// The main window (form "WBTopoWindow.ui": the dark linen content and the
// main menu). It starts fully transparent (its linen view makes it opaque on
// its first paint), keeps at least the minimum size in both dimensions,
// remembers its frame in the program's defaults, and ends the program when
// it closes with no settings document open. Main thread only.
#include "host/runtime/dispatch_timer.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QMenu;
namespace Ui {
class WBTopoWindow;
}
namespace wb {
class Preferences;
}

// The default that holds the main window's frame: a dictionary of the
// numbers "x", "y", "width" and "height" (the window's geometry without its
// decorations, in screen coordinates).
inline constexpr char kWBTopoWindow_FrameKey[] = "WBTopoWindowFrame";

// The larger of the settings document's settings view (once the document
// layer is registered) and the setup assistant's content, plus 20 in width
// and 100 in height.
QSize MinimumWindowSize();

class WBTopoWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit WBTopoWindow(QWidget* parent = nullptr);
  ~WBTopoWindow() override;

  // Transparency, minimum size (a frame smaller in either dimension gets the
  // minimum in both, keeping its origin) and the background colour. The
  // constructor runs it once; it may run again after the frame is restored.
  void awakeFromNib();

  // Where the controller's view goes.
  QWidget* contentView() const;
  // The main-menu entry or menu item with the tag (a "tag" property), or null.
  QMenu* menuWithTag(int tag) const;
  QAction* menuItemWithTag(int tag) const;
  // Asked before a close ends the program; a NO leaves the window open.
  void setQuitGuard(std::function<bool()> mayQuit) { m_mayQuit = std::move(mayQuit); }

  // Takes the frame stored in `prefs` (not owned; outlives the window) when
  // it holds a usable one: a frame smaller than the minimum in either
  // dimension gets the minimum in both, one that no screen shows is moved
  // onto the primary screen. From then on the frame is stored there half a
  // second after the user last moved or resized the window, and at once when
  // it is hidden or closed or the program quits.
  void autosaveFrameIn(wb::Preferences* prefs);
  void saveFrame();

  // Adds "Enter Full Screen" to the Window menu (a toggle); once only.
  void addFullScreenItem();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void restoreFrame(const QRect& stored);
  void frameChanged();

  std::function<bool()> m_mayQuit;
  wb::Preferences* m_framePrefs = nullptr;
  DispatchTimerRef m_frameSaveTimer;
  QAction* m_fullScreenItem = nullptr;

  // Quit, Close and the Window menu's items act on the window itself; the
  // other items are the application delegate's (bindMainMenu).
  void connectWindowItems();

  std::unique_ptr<Ui::WBTopoWindow> m_ui;
};
