#pragma once
// The assistant's password page: one password for the Wi-Fi network and the
// base station, or separate Wi-Fi, base station and disk passwords, or a
// guest network's name and password, or a streaming receiver's optional
// password. The rules live in PasswordInputModel; this page binds its fields
// to it, shows the model's error arrows, labels and sections, gives the
// Wi-Fi fields the formatter the choice asks for, and fits its height.
// Password fields are masked; their texts go only to the page's owner
// through the getters, never to a log, a title or an accessible name.
// Form: resources/ui/PasswordInputNSViewController.ui (views
// singlePasswordView, multiplePasswordView, guestPasswordView,
// sonacastPasswordView). Main thread only.
#include "setup/assistant/password_input_model.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Ui {
class PasswordInputNSViewController;
}

class PasswordInputNSViewController : public QWidget {
  Q_OBJECT
 public:
  // init, then the view of the model's flags (awakeFromNib).
  explicit PasswordInputNSViewController(QWidget* parent = nullptr);
  ~PasswordInputNSViewController() override;
  static std::unique_ptr<PasswordInputNSViewController> initWithMultiplePasswordsEnabledShowDiskPasswords(
      bool multiple, bool showDisk, QWidget* parent = nullptr);
  static std::unique_ptr<PasswordInputNSViewController> initWithDevicePasswordOnly(QWidget* parent = nullptr);
  static std::unique_ptr<PasswordInputNSViewController> initGuestPasswordView(QWidget* parent = nullptr);
  static std::unique_ptr<PasswordInputNSViewController> initSonacastPasswordView(QWidget* parent = nullptr);

  const PasswordInputModel& model() const { return m_model; }
  QWidget* currentView() const;
  QWidget* singlePasswordView() const;
  QWidget* multiplePasswordView() const;
  QWidget* guestPasswordView() const;
  QWidget* sonacastPasswordView() const;

  // The choices and values, as the bindings set them.
  void setUseSinglePassword(bool single);
  void setUseSeparateDiskPassword(bool separate);
  void setEnableGuestNetwork(bool enable);
  void setEnableGuestNetworkSecurity(bool enable);
  void toggleGuestNetwork();
  void setPassword(PasswordInputModel::Pair pair, const QString& value);
  void setConfirmation(PasswordInputModel::Pair pair, const QString& value);
  void setGuestNetworkName(const QString& name);
  void setGuestPassword(const QString& value);
  void setGuestPasswordConfirmation(const QString& value);
  void revalidateSinglePassword();
  void revalidateMultiPassword();
  void revalidateGuestPassword();

  bool passwordsValid() const { return m_model.passwordsValid(); }
  QString devicePassword() const { return m_model.devicePassword(); }
  QString wifiPassword() const { return m_model.wifiPassword(); }
  QString diskPassword() const { return m_model.diskPassword(); }
  QString sonacastPassword() const { return m_model.sonacastPassword(); }
  QString guestPassword() const { return m_model.guestPassword(); }
  QString guestNetworkName() const { return m_model.guestNetworkName(); }
  bool enableGuestNetwork() const { return m_model.enableGuestNetwork(); }
  bool enableGuestNetworkSecurity() const { return m_model.enableGuestNetworkSecurity(); }
  bool useSinglePassword() const { return m_model.useSinglePassword(); }
  bool useSeparateDiskPassword() const { return m_model.useSeparateDiskPassword(); }

  // The fields of the form.
  QLineEdit* passwordField(PasswordInputModel::Pair pair) const;
  QLineEdit* confirmationField(PasswordInputModel::Pair pair) const;
  QLineEdit* wifiPasswordFieldAlt() const;
  QLineEdit* wifiPasswordConfirmationFieldAlt() const;
  QLineEdit* guestNetworkNameField() const;
  QLineEdit* guestPasswordField() const;
  QLineEdit* guestPasswordConfirmationField() const;
  QCheckBox* separatePasswordsCheck() const;
  QCheckBox* separateDiskPasswordCheck() const;
  QCheckBox* guestNetworkCheck() const;
  QCheckBox* guestNetworkSecureCheck() const;
  QLabel* arrow(PasswordInputModel::Arrow arrow) const;
  QLabel* wifiPasswordLabelField() const;

  // Gives the fields their formatters for the current choice.
  void adjustFormatters();
  // The current view's width, and its height down to its lowest visible
  // subview (the guest cue counts even while hidden).
  QSize viewMinimumSize() const;
  // Fits the page to that height, its top edge kept, and its window by the
  // same amount (pages that allow several passwords or show the guest view);
  // a page not shown yet does so when it is first shown.
  void resizeToMinimumDisplaySize(bool animate);
  std::optional<int> resizableHeightOffset() const { return m_resizableHeightOffset; }

 signals:
  // After every validator and choice, with the page's validity.
  void passwordsValidChanged(bool valid);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void awakeFromNib();
  void bindPair(PasswordInputModel::Pair pair, QLineEdit* password, QLineEdit* confirmation);
  void bindField(QLineEdit* field, std::function<void(const QString&)> set);
  // Shows the model: field texts, arrows, labels, sections, check boxes.
  void refresh();

  std::unique_ptr<Ui::PasswordInputNSViewController> m_ui;
  PasswordInputModel m_model;
  std::optional<int> m_resizableHeightOffset;
  bool m_awake = false;
  bool m_refreshing = false;
  bool m_resizeWhenShown = false;
};
