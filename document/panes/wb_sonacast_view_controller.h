#pragma once
// WBSonacastViewController: the pane of the Sonacast tab over its
// WBSonacastModel (owned): the feature's switch, the speaker's name and
// password with its confirmation, and streaming from outside the home
// network, all locked while the home-automation service uses the device.
// Form: resources/ui/WBSonacastViewController.ui. Main thread only.
#include "document/models/key_value_observing.h"
#include "document/models/wb_settings_view_controller.h"
#include "document/models/wb_sonacast_model.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
namespace Ui {
class WBSonacastViewController;
}

class WBSonacastViewController final : public WBSettingsViewController,
                                       public WBControlFocus,
                                       public KeyValueObserving {
 public:
  WBSonacastViewController();
  ~WBSonacastViewController() override;

  WBDataModel* dataModel() const override { return m_model.get(); }
  void setDataModel(WBDataModel*) override {}
  WBSonacastModel* sonacastModel() const { return m_model.get(); }
  QWidget* view() const override { return m_view; }
  QString title() const override { return QStringLiteral("Sonacast"); }
  bool implements(Operation operation) const override { return operation == Operation::CleanUpObservers; }
  void cleanUpObservers() override;

  // "auNP" focuses the password field; any other setting does nothing.
  void focusOnControlForSetting(const QString& setting) override;
  // What the speaker name field would propose; nothing in this program.
  void refreshSpeakerNamePlaceholder() {}

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

  // Outlets.
  QCheckBox* enableSonacast() const;
  QLineEdit* sonacastSpeakerName() const;
  QLabel* domokitInUseText() const;
  QLineEdit* sonacastSpeakerPassword() const;
  QLineEdit* sonacastSpeakerPasswordVerify() const;
  QCheckBox* sonacastSpeakerPasswordRememberInKeychain() const;
  QCheckBox* enableSonacastOverWAN() const;

 private:
  void bindControls();

  std::unique_ptr<WBSonacastModel> m_model;
  std::unique_ptr<Ui::WBSonacastViewController> m_ui;
  QPointer<QWidget> m_view;  // owned until the document takes it into its tab
  bool m_observing = false;
};

// Makes the pane the Sonacast tab's.
void WBSonacastViewController_Register();
