#pragma once
// WBBaseStationViewController: the pane of the Base Station tab over its
// WBGeneralModel (owned): the base station's name, its password with the
// confirmation and the remember-in-keychain box, setup over the Internet,
// and the remote-access users with add, edit and delete. It opens the user
// sheet, the diagnostics-and-usage sheet and the network passwords sheet,
// confirms removing the stored password, clears a port conflict before the
// first remote-access user is added, and focuses the control of a failing
// setting. Remote-access users can be added and edited only on hosts whose
// version is below 10.15, which this platform never is: the list shows the
// device's users and the add and edit buttons stay disabled.
// Form: resources/ui/WBBaseStationViewController.ui. Main thread only.
#include "app/uikit/custom_controls.h"  // complete types for the sheet base's guarded pointers
#include "app/uikit/value_transformers.h"
#include "document/models/key_value_observing.h"
#include "document/models/wb_general_model.h"
#include "document/models/wb_settings_view_controller.h"
#include "document/sheets/wb_sheet_view_controller.h"
#include "host/runtime/dispatch_timer.h"
#include "host/values/value.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class EquivalentNetworkPasswordViewController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class WBArrayController;
class WBFLNKUsersTableModel;
class WBSetupController;
namespace Ui {
class WBBaseStationViewController;
}

// A boolean as a tab index: true 0, false 1.
class WBGeneralTabTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

class WBBaseStationViewController final : public QObject,
                                          public WBSettingsViewController,
                                          public WBControlFocus,
                                          public WBModelDelegate,
                                          public WBSheetViewControllerDelegate,
                                          public KeyValueObserving {
  Q_OBJECT
 public:
  WBBaseStationViewController();
  ~WBBaseStationViewController() override;

  // --- WBSettingsViewController ---
  WBDataModel* dataModel() const override { return m_model.get(); }
  void setDataModel(WBDataModel*) override {}
  WBGeneralModel* generalModel() const { return m_model.get(); }
  QWidget* view() const override { return m_view; }
  QString title() const override { return QStringLiteral("Summary"); }
  // Nothing: the pane's only observation ends with it.
  void cleanUpObservers() override {}

  // --- WBModelDelegate ---
  bool implements(WBModelDelegate::Operation operation) const override {
    return operation == WBModelDelegate::Operation::DidLoadData;
  }
  using WBSettingsViewController::implements;
  void dataModelDidLoadData(WBDataModel* model) override;

  // --- WBControlFocus ---
  // "syNm", "syPW", "bsBT" and "bsWC" focus their controls; for "bsBT" a
  // user is selected a second later (showBadFLNKUser).
  void focusOnControlForSetting(const QString& setting) override;
  // The control of a setting, or null.
  QWidget* controlForSetting(const QString& setting) const;
  void showBadFLNKUser();

  // --- WBSheetViewControllerDelegate ---
  // A cancelled diagnostics sheet rolls the settings back to the snapshot
  // taken when it opened.
  void wbSheetViewControllerDidEnd(WBSheetViewController* sheet, int returnCode) override;

  // --- Actions ---
  static bool editFLNKUsers();
  void addFLNKUserInfo();
  void editFLNKUserInfo();
  void editFLNKUserInfoAndSignIn(bool signIn);
  void removeFLNKUserInfo();
  void basestationKeychainChecked();
  void showDiagsAndUsage();
  // The network passwords sheet, after the wireless model has been saved
  // into the device. Called by the show-passwords command after its checks.
  void showPasswords();

  // True when adding the first user found enabled port mappings on UDP 500
  // or 4500 and put up the question; they are then switched off in the
  // question's copy of the entries.
  bool checkForFLNKPortConflict();
  void addFLNKUser();
  // The tooltip of a users-table row: the user's status text.
  QString toolTipForRow(int row) const;

  // Outlets.
  QLineEdit* baseStationName() const;
  QLineEdit* baseStationPassword() const;
  QLineEdit* baseStationPasswordVerify() const;
  QCheckBox* baseStationPasswordRememberInKeychain() const;
  QCheckBox* allowSetupOverWAN() const;
  QLabel* flnkDescription() const;
  QTableView* flnkUsersTableView() const;
  // The table is its own scroll view.
  QWidget* flnkUsersScrollView() const;
  QPushButton* flnkUsersAddButton() const;
  QPushButton* flnkUsersDeleteButton() const;
  QPushButton* flnkUsersEditButton() const;
  QPushButton* diagsAndUsageButton() const;
  WBArrayController* flnkUsersController() const { return m_usersController; }
  EquivalentNetworkPasswordViewController* passwordsPanel() const { return m_enpvc.get(); }
  QPointer<WBSheetViewController> openSheet() const { return m_openSheet; }

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 private:
  void awakeFromNib();
  void usersChanged();
  void selectRow(int row);
  int selectedRow() const;
  std::shared_ptr<WBSetupController> setupController() const;
  QObject* document() const;
  QWidget* documentSheetWindow() const;
  void baseStationPasswordRemoveSheetDidEnd(QWidget* alert, int returnCode, void* context);
  void confirmFLNKConflictSheetDidEnd(QWidget* alert, int returnCode, void* context);

  std::unique_ptr<WBGeneralModel> m_model;
  std::unique_ptr<Ui::WBBaseStationViewController> m_ui;
  QPointer<QWidget> m_view;  // owned until the document takes it into its tab
  WBArrayController* m_usersController = nullptr;  // child of the pane
  WBFLNKUsersTableModel* m_usersTable = nullptr;   // child of the pane
  std::unique_ptr<EquivalentNetworkPasswordViewController> m_enpvc;
  QPointer<WBSheetViewController> m_openSheet;
  wb::Ref<wb::Array> m_conflictEntries;  // the port-conflict question's entries
  DispatchTimerRef m_badUserTimer;
  bool m_showedRemoveFromKeychainAlertAndRemoved = false;
};

// Makes the pane the Base Station tab's and registers its transformers by name.
void WBBaseStationViewController_Register();
