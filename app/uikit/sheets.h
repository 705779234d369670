#pragma once
// Sheets and alerts, one calling convention for every caller: a sheet is a
// window-modal dialog begun on a host window with an end selector (a target
// and one of its methods) and a context pointer; when it ends, the selector
// gets (sheet, return code, context). The code is the one the sheet's
// finished(int) carries: done(code) of the dialog, or an end asked of the
// host. Alert buttons answer 1000, 1001 and 1002 in the order added.
// How sheets are put on screen is a seam: the default opens them with
// open() (no modal loop); tests install a presenter that only records them
// and answer through the dialogs. Main thread only.
#include "app/uikit/target_action.h"

#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;
inline constexpr int kAlertThirdButtonReturn = 1002;
// The code of a sheet ended without one.
inline constexpr int kModalResponseStop = -1000;

// Puts sheets and alerts on screen. One presenter at a time.
class SheetPresenter {
 public:
  virtual ~SheetPresenter() = default;
  virtual void presentSheet(QWidget* host, QDialog* sheet) = 0;
  // An application-modal run (alerts without a host window): the code it ends with.
  virtual int runModal(QDialog* dialog) = 0;
};
// `presenter` (null: the default) must live until it is replaced.
void SheetPresenter_Install(SheetPresenter* presenter);

class NSWindowModalSheetCompat {
 public:
  static void beginSheetModalForSheetWindow(QWidget* host, QDialog* sheet);
  static void beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(QWidget* host, QDialog* sheet,
                                                                                 SheetDidEnd didEnd, void* contextInfo);
  // Ends the sheet of `host` with kModalResponseStop, or with the code.
  static void endSheetModalForSheetWindow(QWidget* host, QDialog* sheet);
  static void endSheetModalForSheetWindowReturnCode(QWidget* host, QDialog* sheet, int returnCode);
  // The sheet begun on `host` that has not ended yet, or null.
  static QDialog* attachedSheet(const QWidget* host);

  // Grows the window by the deltas (points) about its horizontal centre with
  // its top edge kept: x - floor(w / 2), width + w, height + h. Animated,
  // linear, at 60 frames a second on the program's clock, for 0.3 s (0.1 s
  // when both deltas are 0); returns once the last frame is set, or when
  // the program's clock passed the end by a second without a frame.
  // `frameObserver` (may be empty) sees each frame as it is set.
  static void resizeWindowByHeightDeltaWidthDelta(QWidget* window, double heightDelta, double widthDelta,
                                                  const std::function<void(const QRect&)>& frameObserver = {});
  // The height the window's visible top toolbars take; 0 without one.
  static double toolbarHeight(const QWidget* window);
};

// An alert: a message, an informative text and up to three buttons.
class WBAlert : public QDialog {
  Q_OBJECT
 public:
  explicit WBAlert(QWidget* parent = nullptr);

  void setMessageText(const QString& text);
  void setInformativeText(const QString& text);
  QString messageText() const;
  QString informativeText() const;
  // The first button is the default one (Return and Enter); a button
  // titled "Cancel" answers Escape. Each button ends the alert with
  // 1000 + its index.
  QPushButton* addButtonWithTitle(const QString& title);
  const std::vector<QPushButton*>& buttons() const { return m_buttons; }
  // A view of the caller's between the texts and the buttons (the alert
  // takes it as a child); null removes the current one.
  void setAccessoryView(QWidget* view);
  QWidget* accessoryView() const { return m_accessory; }
  // A key that presses the button: Escape, or Command-D as Ctrl+D.
  void setKeyEquivalent(QPushButton* button, const QKeySequence& key);

  void beginSheetModalForHostingWindow(QWidget* host);
  void beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(QWidget* host, SheetDidEnd didEnd,
                                                                           void* contextInfo);
  // Application-modal, through the presenter: the code of the button pressed.
  int runModal();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Children of the alert, which owns them.
  QLabel* m_message;
  QLabel* m_informative;
  QWidget* m_buttonRow;
  QPointer<QWidget> m_accessory;
  std::vector<QPushButton*> m_buttons;
  std::vector<std::pair<QPushButton*, QKeySequence>> m_keyEquivalents;
};
