#pragma once
// The contracts between the settings document and its panes: every pane
// controller (Summary, Base Station, Internet, Wireless, Network, Disks,
// Sonacast, Access Control) implements WBSettingsViewController, and the
// document calls it; a pane that can focus the control of a setting
// implements WBControlFocus; a pane shows errors over its window through its
// WBSettingsViewControllerDelegate (the document). Optional operations are
// sent only when implements() says so. The controller owns its model and is
// the model's delegate. Main thread only.
#include "document/models/wb_data_model.h"
#include "host/values/value.h"

#include <QString>

class QWidget;

class WBSettingsViewController {
 public:
  enum class Operation { CleanUpObservers, CheckSettingsValidityChangingFocusIfNeeded };
  virtual ~WBSettingsViewController() = default;

  // The pane's model; owned by the controller.
  virtual WBDataModel* dataModel() const = 0;
  virtual void setDataModel(WBDataModel* model) = 0;
  // The view the document puts into the pane's tab. Owned by the controller.
  virtual QWidget* view() const = 0;
  // A fixed, unlocalized name: "Summary" (Summary and Base Station),
  // "Internet", "Wireless", "Network", "Disks", "Sonacast", "Access Control".
  virtual QString title() const = 0;

  // The shared implementations: the model's saveData (its result ignored),
  // valid and errors; without a model nothing, true and null.
  virtual void saveSettings();
  virtual bool settingsValid();
  virtual wb::Ref<wb::Array> settingsErrors();

  virtual bool implements(Operation) const { return false; }
  // Drops the controller's own observations; the document sends it just
  // before it lets the controller go.
  virtual void cleanUpObservers() {}
  // With errors: focuses the first error's control, beeps and answers
  // false; otherwise true.
  virtual bool checkSettingsValidityChangingFocusIfNeeded() { return true; }
};

// Panes (and the RADIUS sheet) that can make a setting's control the
// window's focus.
class WBControlFocus {
 public:
  virtual ~WBControlFocus() = default;
  // `setting`: the setting code as its four characters; a code for which
  // the pane has no control does nothing.
  virtual void focusOnControlForSetting(const QString& setting) = 0;
};

// The document, for the panes that ask it to show errors over their window.
class WBSettingsViewControllerDelegate {
 public:
  virtual ~WBSettingsViewControllerDelegate() = default;
  // An empty or missing array shows nothing.
  virtual void viewControllerDisplaySheetForErrors(WBSettingsViewController* controller, const wb::Array* errors) = 0;
};

// The shared form of checkSettingsValidityChangingFocusIfNeeded for a pane
// that is also WBControlFocus: `beep` is the interface's alert sound.
bool WBSettingsViewController_CheckValidityFocusing(WBSettingsViewController& controller, WBControlFocus& focus,
                                                    void (*beep)());
