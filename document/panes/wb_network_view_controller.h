#pragma once
// WBNetworkViewController: the pane of the settings document's Network tab.
// It shows the router mode with the DHCP range that goes with it, the DHCP
// reservations and the port mappings with their add, edit and remove
// buttons, and timed access control; its advanced sheet (the network
// options) holds the DHCP and guest ranges, the lease, the NAT options,
// IGMP snooping and the IPv6 firewall switches. It owns its WBNetworkModel,
// lays the advanced sheet out for the sections that apply, gives the
// address fields a fixed prefix of their first three octets, and moves the
// keyboard focus to the control of a failing setting. Forms:
// resources/ui/WBNetworkViewController.ui and WBNetworkOptionsSheet.ui.
// Main thread only.
#include "app/uikit/field_editors.h"
#include "document/models/key_value_observing.h"
#include "document/models/wb_network_model.h"
#include "document/models/wb_settings_view_controller.h"
#include "document/models/wb_undo_manager.h"
#include "app/uikit/custom_controls.h"  // the sheets' array controllers
#include "document/sheets/wb_sheet_view_controller.h"
#include "host/runtime/dispatch_timer.h"

#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTableWidget;
class WBAccessControlEntry;
class WBAccessControlModel;
class WBAccessControlViewController;
namespace Ui {
class WBNetworkViewController;
class WBNetworkOptionsSheet;
}  // namespace Ui

// The ends of the advanced sheet.
inline constexpr int kNetworkOptionsSheetReturn_Save = 0;
inline constexpr int kNetworkOptionsSheetReturn_Cancel = 1;

