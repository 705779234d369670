#pragma once
// WBRadiusSettingsViewController: the sheet that edits the RADIUS servers of
// a created network's enterprise security. It edits, in place, the one
// record of the wireless model's "radiusSettingsArray"; Cancel puts back the
// copy taken when the sheet opened as the model's "radiusSettings"; OK
// needs a record without problems (the base shows the first). The shared
// secrets stay in the sheet's secure fields and the record. Form:
// resources/ui/WBRadiusSettingsViewController.ui. Main thread only.
// The sheet base's header needs the array controller complete.
#include "app/uikit/custom_controls.h"
#include "document/models/wb_settings_view_controller.h"
#include "document/sheets/wb_sheet_view_controller.h"

#include <memory>

class QLineEdit;
class WBWirelessModel;
namespace Ui {
class WBRadiusSettingsViewController;
}

class WBRadiusSettingsViewController : public WBSheetViewController, public WBControlFocus {
  Q_OBJECT
 public:
  // Over `model`'s "radiusSettingsArray", element 0 (the pane puts the
  // record there first). Put it up with begin<WBRadiusSettingsViewController>.
  WBRadiusSettingsViewController(WBWirelessModel* model, QObject* document);
  ~WBRadiusSettingsViewController() override;

  QString nibName() const override { return QStringLiteral("WBRadiusSettingsViewController"); }
  std::unique_ptr<WBSubproperty> createNewSubproperty() override;
  // The sheet's own test at OK is the record's validity.
  bool valid() const override { return true; }
  void restoreDataModel(std::unique_ptr<WBSubproperty> record) override;
  void focusOnControlForSetting(const QString& setting) override;
  // The field of a RADIUS setting ("raI1", "raSe", "raAu", "raI2", "raS2", "raU2"), or null.
  QLineEdit* controlForSetting(const QString& setting) const;

  Ui::WBRadiusSettingsViewController& ui() const { return *m_ui; }

 protected:
  QWidget* makeViewFromForm(const QString& nibName) override;
  void viewDidLoad() override;

 private:
  std::unique_ptr<Ui::WBRadiusSettingsViewController> m_ui;
};
