#pragma once
// WBWPSViewController: the sheet that lets a printer (or any other client of
// Wi-Fi Protected Setup) join a base station's Wi-Fi network, with the
// printer's 8-digit PIN or with its Wi-Fi button. Three steps in one
// sheet: the choice ("Mode"), the PIN ("PIN", with its cancelling view) and
// the outcome ("Status"). It drives WPS through the base station's setup
// controller (start with a 300-second window, admit the PIN's client, stop)
// and learns the outcome from the device's WPS status ("wsci"), which the
// controller reports whenever it changes. It keeps itself alive from its
// presentation until its sheet ends. Form: resources/ui/WBWPSViewController.ui.
// Main thread only.
#include "setup/controllers/wb_setup_controller_delegates.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class QDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;
class WBSheetDocument;
class WBSetupController;
namespace Ui {
class WBWPSViewController;
}

// Registers the add-printer command's sheet with the application delegate's
// document commands (WBDocumentCommandServices::addWiFiPrinter): the
// document's sheet, or without a document one on the program's main window.
void WBWPSViewController_Register();

// The 300-second window a start opens on the base station.
inline constexpr uint32_t kWBWPS_WindowSeconds = 300;

class WBWPSViewController final : public QObject,
                                  public SetupUIDelegate,
                                  public std::enable_shared_from_this<WBWPSViewController> {
  Q_OBJECT
  Q_PROPERTY(bool valid READ isValid NOTIFY validChanged)
  Q_PROPERTY(QString pinValue READ pinValue WRITE setPinValue NOTIFY pinValueChanged)

 public:
  // The add-printer command: the sheet on the document's window, or, without
  // a document (or one without a window), on `mainWindow`.
  static std::shared_ptr<WBWPSViewController> addWiFiPrinter(WBSheetDocument* document,
                                                             std::shared_ptr<WBSetupController> controller,
                                                             QWidget* mainWindow);
  // Set up with the PIN step chosen; nothing shown until view().
  static std::shared_ptr<WBWPSViewController> create();
  WBWPSViewController();
  ~WBWPSViewController() override;

  QString nibName() const { return QStringLiteral("WBWPSViewController"); }
  // The document must outlive the sheet or be a QObject (then a gone one is none).
  void setContainerDocument(WBSheetDocument* document);
  void setSetupController(std::shared_ptr<WBSetupController> controller) { m_setupController = std::move(controller); }
  std::shared_ptr<WBSetupController> setupController() const { return m_setupController; }
  // The host without a document (the program's main window).
  void setMainWindow(QWidget* window) { m_mainWindow = window; }
  // Loads the form and, the first time, presents the sheet.
  QWidget* view();
  QDialog* sheetWindow() const { return m_sheetWindow; }
  QWidget* hostWindow() const { return m_hostWindow; }

  // 1: admit a client by PIN; anything else: WPS without a PIN.
  int64_t wpsMode() const { return m_wpsMode; }
  void setWpsMode(int64_t mode);
  QString pinValue() const { return m_pinValue; }
  void setPinValue(const QString& pin);
  bool done() const { return m_done; }
  bool cancel() const { return m_cancel; }
  bool success() const { return m_success; }
  bool wpsStarted() const { return m_wpsStarted; }
  QString wpsStatusString() const { return m_wpsStatusString; }
  QString wpsStatusDescString() const { return m_wpsStatusDescString; }
  QString wpsClientMAC() const { return m_wpsClientMAC; }
  QString wpsClientName() const { return m_wpsClientName; }
  // The WPS mode of the device's last status without a joiner (0 before any).
  uint32_t lastWPSMode() const { return m_lastWPSMode; }
  // "Mode": always; "PIN": the start was confirmed and the PIN is 8 digits
  // whose checksum holds; "Status": the client joined. Continue follows it.
  bool isValid() const;
  // The identifiers of the shown steps: "Mode", "PIN" or "Status"; "PIN" or "Canceling".
  QString selectedTab() const;
  QString selectedPINCancelingTab() const;

  void continueSheet();
  void cancelSheet();
  void sheetDidEndReturnCodeContextInfo(QWidget* sheet, int returnCode, void* contextInfo);

  // The last digit of the 8-digit PIN (leading zeros counted) is the
  // checksum digit of the other seven.
  static bool WPSPINChecksum(uint32_t pin);

  // --- SetupUIDelegate ---
  bool implements(Operation operation) const override;
  void setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus status,
                                                        const wb::Dictionary* params,
                                                        WBSetupController* controller) override;
  void setupRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus result, int64_t selector,
                                                                      const wb::Dictionary* response,
                                                                      WBSetupController* controller) override;

  // The form's controls (null before view()).
  QPushButton* continueButton() const;
  QPushButton* cancelButton() const;
  QLineEdit* pinTextField() const;
  QRadioButton* pinModeButton() const;
  QRadioButton* buttonModeButton() const;
  QProgressBar* statusProgress() const;
  QProgressBar* cancelingProgress() const;

 signals:
  void validChanged();
  void pinValueChanged();
  // The sheet ended with 1 (done) or 0 (cancelled).
  void sheetEnded(int returnCode);

 private:
  void awakeFromNib();
  void startWPSMode();
  void allowPINClient();
  void stopWPSMode();
  void processWPSInfo(const wb::Dictionary* info);
  void selectTab(QStackedWidget* tabs, const char* identifier);
  void selectStatusTab();
  void setStatusTexts(const char* statusKey, const char* descriptionKey);
  void showStatus();
  void setProgressRunning(QProgressBar* progress, bool running);
  void endSheet(int returnCode);

  std::unique_ptr<Ui::WBWPSViewController> m_ui;
  QPointer<QWidget> m_view;
  QPointer<QDialog> m_sheetWindow;
  QPointer<QWidget> m_hostWindow;
  QPointer<QWidget> m_mainWindow;
  WBSheetDocument* m_containerDocument = nullptr;
  QPointer<QObject> m_containerDocumentObject;  // when the document is a QObject
  std::shared_ptr<WBSetupController> m_setupController;
  std::shared_ptr<WBWPSViewController> m_self;  // from the presentation to the sheet's end
  int64_t m_wpsMode = 1;
  QString m_pinValue;
  bool m_done = false;
  bool m_cancel = false;
  bool m_success = false;
  bool m_wpsStarted = false;
  bool m_sheetUp = false;
  uint32_t m_lastWPSMode = 0;
  QString m_wpsStatusString, m_wpsStatusDescString, m_wpsClientMAC, m_wpsClientName;
};
