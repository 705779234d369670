#pragma once
// WBDHCPReservationViewController: the sheet that adds or edits one DHCP
// reservation of the network model (form "WBDHCPReservationViewController"):
// description, reserve-by pop-up, client identifier, MAC address and the
// address, whose network part the prefix field editor keeps while the user
// edits the host part. Save is enabled while the reservation is valid and,
// for a sheet over an array controller, no other reservation has the same
// address text. The Network pane adds with the in-place form (key path
// "dhcpReservations", the list's count as index). Main thread only.
#include "document/records/wb_dhcp_reservation.h"
#include "document/sheets/wb_sheet_view_controller.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WBLPrefixFieldEditor;
namespace Ui {
class WBDHCPReservationViewController;
}

class WBDHCPReservationViewController : public WBSheetViewController {
  Q_OBJECT
  Q_CLASSINFO("keyPathsForValuesAffectingValid",
              "self.dataModel.description,self.dataModel.reservationType,self.dataModel.clientID,"
              "self.dataModel.macAddress,self.dataModel.ipAddress")

 public:
  WBDHCPReservationViewController(QObject* container, const QString& keyPath, int index, QObject* document = nullptr,
                                  WBSheetViewControllerDelegate* delegate = nullptr);
  WBDHCPReservationViewController(WBArrayController* arrayController, QObject* container, const QString& keyPath,
                                  int index, QObject* document = nullptr,
                                  WBSheetViewControllerDelegate* delegate = nullptr);
  ~WBDHCPReservationViewController() override;

  QString nibName() const override;
  std::unique_ptr<WBSubproperty> createNewSubproperty() override;
  // The reservation is valid and, over an array controller, its address
  // text is no other arranged reservation's.
  bool valid() const override;

  WBDHCPReservation* reservation() const;
  // The address field's editor, which keeps the network part fixed.
  WBLPrefixFieldEditor* prefixFieldEditor() const;
  // For the address field: the prefix editor with the record's network
  // part (up to its last ".") as its prefix; null (the default editor) for
  // any other object or an address without a ".".
  QWidget* windowWillReturnFieldEditor(QObject* object);

  QLineEdit* descriptionField() const;
  QComboBox* reserveByPopUp() const;
  QLineEdit* clientIDField() const;
  QLineEdit* macAddressField() const;
  QLineEdit* ipAddressField() const;
  QPushButton* saveButton() const;
  QPushButton* cancelButton() const;

 protected:
  QWidget* makeViewFromForm(const QString& nibName) override;
  void viewDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reservationTypeDidChange();

  std::unique_ptr<Ui::WBDHCPReservationViewController> m_ui;
  QPointer<WBArrayController> m_reservations;  // not owned; copy editing only
};
