#pragma once
// WBInternetViewController: the settings document's Internet tab. It shows
// how the base station reaches the Internet (DHCP, static addresses or
// PPPoE), its WAN addresses and DNS servers, the PPPoE account, a button
// that renews the DHCP lease, and the advanced sheet for the PPPoE
// connection, IPv6 and the wide-area registration. Its model is a
// WBInternetModel whose options the sheet edits.
//
// The controls are bound to the model (WBBinding); the pane does what
// bindings do not: the sheet's pop-up menus, the placeholders, the live
// text of six sheet fields, the sheet's layout, the undo of a cancelled
// sheet, and the focus table. Which rows and sections show follows the
// model through the pane's own hidden-when rules over the Internet value
// transformers.
//
// The sheet runs as an undoable edit: opening it saves the pane edits of the
// document, registers an undo that puts back a copy of the options and
// pushes a snapshot of the device settings; Save (0) validates the sheet's
// settings through the setup controller, keeps the snapshot's changes and
// marks the model changed; Cancel (1) undoes and rolls the snapshot back.
//
// A failed lease renewal (refused at once, or answered with an error by the
// device) is shown in an alert over the pane's window.
//
// Forms: resources/ui/WBInternetViewController.ui and
// WBInternetAdvancedOptions.ui. Main thread only. Log category
// "controller_internet".
#include "document/models/key_value_observing.h"
#include "document/models/wb_internet_model.h"
#include "document/models/wb_settings_view_controller.h"
#include "document/models/wb_undo_manager.h"
#include "host/runtime/dispatch_timer.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QStackedWidget;
class QWidget;
class WBAlert;
namespace Ui {
class WBInternetViewController;
class WBInternetAdvancedOptions;
}  // namespace Ui

// Registers the pane for the "internetTab" and its value transformers.
void WBInternetViewController_Register();

class WBInternetViewController : public QObject,
                                 public WBSettingsViewController,
                                 public WBModelDelegate,
                                 public WBControlFocus,
                                 public KeyValueObserving {
  Q_OBJECT
  Q_PROPERTY(WBInternetModel* dataModel READ internetModel CONSTANT)

 public:
  // The sheet's end codes.
  static constexpr int kSheetReturn_Save = 0;
  static constexpr int kSheetReturn_Cancel = 1;

  WBInternetViewController();
  ~WBInternetViewController() override;

  // --- WBSettingsViewController ---
  WBDataModel* dataModel() const override { return m_model.get(); }
  void setDataModel(WBDataModel*) override {}
  QWidget* view() const override;
  QString title() const override { return QStringLiteral("Internet"); }
  bool implements(WBSettingsViewController::Operation operation) const override;
  void cleanUpObservers() override;

  // --- WBModelDelegate ---
  bool implements(WBModelDelegate::Operation operation) const override;
  // The current DNS servers and domain as the fields' placeholders.
  void dataModelDidLoadData(WBDataModel* model) override;

  // --- WBControlFocus ---
  void focusOnControlForSetting(const QString& setting) override;
  // The control of a setting (the focus table), or null. A sheet control
  // is answered only while the sheet is up; otherwise the sheet opens a
  // second later with the control focused, and null is answered.
  QWidget* controlForSetting(const QString& setting);
  void showAdvancedOptionsAfterDelayAndFocusOnControl(QWidget* control);

  // The document (not owned); without one the model's document is asked.
  void setDelegate(WBSettingsViewControllerDelegate* delegate) { m_delegate = delegate; }
  WBSettingsViewControllerDelegate* delegate() const;

  // --- Actions ---
  void renewDHCPLease();
  void showAdvancedOptions();
  void advancedOptionsOK();
  void advancedOptionsCancel();
  void advancedOptionsSheetDidEnd(QWidget* sheet, int returnCode, void* contextInfo);
  // The undo of a cancelled sheet: `options` (taken over) becomes the
  // model's options without counting as an edit of them.
  void restoreDataModel(WBInternetOptions* options);
  // The text of a sheet field as it is typed.
  void controlTextDidChange(QWidget* field, const QString& text);
  void resizeAdvancedOptionsContentAndSheet();
  // Places the sheet's visible sections under one another and answers the
  // content's size.
  QSize resizeAdvancedOptionsContent();

  // --- Parts, for the document and tests ---
  WBInternetModel* internetModel() const { return m_model.get(); }
  WBUndoManager& undoManager() { return m_undoManager; }
  QDialog* advancedOptionsSheet() const;
  // The height of the sheet's content as its form lays it out, taken once
  // by the first pane of the process.
  static int sharedSheetHeight();
  // The status of the last lease renewal (0 until one failed).
  MXPStatus lastRenewStatus() const { return m_lastRenewStatus; }
  const Ui::WBInternetViewController& ui() const { return *m_ui; }
  const Ui::WBInternetAdvancedOptions& sheetUi() const { return *m_sheetUi; }

  // KeyValueObserving: the menus of the sheet, the tab views and the
  // resize requests of the options.
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 private:
  class RenewListener;
  // A widget hidden while a predicate of a model value holds.
  struct HiddenRule {
    QPointer<QWidget> widget;
    QString keyPath;  // from the model
    std::function<bool(const QVariant&)> hidden;
  };
  void awakeFromNib();
  void bindControls();
  void addHiddenRule(QWidget* widget, const QString& keyPath,
                     std::function<bool(const QVariant&)> hidden);
  void applyHiddenRules(const QString& keyPath);
  void selectTabs();
  void fillConfigureViaMenu();
  void fillMenu(QWidget* popUp, const WBMenuItems& items, const QVariant& selectedTag);
  void renewFinished(MXPStatus status);
  void renewAlertDidEnd(QWidget* alert, int returnCode, void* contextInfo);
  bool sheetIsUp() const;

  std::unique_ptr<WBInternetModel> m_model;
  std::unique_ptr<Ui::WBInternetViewController> m_ui;
  std::unique_ptr<Ui::WBInternetAdvancedOptions> m_sheetUi;
  QPointer<QWidget> m_view;   // owned until the document takes it into its tab
  QPointer<QDialog> m_sheet;  // owned; a child of the host window while it is up
  WBUndoManager m_undoManager;
  WBSettingsViewControllerDelegate* m_delegate = nullptr;  // not owned
  std::vector<HiddenRule> m_hiddenRules;
  QStringList m_hiddenRulePaths;  // observed from the model
  DispatchTimerRef m_focusTimer;
  std::shared_ptr<RenewListener> m_renewListener;
  QPointer<WBAlert> m_renewAlert;
  MXPStatus m_lastRenewStatus = 0;
  bool m_observing = false;
};
