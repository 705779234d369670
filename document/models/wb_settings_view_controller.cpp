/*
 * Gives panes their default saving, validity and error list by passing each call on to the pane's
 * data model, and shares one routine that answers errors with focus and a beep.
 */
#include "document/models/wb_settings_view_controller.h"

void WBSettingsViewController::saveSettings() {
  if (WBDataModel* model = dataModel()) (void)model->saveData();
}

bool WBSettingsViewController::settingsValid() {
  WBDataModel* model = dataModel();
  return model ? model->valid() : true;
}

wb::Ref<wb::Array> WBSettingsViewController::settingsErrors() {
  WBDataModel* model = dataModel();
  return model ? model->errors() : nullptr;
}

bool WBSettingsViewController_CheckValidityFocusing(WBSettingsViewController& controller, WBControlFocus& focus,
                                                    void (*beep)()) {
  wb::Ref<wb::Array> errors = controller.settingsErrors();
  if (!errors || errors->empty()) return true;
  // Only the first error gets the focus; one without a setting text still beeps and answers false.
  const wb::Dictionary* first = errors->at(0)->asDictionary();
  const wb::Value* setting = first ? first->get(kValidationErrorKey_BSSetting) : nullptr;
  if (setting && setting->asString())
    focus.focusOnControlForSetting(QString::fromStdString(setting->asString()->str()));
  if (beep) beep();
  return false;
}
