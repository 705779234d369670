#pragma once
// WBDisksViewController: the Disks tab of a base station's document (tab
// "disksTab", shown for devices with the disk settings group). It shows the
// device's disks and partitions, turns file sharing on and off, chooses how
// shared disks are protected, manages the file-sharing accounts, and starts
// erasing the built-in disk or archiving it to another disk; the document
// then returns to the topology view, where the task's progress shows on the
// device's layer. Its model is WBDisksModel; its form
// resources/ui/WBDisksViewControllerFancy.ui, the erase and archive sheets
// resources/ui/WBDisksEraseSheet.ui and WBDisksArchiveSheet.ui.
//
// A task the setup controller refuses to start is reported in an alert and
// leaves the document open. Turning file sharing on first checks the
// network model's port mappings (its firewallEntries) for the ports file
// sharing needs; the check works on fresh copies, so "Cancel" leaves the
// mappings as they were.
//
// Main thread only.
#include "document/models/key_value_observing.h"
#include "document/models/wb_data_model.h"
#include "document/models/wb_disks_model.h"
#include "document/models/wb_settings_view_controller.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAbstractTableModel;
class QCheckBox;
class WBAlert;
class WBArrayController;
class WBSheetViewController;
class WBDocument;
class WBSetupController;
namespace Ui {
class WBDisksViewControllerFancy;
class WBDisksEraseSheet;
class WBDisksArchiveSheet;
}  // namespace Ui

