#pragma once
#include <functional>
// The main window (form "WBTopoWindow.ui": the dark linen content and the
// main menu). It starts fully transparent (its linen view makes it opaque on
// its first paint), keeps at least the minimum size in both dimensions, and
// ends the program when it closes with no settings document open. Main
// thread only.
#include <QMainWindow>

#include <memory>

class QAction;
class QMenu;
namespace Ui {
class WBTopoWindow;
}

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

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<bool()> m_mayQuit;

 private:
  // Interim until the main menu's commands land with the commands,
  // addresses and preferences work: every item but Quit, Close and the
  // window items stays disabled.
  void MainMenu_interim();

  std::unique_ptr<Ui::WBTopoWindow> m_ui;
};
