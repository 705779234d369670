#pragma once
// The configure-other sheet: asks for the address (a host name or IP
// address, any text) and the password of a base station the topology does
// not show, so that a configure session can open it by address. OK is
// enabled exactly while the address is not empty. The result goes to the
// delegate: status 0 with {"Address", "Password"} (the password may be
// empty), or 1 and no dictionary for Cancel.
//
// Calling order: configureOtherSheetController(), setSheetWindow and
// setDelegate, optionally an address in address() and the focus in
// password(), then runSheet. The controller keeps itself alive while the
// sheet is up (OK and Cancel let go), so the caller need not hold it. The
// typed password goes to the delegate only, never to a log line, and the
// field forgets it once the delegate has it.
// Form: resources/ui/WBConfigureOtherSheet.ui. Main thread only.
#include "host/values/value.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>


class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
namespace Ui {
class WBConfigureOtherSheet;
}

inline constexpr int32_t kConfigureOtherSheetStatus_OK = 0;
inline constexpr int32_t kConfigureOtherSheetStatus_Cancel = 1;
inline constexpr char kConfigureOtherSheetKey_Address[] = "Address";
inline constexpr char kConfigureOtherSheetKey_Password[] = "Password";

class WBConfigureOtherSheetControllerDelegate {
 public:
  virtual ~WBConfigureOtherSheetControllerDelegate() = default;
  // `resultDict` is null unless the status is 0.
  virtual void configureOtherSheetEndedWithStatusResultDict(int32_t status, const wb::Dictionary* resultDict) = 0;
};

class WBConfigureOtherSheetController : public QObject,
                                        public std::enable_shared_from_this<WBConfigureOtherSheetController> {
  Q_OBJECT
 public:
  // A new controller holding itself until OK or Cancel; the fields exist.
  static std::shared_ptr<WBConfigureOtherSheetController> configureOtherSheetController();
  // Loads and centres the window; use configureOtherSheetController().
  WBConfigureOtherSheetController();
  ~WBConfigureOtherSheetController() override;

  // Not owned.
  void setDelegate(WBConfigureOtherSheetControllerDelegate* delegate) { m_delegate = delegate; }
  WBConfigureOtherSheetControllerDelegate* delegate() const { return m_delegate; }
  // Not owned: the window the sheet goes on.
  void setSheetWindow(QWidget* window) { m_sheetWindow = window; }
  QWidget* sheetWindow() const { return m_sheetWindow; }

  void runSheet();
  void endSheet();
  // OK is enabled exactly while the address is not empty.
  void validateAddress();
  void okPressed();
  void cancelPressed();
  bool isRunning() const { return m_running; }

  QDialog* window() const { return m_window; }
  QLabel* descriptionLabel() const;
  QLabel* addressLabel() const;
  QLineEdit* address() const;
  QLabel* passwordLabel() const;
  QLineEdit* password() const;
  QPushButton* cancelButton() const;
  QPushButton* okButton() const;

 private:
  void awakeFromNib();
  void windowDidLoad();
  void end(int32_t status, const wb::Dictionary* result);

  std::unique_ptr<Ui::WBConfigureOtherSheet> m_ui;
  QPointer<QDialog> m_window;  // deleted later with the controller
  WBConfigureOtherSheetControllerDelegate* m_delegate = nullptr;
  QPointer<QWidget> m_sheetWindow;
  std::shared_ptr<WBConfigureOtherSheetController> m_self;  // the link that keeps the sheet alive while up
  bool m_running = false;
};
