#pragma once
// The rules of the assistant's password page, without widgets: which view
// the page shows, the values its fields are bound to, the validity of each
// password and its confirmation, the error arrows beside the fields, the
// labels and formatters that follow the single/separate choice, and the
// page's overall validity. PasswordInputNSViewController binds its fields
// to it. Setting a value is what an edit of its field does: it runs the
// field's validator. Every validator announces `passwordsValid` through the
// change callback after it ran. Main thread only.
#include "setup/assistant/assistant_field_formatters.h"

#include <QString>

#include <functional>

class PasswordInputModel {
 public:
  // The page's views, chosen once its flags are set.
  enum class View { Multiple, Single, Guest, Sonacast };
  // Pairs of password and confirmation fields.
  enum class Pair { Device, Wifi, Disk, Sonacast };
  // The error arrows: each pair's two, and the alternative Wi-Fi pair's.
  enum Arrow {
    kArrowDevicePassword,
    kArrowDeviceConfirmation,
    kArrowWifiPassword,
    kArrowWifiConfirmation,
    kArrowWifiPasswordAlt,
    kArrowWifiConfirmationAlt,
    kArrowDiskPassword,
    kArrowDiskConfirmation,
    kArrowSonacastPassword,
    kArrowSonacastConfirmation,
    kArrowCount
  };

  // init: multiple passwords allowed, a single password in use and
  // validated as a Wi-Fi password; every validity flag false.
  PasswordInputModel();
  static PasswordInputModel initWithMultiplePasswordsEnabledShowDiskPasswords(bool multiple, bool showDisk);
  // Only the device password, checked as a base station password.
  static PasswordInputModel initWithDevicePasswordOnly();
  // The guest network's name and password; guest network and security off.
  static PasswordInputModel initGuestPasswordView();
  // The streaming receiver's optional password.
  static PasswordInputModel initSonacastPasswordView();

  View view() const;

  // Observers: called after every validator and choice with the page's validity.
  void setPasswordsValidChanged(std::function<void(bool)> callback) { m_passwordsValidChanged = std::move(callback); }

  // Configuration.
  bool allowMultiplePasswords() const { return m_allowMultiplePasswords; }
  bool showGuestView() const { return m_showGuestView; }
  bool showSonacastView() const { return m_showSonacastView; }
  bool showDiskPasswords() const { return m_showDiskPasswords; }
  bool showSonacastPassword() const { return m_showSonacastPassword; }
  bool showSeparateDiskPasswordCheckbox() const { return m_showSeparateDiskPasswordCheckbox; }
  bool validateSinglePasswordAsWifi() const { return m_validateSinglePasswordAsWifi; }

  // The user's choices.
  bool useSinglePassword() const { return m_useSinglePassword; }
  void setUseSinglePassword(bool single);
  bool useSeparateDiskPassword() const { return m_useSeparateDiskPassword; }
  void setUseSeparateDiskPassword(bool separate);
  bool enableGuestNetwork() const { return m_enableGuestNetwork; }
  void setEnableGuestNetwork(bool enable);
  bool enableGuestNetworkSecurity() const { return m_enableGuestNetworkSecurity; }
  void setEnableGuestNetworkSecurity(bool enable);
  // The guest check box's action: security goes off with the network.
  void toggleGuestNetwork();

  // Values; each setter runs its field's validator.
  QString devicePassword() const;  // the Wi-Fi password while one password serves both
  QString diskPassword() const;    // the device password unless a separate one is on
  QString wifiPassword() const { return m_wifi.password; }
  QString sonacastPassword() const { return m_sonacast.password; }
  QString passwordValue(Pair pair) const { return pairState(pair).password; }
  QString confirmationValue(Pair pair) const { return pairState(pair).confirmation; }
  void setPassword(Pair pair, const QString& value);
  void setConfirmation(Pair pair, const QString& value);
  QString guestNetworkName() const { return m_guestNetworkName; }
  void setGuestNetworkName(const QString& value);
  QString guestPassword() const { return m_guestPassword; }
  void setGuestPassword(const QString& value);
  QString guestPasswordConfirmation() const { return m_guestPasswordConfirmation; }
  void setGuestPasswordConfirmation(const QString& value);

  // Validity.
  bool passwordValid(Pair pair) const { return pairState(pair).valid; }
  bool passwordConfirmed(Pair pair) const { return pairState(pair).confirmed; }
  bool guestNetworkNameValid() const { return m_guestNetworkNameValid; }
  bool guestPasswordValid() const { return m_guestPasswordValid; }
  bool guestPasswordConfirmed() const { return m_guestPasswordConfirmed; }
  bool sonacastPasswordEmpty() const { return m_sonacastPasswordEmpty; }
  bool sonacastPasswordConfirmationEmpty() const { return m_sonacastPasswordConfirmationEmpty; }
  bool passwordsValid() const;
  bool arrowShown(Arrow arrow) const { return m_arrows[arrow]; }

  // The Wi-Fi rule and the streaming rule.
  bool coreValidateWifiPassword(const char* text) const;
  static bool coreValidateSonacastPassword(const char* text);

  void revalidateSinglePassword();
  void revalidateMultiPassword();
  void revalidateGuestPassword();

  // The formatters of the main and the alternative Wi-Fi pair.
  AssistantFieldFormatter wifiPairFormatter() const;
  static AssistantFieldFormatter wifiAltPairFormatter() { return AssistantFieldFormatter::WBSimpleDevicePasswordFormatter; }

  // Labels (localized texts of the "SetupRecommendations" table).
  QString passwordPlaceholder() const { return m_passwordPlaceholder; }
  QString wifiPasswordLabel() const { return m_wifiPasswordLabel; }
  QString wifiPasswordCueLabel() const { return m_wifiPasswordCueLabel; }
  QString guestPasswordCueLabel() const { return m_guestPasswordCueLabel; }
  QString sonacastPasswordPlaceholder() const;

 private:
  struct PairState {
    QString password;
    QString confirmation;
    bool valid = false;
    bool confirmed = false;
  };
  PairState& pairState(Pair pair);
  const PairState& pairState(Pair pair) const;
  bool rule(Pair pair, const QString& value) const;
  void setArrows(Pair pair, bool shown);
  void validatePassword(Pair pair, const QString& value);
  void validateConfirmation(Pair pair, const QString& value);
  void revalidatePair(Pair pair);
  void announce();

  bool m_allowMultiplePasswords = true;
  bool m_showGuestView = false;
  bool m_showSonacastView = false;
  bool m_showDiskPasswords = false;
  bool m_showSonacastPassword = false;
  bool m_showSeparateDiskPasswordCheckbox = false;
  bool m_validateSinglePasswordAsWifi = true;
  bool m_enableGuestNetwork = false;
  bool m_enableGuestNetworkSecurity = false;
  bool m_useSinglePassword = true;
  bool m_useSeparateDiskPassword = false;
  PairState m_device, m_wifi, m_disk, m_sonacast;
  QString m_guestNetworkName, m_guestPassword, m_guestPasswordConfirmation;
  bool m_guestNetworkNameValid = false;
  bool m_guestPasswordValid = false;
  bool m_guestPasswordConfirmed = false;
  bool m_sonacastPasswordEmpty = false;
  bool m_sonacastPasswordConfirmationEmpty = false;
  bool m_arrows[kArrowCount] = {};
  QString m_passwordPlaceholder, m_wifiPasswordLabel, m_wifiPasswordCueLabel, m_guestPasswordCueLabel;
  std::function<void(bool)> m_passwordsValidChanged;
};