class WBDisksViewController : public QObject,
                              public WBSettingsViewController,
                              public WBControlFocus,
                              public WBModelDelegate,
                              public KeyValueObserving {
  Q_OBJECT
  Q_PROPERTY(WBDisksModel* dataModel READ disksModel CONSTANT)
  Q_PROPERTY(bool enableAddButton READ enableAddButton NOTIFY accountButtonsChanged)
  Q_PROPERTY(bool enableDeleteButton READ enableDeleteButton NOTIFY accountButtonsChanged)
  Q_PROPERTY(bool enableEditButton READ enableEditButton NOTIFY accountButtonsChanged)

 public:
  // Makes its model, becomes its delegate and follows the model's file
  // sharing switch and partition list.
  WBDisksViewController();
  ~WBDisksViewController() override;

  // --- WBSettingsViewController ---
  WBDataModel* dataModel() const override { return m_model.get(); }
  void setDataModel(WBDataModel*) override {}
  QWidget* view() const override;
  QString title() const override { return QStringLiteral("Disks"); }
  bool implements(WBSettingsViewController::Operation operation) const override;
  void cleanUpObservers() override;

  // --- WBControlFocus: "fssp" the password field, "MaSt" the disks table ---
  void focusOnControlForSetting(const QString& setting) override;

  // --- WBModelDelegate ---
  bool implements(WBModelDelegate::Operation operation) const override;
  void dataModelDidLoadData(WBDataModel* model) override;

  WBDisksModel* disksModel() const { return m_model.get(); }
  // The index in the model's partitions of the built-in disk's first
  // partition, or -1; and that partition.
  int indexOfInternalPartition() const { return m_model->indexOfInternalPartition(); }
  WBDiskPartition* internalPartition() const { return m_model->internalPartition(); }

  // --- Account buttons ---
  bool enableAddButton() const { return m_enableAddButton; }
  bool enableDeleteButton() const { return m_enableDeleteButton; }
  bool enableEditButton() const { return m_enableEditButton; }
  void checkAccountButtons();
  void addFileSharingAccount();
  void editFileSharingAccount();
  void deleteFileSharingAccount();

  // --- Actions ---
  // The file-sharing checkbox was clicked (on: the port-mapping check).
  void enableFileSharing(bool on);
  // A remember-in-keychain checkbox was clicked.
  void rememberInKeychainChecked(QCheckBox* sender);
  void eraseButton();
  void eraseSheetMethodSelected(int index);
  void eraseSheetOK();
  void eraseSheetCancel();
  void confirmEraseSheet();
  void archiveButton();
  void archiveSheetOK();
  void archiveSheetCancel();
  void confirmArchiveSheet();
  // Rebuilds the archive sheet's destination menu, keeping the chosen
  // destination when it is still offered.
  void populateArchiveDestinationMenu();
  bool archiveSheetShowing() const { return m_archiveSheetShowing; }

  // --- The form's parts, for the document and tests ---
  Ui::WBDisksViewControllerFancy& ui() const { return *m_ui; }
  Ui::WBDisksEraseSheet& eraseUi() const { return *m_eraseUi; }
  Ui::WBDisksArchiveSheet& archiveUi() const { return *m_archiveUi; }
  QDialog* eraseSheet() const { return m_eraseSheet; }
  QDialog* archiveSheet() const { return m_archiveSheet; }
  QAbstractTableModel* partitionsTable() const;
  QAbstractTableModel* accountsTable() const;
  WBArrayController* fileSharingAccountsController() const { return m_accountsController; }
  // The account sheet put up last (null once it has ended).
  WBSheetViewController* accountSheet() const;

  // KeyValueObserving: the model's enableFileSharing, partitions and accounts.
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void accountButtonsChanged();

 private:
  class PartitionsTable;
  class AccountsTable;

  void awakeFromNib();
  void bindControls();
  void rebuildSecurityMenu();
  void showSecurityPage();
  void updateSharingControls();
  void partitionsChanged();
  void updateTaskButtons();
  int selectedAccountIndex() const;
  void syncAccountsController();
  void hostAccountSheet(WBSheetViewController* sheet);
  WBSetupController* setupController() const;
  WBDocument* document() const;
  QWidget* paneWindow() const;
  // The critical confirmation of both tasks: "kCancel", "kContinue" and the disk's image.
  WBAlert* makeConfirmation(const char* message, const char* informative);
  void startTask(bool erase, const wb::Dictionary* request);
  // Sheet ends.
  void eraseSheetDidEnd(QWidget* sheet, int returnCode, void* context);
  void archiveSheetDidEnd(QWidget* sheet, int returnCode, void* context);
  void eraseConfirmationDidEnd(QWidget* alert, int returnCode, void* context);
  void archiveConfirmationDidEnd(QWidget* alert, int returnCode, void* context);
  void keychainAlertDidEnd(QWidget* alert, int returnCode, void* context);
  void portConflictAlertDidEnd(QWidget* alert, int returnCode, void* context);
  void taskErrorAlertDidEnd(QWidget* alert, int returnCode, void* context);

  std::unique_ptr<WBDisksModel> m_model;
  std::unique_ptr<Ui::WBDisksViewControllerFancy> m_ui;
  std::unique_ptr<Ui::WBDisksEraseSheet> m_eraseUi;
  std::unique_ptr<Ui::WBDisksArchiveSheet> m_archiveUi;
  QPointer<QWidget> m_view;          // owned until the document takes it into its tab
  QPointer<QDialog> m_eraseSheet;    // child of the view
  QPointer<QDialog> m_archiveSheet;  // child of the view
  PartitionsTable* m_partitionsTable = nullptr;  // child of the view
  AccountsTable* m_accountsTable = nullptr;      // child of the view
  WBArrayController* m_accountsController = nullptr;  // child of the view: the accounts and their selection
  QPointer<QObject> m_accountSheet;
  QPointer<QCheckBox> m_keychainAlertSender;
  // The entries the port check turned off, until the alert is answered.
  wb::Ref<wb::Array> m_checkedEntries;
  bool m_nibSetUp = false;
  bool m_keychainRemovalAccepted = false;
  bool m_archiveSheetShowing = false;
  bool m_observing = false;
  bool m_enableAddButton = false;
  bool m_enableDeleteButton = false;
  bool m_enableEditButton = false;
};

// Registers the pane for "disksTab".
void WBDisksViewController_Register();
