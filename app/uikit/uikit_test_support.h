#pragma once
// What the widget tests share: a presenter that records sheets instead of
// showing them, a desktop that records instead of acting, rendering a widget
// onto transparency, reading pixels in the platform's bottom-up rows, and
// saving screenshots for review.
#include "app/uikit/desktop_seams.h"
#include "app/uikit/sheets.h"

#include <QImage>
#include <QUrl>

#include <functional>

#include <vector>

class RecordingSheetPresenter final : public SheetPresenter {
 public:
  RecordingSheetPresenter() { SheetPresenter_Install(this); }
  ~RecordingSheetPresenter() override { SheetPresenter_Install(nullptr); }
  void presentSheet(QWidget* host, QDialog* sheet) override { presented.push_back({host, sheet}); }
  int runModal(QDialog* dialog) override {
    ranModal.push_back(dialog);
    return modalAnswer;
  }
  struct Presented {
    QWidget* host;
    QDialog* sheet;
  };
  std::vector<Presented> presented;
  std::vector<QDialog*> ranModal;
  int modalAnswer = kAlertFirstButtonReturn;
};

class RecordingUIHost final : public UIHost {
 public:
  RecordingUIHost() { UIHost_Install(this); }
  ~RecordingUIHost() override { UIHost_Install(nullptr); }
  UIModifiers currentModifiers() override { return modifiers; }
  void beep() override { ++beeps; }
  QString runOpenPanel(QWidget*, const QString&, const QStringList&) override {
    return panelAnswer;
  }
  QString runSavePanel(QWidget*, const QString&, const QString&) override { return panelAnswer; }
  QString runSavePanelWithAccessory(QWidget*, const QString& title, const QString& suggestedName,
                                    const QStringList&, QWidget* accessory) override {
    savePanelTitle = title;
    savePanelName = suggestedName;
    if (onAccessory) onAccessory(accessory);
    return panelAnswer;
  }
  bool openUrl(const QUrl& url) override {
    opened.push_back(url);
    return true;
  }
  UIModifiers modifiers;
  int beeps = 0;
  QString panelAnswer;
  QString savePanelTitle;
  QString savePanelName;
  // Sees the accessory while the save panel is up (a test's clicks).
  std::function<void(QWidget*)> onAccessory;
  std::vector<QUrl> opened;
};

// The widget and its children drawn onto a transparent image of its size.
QImage RenderOnTransparency(QWidget* widget);
// The pixel at (x, y) counted from the bottom left, as the platform's views count.
QColor PixelFromBottom(const QImage& image, int x, int y);
// Shows the window and waits (bounded) until it is active, so that its
// widgets can take the focus.
bool ShowActive(QWidget* window);
// The pointer's arrival in the widget (at its centre) and its departure, as
// the window system reports them.
void SendPointerEnter(QWidget* widget);
void SendPointerLeave(QWidget* widget);
// Saves the image as <screenshots>/<name>.png for review.
void SaveScreenshot(const QString& name, const QImage& image);
