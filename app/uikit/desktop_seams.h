#pragma once
// The program's few ways out to the desktop, each one seam that tests
// replace: the modifier keys, the beep, open and save panels, and opening an
// address or one of the program's own resource files. Main thread only.
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// The platform's modifier keys by their names here: Option is Alt, Command
// is Ctrl, Control is Meta.
struct UIModifiers {
  bool option = false;
  bool command = false;
  bool control = false;
  bool shift = false;
};
// The keys of the event being handled (the keys held now outside one).
UIModifiers UIModifiers_Current();
// The keys held when the program started (UIModifiers_RecordAtLaunch).
UIModifiers UIModifiers_AtLaunch();
// Called once by the application at start-up.
void UIModifiers_RecordAtLaunch();
UIModifiers UIModifiers_FromQt(Qt::KeyboardModifiers modifiers);

// What the desktop does for the program. The default one beeps, shows file
// dialogs and hands addresses to the desktop's opener.
class UIHost {
 public:
  virtual ~UIHost() = default;
  virtual UIModifiers currentModifiers();
  virtual void beep();
  // The file chosen, or empty when the user cancelled.
  virtual QString runOpenPanel(QWidget* parent, const QString& title, const QStringList& nameFilters);
  virtual QString runSavePanel(QWidget* parent, const QString& title, const QString& suggestedName);
  // A save panel with the caller's view below its own controls (the view
  // stays the caller's) and the file types of `nameFilters`.
  virtual QString runSavePanelWithAccessory(QWidget* parent, const QString& title, const QString& suggestedName,
                                            const QStringList& nameFilters, QWidget* accessory);
  // Only ever called with an http or https address, or a file of our resources.
  virtual bool openUrl(const QUrl& url);
};
// `host` (null: the default) must live until it is replaced.
void UIHost_Install(UIHost* host);
UIHost& UIHost_Current();

void UI_Beep();
// Opens an http or https address; any other scheme is refused with a log line.
bool UI_OpenAddress(const QUrl& address);
// Opens a file of the program's resources folder by its relative name; a
// name that leaves the folder (absolute, "..") or names no file is refused.
bool UI_OpenResourceFile(const QString& relativeName);
