#pragma once
// WBWirelessViewController: the Wireless tab of a base station's settings
// document. It owns the tab's WBWirelessModel, keeps the network-mode and
// security pop-ups in step with the model's menus, shows the guest network
// controls inside the security tab of the current mode, gives the password
// fields the formatter of the security mode, asks before the keychain
// forgets the Wi-Fi password, runs the Wireless Options sheet (radio mode,
// channels, 5 GHz name, hidden network, region) as an undoable edit over a
// snapshot of the device model, opens the RADIUS sheet, warns when a
// network chosen for extending cannot be extended or belongs to a device
// with several networks, and moves the focus to the control of a setting
// that failed validation. Forms: resources/ui/WBWirelessViewController.ui
// and WBWirelessOptionsSheet.ui. Main thread only.
#include "document/models/key_value_observing.h"
#include "document/models/wb_settings_view_controller.h"
#include "document/models/wb_undo_manager.h"
#include "document/models/wb_wireless_model.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class WVFormatter;
class QWidget;
class WBRadiusSettingsViewController;
namespace Ui {
class WBWirelessViewController;
class WBWirelessOptionsSheet;
}

// Registers the pane for the wireless tab and the tab's value transformers.
void WBWirelessViewController_Register();

class WBWirelessViewController : public QObject,
                                 public WBSettingsViewController,
                                 public WBModelDelegate,
                                 public WBControlFocus,
                                 public KeyValueObserving {
  Q_OBJECT
  Q_PROPERTY(WBDataModel* dataModel READ dataModel CONSTANT)

 public:
  WBWirelessViewController();
  ~WBWirelessViewController() override;

  // --- WBSettingsViewController ---
  WBDataModel* dataModel() const override { return m_model.get(); }
  void setDataModel(WBDataModel*) override {}
  QWidget* view() const override;
  QString title() const override { return QStringLiteral("Wireless"); }
  bool implements(WBSettingsViewController::Operation operation) const override;
  void cleanUpObservers() override;
  // --- WBControlFocus ---
  void focusOnControlForSetting(const QString& setting) override;
  // --- WBModelDelegate ---
  bool implements(WBModelDelegate::Operation operation) const override;
  void dataModelDidLoadData(WBDataModel* model) override;

  WBWirelessModel* wirelessModel() const { return m_model.get(); }
  WBUndoManager* undoManager() const { return m_undoManager.get(); }

  // --- Actions ---
  void wirelessOptionsButtonClicked();
  void saveWirelessOptionsSheet();
  void cancelWirelessOptionsSheet();
  void configureRadius();
  void radioModePopupSelected();
  void twoPt4GHzChannelPopupSelected();
  void fiveGHzChannelPopupSelected();
  // `checkbox`: one of the three remember-password checkboxes.
  void wirelessKeychainChecked(QWidget* checkbox);
  // The extend combo box's choice.
  void comboBoxSelectionDidChange();

  // --- Internal operations (tests drive them) ---
  void setupMenusWithItemsPopupButtonsAndSelectTag(const WBMenuItems& items, const QList<QComboBox*>& popups,
                                                   int64_t tag);
  void menuWillPopUp();
  void hideGuestNetworkUINetworkModeSecMode(bool hide, int64_t networkMode, int64_t securityMode);
  // A new formatter for the security mode's password fields, or null for none.
  static std::unique_ptr<WVFormatter> passwordFormatterForCurrentSecurityMode(int64_t mode);
  void resizeAdvancedOptionsSheetForContent();
  void restoreDataModel(WBWirelessOptions* options);
  void updateChannelsBasedOnCurrentRadioModeAndRegulatoryRegion();
  void updateRadioChannelsMenus();
  void populateRadioModeMenu(bool all);
  void radioModeMenuWillPopUp();
  void checkAndAskToExtendOtherNetworks();
  QWidget* controlForSetting(const QString& setting) const;

  // --- Outlets ---
  Ui::WBWirelessViewController& ui() const { return *m_ui; }
  Ui::WBWirelessOptionsSheet& optionsUi() const { return *m_optionsUi; }
  QDialog* wirelessOptionsSheet() const { return m_optionsSheet; }
  QWidget* guestNetworkView() const;
  // The security tab view of a network-mode section (0 create, 1 join, 2 extend).
  QStackedWidget* securityTabView(int section) const;
  QObject* radiusSheet() const { return m_radiusSheet; }
  // The full height of the options sheet's content, recorded by the first pane.
  static int optionsSheetFullHeight();

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 private:
  void awakeFromNib();
  void bindControls();
  void wireActions();
  void applyChannelTag(bool fiveGigaherz, int tag);
  void populateChannelMenu(QComboBox* popup, const QStringList& channels, bool off, bool automatic, int channel);
  void changeLabelAndAdjustOriginWithString(QLabel* label, const QString& text);
  void showNetworkModeSection();
  void showSecurityTabs();
  void applyPasswordFormatter(int64_t mode);
  void setRememberCheckboxes(bool on);
  void sheetDidEnd(QWidget* sheet, int returnCode, void* context);
  void channelOffSheetDidEnd(QWidget* sheet, int returnCode, void* context);
  void keychainSheetDidEnd(QWidget* sheet, int returnCode, void* context);
  void extendNonExtensibleSheetDidEnd(QWidget* sheet, int returnCode, void* context);
  void confirmExtendAllSheetDidEnd(QWidget* sheet, int returnCode, void* context);
  QWidget* paneWindow() const;
  QWidget* documentSheetWindow() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::unique_ptr<WBWirelessModel> m_model;
  std::unique_ptr<WBUndoManager> m_undoManager;
  std::unique_ptr<Ui::WBWirelessViewController> m_ui;
  std::unique_ptr<Ui::WBWirelessOptionsSheet> m_optionsUi;
  QPointer<QWidget> m_view;           // owned until the document takes it into its tab
  QPointer<QDialog> m_optionsSheet;   // owned (deleted with the pane)
  QPointer<WBWirelessOptions> m_optionsUndoCopy;  // a child of the model until a Cancel restores it
  QPointer<QObject> m_radiusSheet;  // the RADIUS sheet: keeps itself alive while it is up
  QList<QPointer<QComboBox>> m_observedPopups;
  QPointer<QWidget> m_pendingKeychainCheckbox;
  wb::Ref<wb::Dictionary> m_pendingExtendGroup;
  bool m_regionObserved = false;
  bool m_keychainRemovalConfirmed = false;
  bool m_observersRemoved = false;
};
