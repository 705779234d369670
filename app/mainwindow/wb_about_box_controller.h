#pragma once
// The about box: the application's icon, its name, its version and build,
// and the rights notice, in a window of its own from the form
// "WBAboutBox" (resources/ui/WBAboutBox.ui). The application delegate's
// About command makes one controller for the program's life and shows it
// each time (WBAboutBoxController_InstallCommand). Main thread only.
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QDialog;
class QLabel;
class WaveboxUtilityDeskelAppDelegate;
namespace Ui {
class WBAboutBox;
}

// The version and build the about box shows: the project's version and the
// build number of this build.
QString WBAboutBox_ShortVersionString();
QString WBAboutBox_BuildVersionString();

class WBAboutBoxController : public QObject {
  Q_OBJECT
 public:
  // `window`: a window already made from the form, or null to load the
  // form on the first display.
  explicit WBAboutBoxController(QDialog* window = nullptr);
  ~WBAboutBoxController() override;

  // Loads the form once, fills the texts and the icon afresh, and brings
  // the window to the front as the key window.
  void displayAboutBox();

  QDialog* window() const { return m_aboutBoxWindow; }
  QLabel* nameString() const;
  QLabel* versionString() const;
  QLabel* copyRightString() const;
  QLabel* iconImage() const;

 private:
  void loadWindow();

  std::unique_ptr<Ui::WBAboutBox> m_ui;
  QPointer<QDialog> m_aboutBoxWindow;  // owned, unless its parent took it
};

// The About command of the application delegate: makes the controller on
// first use (kept for the program's life), centres its window, brings it to
// the front and displays it.
void WBAboutBoxController_InstallCommand(WaveboxUtilityDeskelAppDelegate& appDelegate);
