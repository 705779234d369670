#pragma once
// WBPortMappingViewController: the sheet that adds or edits one entry of the
// network model's port-mapping table (form "WBPortMappingViewController"),
// an IPv4 port mapping on its "IPv4" side or an IPv6 firewall entry on its
// "IPv6" side. It offers the preset services in the description combo, keeps
// the host's network part fixed while the user edits the host part, checks
// the port lists, and refuses ports the base station uses itself or that
// another mapping already forwards, pointing an error arrow at the public
// port field with the reason beneath; it can switch SNMP off to free UDP
// port 161. Save is enabled while valid. The pane adds in place (key path
// "portMappings", the list's count as index; the container is the network
// model) and edits a copy of the table's row. Main thread only.
#include "document/records/wb_port_mapping.h"
#include "document/sheets/wb_sheet_view_controller.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class WBAlert;
class WBLPrefixFieldEditor;
class WBSetupController;
namespace Ui {
class WBPortMappingViewController;
}

class WBPortMappingViewController : public WBSheetViewController, public KeyValueObserving {
  Q_OBJECT
  Q_CLASSINFO("keyPathsForValuesAffectingValid",
              "self.dataModel.description,self.dataModel.firewallEntryIsIPv6,self.dataModel.publicUDP,"
              "self.dataModel.publicTCP,self.dataModel.privateIP,self.dataModel.privateUDP,"
              "self.dataModel.privateTCP,self.dataModel.ipv6Address,self.dataModel.ipv6AllowAll,"
              "self.dataModel.tcpPorts,self.dataModel.udpPorts")
  Q_PROPERTY(bool entryTypeCanBeChanged READ entryTypeCanBeChanged NOTIFY entryTypeCanBeChangedChanged)

 public:
  // Add: a new entry appended to the container's list; an IPv6 entry when
  // the container (the network model) has no NAT, and the type may change
  // when it has both NAT and the IPv6 incoming block.
  WBPortMappingViewController(QObject* container, const QString& keyPath, int index, QObject* document = nullptr,
                              WBSheetViewControllerDelegate* delegate = nullptr);
  // Edit: a copy of the arranged object at `index`; an entry keeps its type.
  WBPortMappingViewController(WBArrayController* arrayController, QObject* container, const QString& keyPath,
                              int index, QObject* document = nullptr,
                              WBSheetViewControllerDelegate* delegate = nullptr);
  ~WBPortMappingViewController() override;

  QString nibName() const override;
  // A new mapping, switched on.
  std::unique_ptr<WBSubproperty> createNewSubproperty() override;
  // The entry is valid; an IPv4 mapping also has a host of one to three
  // characters after the network's prefix (not .0 or .255), port lists of
  // equal shapes without port 0, and no port conflict.
  bool valid() const override;
  // A saved mapping is always on.
  bool saveData() override;

  WBPortMapping* mapping() const;
  bool entryTypeCanBeChanged() const { return m_entryTypeCanBeChanged; }
  // The network part a host must have: in DHCP-only mode the WAN address's
  // first three octets, else the entry's own; null without a document (or,
  // in DHCP-only mode, without an Internet model).
  QString getDhcpPrefixForRouterMode() const;
  // True when the public ports are free; else an arrow and the reason (or
  // the SNMP alert) show.
  bool checkForPortConflict();
  void clearErrorWarnings();
  // The SNMP alert's end: its first button turns SNMP off, any other
  // empties the public UDP field; the ports are checked again.
  void confirmDisableSNMPSheetDidEnd(QWidget* alert, int returnCode, void* contextInfo);
  // For the host field: the prefix editor with the host's network part.
  QWidget* windowWillReturnFieldEditor(QObject* object);
  WBLPrefixFieldEditor* prefixFieldEditor() const;

  // The form's controls.
  QComboBox* typePopup() const;
  QStackedWidget* sides() const;
  QComboBox* descriptionCombo() const;
  QLineEdit* publicUDPField() const;
  QLineEdit* publicTCPField() const;
  QLineEdit* privateIPField() const;
  QLineEdit* privateUDPField() const;
  QLineEdit* privateTCPField() const;
  QLineEdit* ipv6DescriptionField() const;
  QLineEdit* ipv6AddressField() const;
  QRadioButton* ipv6AllowAllChoice() const;
  QRadioButton* ipv6AllowPortsChoice() const;
  QLineEdit* ipv6TCPPortsField() const;
  QLineEdit* ipv6UDPPortsField() const;
  QLabel* explanation() const;
  QPushButton* saveButton() const;
  QPushButton* cancelButton() const;
  // The error arrow by its outlet name ("publicUDPErrow", "tcpPortsErrow" ...).
  QLabel* errow(const char* name) const;
  // The SNMP alert while it is up.
  WBAlert* snmpAlert() const;

  // The entry's "description" and "firewallEntryIsIPv6", and the public ports.
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void entryTypeCanBeChangedChanged();

 protected:
  QWidget* makeViewFromForm(const QString& nibName) override;
  void viewDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::shared_ptr<WBSetupController> setupController() const;
  bool showConflict(const char* errow, const char* messageKey);
  void showSide();
  void showAllowChoice();
  void observeEntry(bool observe);

  std::unique_ptr<Ui::WBPortMappingViewController> m_ui;
  QPointer<WBAlert> m_snmpAlert;
  QPointer<QObject> m_observedEntry;
  bool m_adding = false;
  bool m_entryTypeCanBeChanged = false;
};
