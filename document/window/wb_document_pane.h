#pragma once
// What the settings document asks of the controller of one tab: its view,
// the load of its model with each settings change, whether its edits are
// valid, the save of its edits into the setup controller, and revealing the
// control of a setting. The document calls these on the main thread only.
#include "host/values/value.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;
class WBDocument;
class WBSetupController;

class WBDocumentPane {
 public:
  virtual ~WBDocumentPane() = default;
  // Owned by the pane until the document puts it into its tab.
  virtual QWidget* view() = 0;
  // The model takes the controller, the document's flat settings (the same
  // dictionary for every pane) and the document, then loads.
  virtual void loadData(const std::shared_ptr<WBSetupController>& controller, wb::Dictionary* flatSettings,
                        WBDocument* document) = 0;
  // The document's dataIsLoaded: while false, changes do not count.
  virtual void setDataIsLoaded(bool loaded) = 0;
  virtual bool settingsValid() const = 0;
  // At least one error when settingsValid is false.
  virtual wb::Ref<wb::Array> settingsErrors() const = 0;
  // Writes the pane's edits into the setup controller.
  virtual void saveSettings() = 0;
  // False when the pane has no control for the setting.
  virtual bool focusOnControlForSetting(const std::string& code) = 0;
  virtual void cleanUpObservers() = 0;
  // Called on every change the model counts; the document marks itself edited.
  void setModelChangedHandler(std::function<void()> handler) { m_modelChanged = std::move(handler); }

 protected:
  void modelChanged() const {
    if (m_modelChanged) m_modelChanged();
  }

 private:
  std::function<void()> m_modelChanged;
};