class WBNetworkViewController : public QObject,
                                public WBSettingsViewController,
                                public WBControlFocus,
                                public WBModelDelegate,
                                public WBSheetViewControllerDelegate,
                                public KeyValueObserving {
  Q_OBJECT
  Q_PROPERTY(WBNetworkModel* dataModel READ networkModel CONSTANT)

 public:
  WBNetworkViewController();
  ~WBNetworkViewController() override;

  // --- WBSettingsViewController ---
  WBDataModel* dataModel() const override { return m_dataModel.get(); }
  void setDataModel(WBDataModel*) override {}
  QWidget* view() const override { return m_view; }
  QString title() const override { return QStringLiteral("Network"); }
  bool implements(WBSettingsViewController::Operation) const override { return true; }
  void cleanUpObservers() override;
  bool checkSettingsValidityChangingFocusIfNeeded() override;
  // --- WBControlFocus ---
  void focusOnControlForSetting(const QString& setting) override;
  // --- WBModelDelegate: the tables and the router-mode menu follow a load ---
  bool implements(WBModelDelegate::Operation operation) const override;
  void dataModelDidLoadData(WBDataModel* model) override;
  // --- KeyValueObserving: the pane's own key paths and the document's
  // "self.baseModel.wireless.networkMode" ---
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

  WBNetworkModel* networkModel() const { return m_dataModel.get(); }
  WBUndoManager& undoManager() { return m_undoManager; }

  // --- Actions ---
  void addDHCPReservation();
  void editDHCPReservation();
  void removeDHCPReservation();
  void addPortMapping();
  void editPortMapping();
  void removePortMapping();
  void startTimedAccessSheet();
  void showAdvancedOptions();
  void advancedOptionsOK();
  void advancedOptionsCancel();

  // The control of a setting key ("dhBg"), or null; "bsGD" opens the
  // advanced sheet a second later with its guest range pop-up focused.
  QWidget* controlForSetting(const QString& setting);
  void showAdvancedOptionsAfterDelayAndFocusOnControl(QWidget* control);
  void resizeAdvancedOptionsSheetForContent();
  // Puts the options object back (the advanced sheet's Cancel).
  void restoreDataModel(std::unique_ptr<WBNetworkOptions> options);
  // The editor the address fields get while they have the focus: the
  // prefix editor with the value's first three octets fixed, or null for
  // the field's own editing.
  WBLPrefixFieldEditor* fieldEditorForObject(QLineEdit* field);
  // The advanced view's height as its form draws it, taken once per process.
  static int storedAdvancedOptionsHeight();

  // The advanced sheet while it is up, and the forms' widgets.
  QDialog* advancedOptionsWindow() const { return m_advancedWindow; }
  Ui::WBNetworkViewController& ui() const { return *m_ui; }
  Ui::WBNetworkOptionsSheet& optionsUi() const { return *m_optionsUi; }
  // The model indexes of the table rows, in the order shown.
  const QVector<int>& reservationRows() const { return m_reservationRows; }
  const QVector<int>& portMappingRows() const { return m_portMappingRows; }
  // The records as the tables arrange them, with the tables' selection.
  WBArrayController& dhcpReservationsController() { return m_dhcpReservationsController; }
  WBArrayController& portMappingsController() { return m_portMappingsController; }

  // The timed-access sheet while it is up.
  WBAccessControlViewController* accessControlViewController() const { return m_accessControlViewController.get(); }
  // WBSheetViewControllerDelegate: after an entry sheet's OK the tables
  // show the lists again, the reservations in address order.
  void wbSheetViewControllerDidEnd(WBSheetViewController* sheet, int returnCode) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void connectActions();
  void bindControls();
  void observe(bool add);
  void rebuildRouterModeMenu();
  void showRangeTab();
  void reloadReservations();
  void reloadPortMappings();
  void updateStates();
  // The lease units' names, singular for a lease of 1.
  void titleLeaseUnits();
  void defaultHostSwitched(bool on);
  // The model index of the selected row; -1 for none.
  int selectedRow(const WBArrayController& controller, const QVector<int>& rows) const;
  void advancedOptionsSheetDidEnd(QWidget* sheet, int returnCode, void* context);
  // The timed-access sheet (wb_network_view_controller_timed_access.cpp).
  void accessControlSheetDidEnd(QWidget* sheet, int returnCode, void* context);
  // The entries back as the sheet found them, in place of the model's.
  void restoreAccessControlEntries(WBAccessControlModel* model);
  void focusInSheet(QWidget* control);
  // Makes the document's panes save their edits (before a sheet reads "bsFE").
  void saveDocumentEdits();
  // Begins an entry sheet once the pane's settings pass their checks.
  void openEntrySheet(const std::function<WBSheetViewController*()>& begin, bool saveEditsFirst);
  // The table's selected row; -1 for none.
  static int selectedArrangedIndex(const WBArrayController& controller);

  std::unique_ptr<Ui::WBNetworkViewController> m_ui;
  std::unique_ptr<Ui::WBNetworkOptionsSheet> m_optionsUi;
  std::unique_ptr<WBNetworkModel> m_dataModel;
  WBUndoManager m_undoManager;
  QPointer<QWidget> m_view;            // owned until the document takes it into its tab
  QPointer<QWidget> m_advancedView;    // owned (in m_advancedWindow while the sheet is up)
  QPointer<QDialog> m_advancedWindow;  // owned
  QPointer<WBLPrefixFieldEditor> m_prefixFieldEditor;  // the field being edited, while it has the focus
  QVector<int> m_reservationRows;
  QVector<int> m_portMappingRows;
  WBArrayController m_dhcpReservationsController;
  WBArrayController m_portMappingsController;
  std::unique_ptr<WBAccessControlViewController> m_accessControlViewController;  // while its sheet is up
  std::vector<std::unique_ptr<WBAccessControlEntry>> m_cachedAccessControlEntries;  // copies taken when it opened
  DispatchTimerRef m_delayedFocusTimer;  // the focus a "bsGD" error asks for, a second later
  bool m_showsIPv6Entries = true;
  bool m_observing = false;
};

// Registers the pane for the Network tab.
void WBNetworkViewController_Register();
