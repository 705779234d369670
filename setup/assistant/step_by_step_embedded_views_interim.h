/*
 * Declares two QObject controllers that each own a form widget and offer its contents through
 * getters, setters and notifying validity properties. Names and the Wi-Fi password live in the
 * line edits themselves, while separate device and disk passwords are plain members without a
 * field. The password setters and the guest switches only store, so a caller that uses them runs
 * one of the revalidate methods afterwards to bring passwordsValid up to date.
 */
#pragma once
// Interim stand-ins for the name view and the password view that the
// configuration pages embed, with the operations the pages use. Replaced
// by NetworkAndDeviceNameNSViewController and PasswordInputNSViewController
// of the assistant's pages when they land. Main thread only.
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>

class NetworkAndDeviceNameNSViewController_interim : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool deviceNameIsValid READ deviceNameIsValid NOTIFY deviceNameIsValidChanged)
  Q_PROPERTY(bool networkNameIsValid READ networkNameIsValid NOTIFY networkNameIsValidChanged)
 public:
  enum class Kind { NetworkAndDeviceName, DeviceNameOnly, NetworkAndSpeakerName, NetworkAndAccessoryName };
  explicit NetworkAndDeviceNameNSViewController_interim(Kind kind);
  ~NetworkAndDeviceNameNSViewController_interim() override;
  QWidget* view() const { return m_view.get(); }
  // Fixed for the controller's life, since the kind is set only in the constructor. When false,
  // the network field still exists but is hidden, so the network name accessors keep working.
  bool showNetworkName() const { return m_kind != Kind::DeviceNameOnly; }

  // Reads the field's real text, not Qt's placeholder text, so what the user typed comes back
  // here.
  QString baseStationNamePlaceholder() const { return m_deviceField->text(); }
  void setBaseStationNamePlaceholder(const QString& name) { m_deviceField->setText(name); }
  QString networkNamePlaceholder() const { return m_networkField->text(); }
  void setNetworkNamePlaceholder(const QString& name) { m_networkField->setText(name); }
  bool deviceNameIsValid() const { return m_deviceNameIsValid; }
  bool networkNameIsValid() const { return m_networkNameIsValid; }
  QLineEdit* deviceNameField() const { return m_deviceField; }

 signals:
  void deviceNameIsValidChanged();
  void networkNameIsValidChanged();

 private:
  Kind m_kind;
  // Ownership stays here even when a page puts the widget under another parent. The controller
  // must then go before that parent, because a Qt parent deletes its children and this pointer
  // would delete the widget again.
  std::unique_ptr<QWidget> m_view;
  QLineEdit* m_deviceField;   // of the view
  QLineEdit* m_networkField;  // of the view
  // Both name flags start true and change only when the user edits the field.
  bool m_deviceNameIsValid = true;
  bool m_networkNameIsValid = true;
};

class PasswordInputNSViewController_interim : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool passwordsValid READ passwordsValid NOTIFY passwordsValidChanged)
 public:
  enum class Kind { Passwords, DevicePasswordOnly, Guest, Sonacast };
  PasswordInputNSViewController_interim(Kind kind, bool multiplePasswords = false, bool showDiskPasswords = false);
  ~PasswordInputNSViewController_interim() override;
  QWidget* view() const { return m_view.get(); }

  bool useSinglePassword() const { return m_useSinglePassword; }
  void setUseSinglePassword(bool single) { m_useSinglePassword = single; }
  bool useSeparateDiskPassword() const { return m_useSeparateDiskPassword; }
  void setUseSeparateDiskPassword(bool separate) { m_useSeparateDiskPassword = separate; }
  bool enableGuestNetwork() const { return m_enableGuestNetwork; }
  void setEnableGuestNetwork(bool on) { m_enableGuestNetwork = on; }
  bool enableGuestNetworkSecurity() const { return m_enableGuestNetworkSecurity; }
  void setEnableGuestNetworkSecurity(bool on) { m_enableGuestNetworkSecurity = on; }

  QString wifiPassword() const { return m_wifi->text(); }
  void setWifiPassword(const QString& value) { m_wifi->setText(value); }
  void setWifiPasswordConfirmation(const QString& value) { m_wifiConfirmation->setText(value); }
  // With a single password the stored device password is ignored but kept, so switching the option
  // off brings it back.
  QString devicePassword() const { return m_useSinglePassword ? wifiPassword() : m_devicePassword; }
  void setDevicePassword(const QString& value) { m_devicePassword = value; }
  void setDevicePasswordConfirmation(const QString&) {}
  // Falls back in steps. With Wi-Fi "a", device "b" and no separate disk password, the result is
  // "a" while the single password option is on and "b" once it is off.
  QString diskPassword() const { return m_useSeparateDiskPassword ? m_diskPassword : devicePassword(); }
  void setDiskPassword(const QString& value) { m_diskPassword = value; }
  void setDiskPasswordConfirmation(const QString&) {}
  // The Wi-Fi, Sonacast and guest passwords share one line edit, so a controller holds just one of
  // them at a time.
  QString sonacastPassword() const { return m_wifi->text(); }
  QString guestNetworkName() const { return m_guestNetworkName; }
  void setGuestNetworkName(const QString& name) { m_guestNetworkName = name; }
  QString guestPassword() const { return m_wifi->text(); }
  // Needed after setWifiPassword or its confirmation, as setText does not trigger the check that
  // typing does.
  void revalidateSinglePassword() { revalidate(); }
  void revalidateMultiPassword() { revalidate(); }
  bool passwordsValid() const { return m_passwordsValid; }

 signals:
  void passwordsValidChanged();

 private:
  void revalidate();
  Kind m_kind;
  std::unique_ptr<QWidget> m_view;
  QLineEdit* m_wifi;              // of the view
  QLineEdit* m_wifiConfirmation;  // of the view
  bool m_useSinglePassword = true;
  bool m_useSeparateDiskPassword = false;
  bool m_enableGuestNetwork = false;
  bool m_enableGuestNetworkSecurity = false;
  QString m_devicePassword, m_diskPassword, m_guestNetworkName;
  // Stays false until the first revalidation, for the Guest kind too.
  bool m_passwordsValid = false;
};
