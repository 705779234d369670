/*
 * Decides whether the passwords typed on a setup page are acceptable. A factory sets the flags
 * that pick one view; after that a new value or choice goes through a setter, which stores it,
 * reruns the checks it affects and ends in announce. The checks write the valid and confirmed
 * flags and the arrows, and announce hands the observer the result of passwordsValid. That result
 * is built from stored flags and not from the texts, so a text changed without its validator would
 * leave it stale. While one password serves for everything it lives in the Wi-Fi pair, and the
 * device and disk pairs do not count.
 */
#include "setup/assistant/password_input_model.h"

#include "core/platform/localized_strings.h"
#include "device/discovery/bs_utilities.h"

namespace {

constexpr char kTable[] = "SetupRecommendations";

QString _Text(const char* key) { return QString::fromStdString(LocString_FromTable(key, kTable)->str()); }

QString _LabelWithColon(const char* key) {
  const QByteArray text = _Text(key).toUtf8();
  return QString::fromStdString(LocString_AppendLabelColon(text.constData())->str());
}

}  // namespace

PasswordInputModel::PasswordInputModel() {
  m_passwordPlaceholder = _Text("PasswordPlaceholder");
  m_guestPasswordCueLabel = _Text("WiFiPasswordRequirement");
  m_wifiPasswordLabel = _LabelWithColon("PasswordLabel");
}

PasswordInputModel PasswordInputModel::initWithMultiplePasswordsEnabledShowDiskPasswords(bool multiple,
                                                                                          bool showDisk) {
  PasswordInputModel model;
  model.m_allowMultiplePasswords = multiple;
  model.m_showDiskPasswords = showDisk;
  // Comes out false here, since a new model starts with one password in use;
  // setUseSinglePassword(false) turns the flag on if showDisk was set.
  model.m_showSeparateDiskPasswordCheckbox = showDisk && !model.m_useSinglePassword;
  model.m_wifiPasswordCueLabel = _Text("WiFiPasswordRequirement");
  return model;
}

PasswordInputModel PasswordInputModel::initWithDevicePasswordOnly() {
  PasswordInputModel model;
  model.m_allowMultiplePasswords = false;
  // The password still sits in the Wi-Fi pair; this switch drops the WPA passphrase test from its
  // rule and leaves the base password test.
  model.m_validateSinglePasswordAsWifi = false;
  return model;
}

PasswordInputModel PasswordInputModel::initGuestPasswordView() {
  PasswordInputModel model;
  model.m_showGuestView = true;
  model.m_allowMultiplePasswords = true;
  model.m_enableGuestNetwork = false;
  model.m_enableGuestNetworkSecurity = false;
  return model;
}

PasswordInputModel PasswordInputModel::initSonacastPasswordView() {
  PasswordInputModel model;
  model.m_showSonacastView = true;
  model.m_showSonacastPassword = true;
  model.m_allowMultiplePasswords = false;
  // Both flags default to false. Without these two lines an untouched page would count as invalid,
  // although leaving both fields empty is allowed.
  model.m_sonacastPasswordEmpty = true;
  model.m_sonacastPasswordConfirmationEmpty = true;
  return model;
}

PasswordInputModel::View PasswordInputModel::view() const {
  if (m_showGuestView) return m_showSonacastView ? View::Sonacast : View::Guest;
  if (m_showSonacastView) return View::Sonacast;
  return m_allowMultiplePasswords ? View::Multiple : View::Single;
}

QString PasswordInputModel::sonacastPasswordPlaceholder() const { return _Text("SonacastPasswordPlaceholder"); }

// Choices

void PasswordInputModel::setUseSinglePassword(bool single) {
  m_useSinglePassword = single;
  m_showSeparateDiskPasswordCheckbox = m_showDiskPasswords && !single;
  if (!single) {
    m_wifiPasswordLabel = _LabelWithColon("WiFiPasswordLabel");
    revalidateMultiPassword();
    return;
  }
  // One password serves the base station too: a Wi-Fi password it cannot
  // take goes, with its confirmation.
  if (!BSUtilities_IsValidBasePassword(m_wifi.password.toUtf8().constData())) {
    m_wifi.password = QLatin1String("");
    m_wifi.confirmation = m_wifi.password;
  }
  // With this off, diskPassword falls back to devicePassword, which now returns the Wi-Fi
  // password, so one text serves all three.
  m_useSeparateDiskPassword = false;
  m_wifiPasswordLabel = _LabelWithColon("PasswordLabel");
  // If the pair was cleared above, these two calls turn its arrows off and leave it invalid until
  // a new password is typed.
  validatePassword(Pair::Wifi, m_wifi.password);
  validateConfirmation(Pair::Wifi, m_wifi.confirmation);
}

void PasswordInputModel::setUseSeparateDiskPassword(bool separate) {
  m_useSeparateDiskPassword = separate;
  revalidateMultiPassword();
}

void PasswordInputModel::setEnableGuestNetwork(bool enable) {
  m_enableGuestNetwork = enable;
  revalidateGuestPassword();
}

void PasswordInputModel::setEnableGuestNetworkSecurity(bool enable) {
  m_enableGuestNetworkSecurity = enable;
  revalidateGuestPassword();
}

void PasswordInputModel::toggleGuestNetwork() {
  // Reads the flag that the network choice has already set, so it has to run after
  // setEnableGuestNetwork.
  if (!m_enableGuestNetwork) setEnableGuestNetworkSecurity(false);
}

// Values

QString PasswordInputModel::devicePassword() const { return m_useSinglePassword ? m_wifi.password : m_device.password; }

QString PasswordInputModel::diskPassword() const { return m_useSeparateDiskPassword ? m_disk.password : devicePassword(); }

void PasswordInputModel::setPassword(Pair pair, const QString& value) {
  pairState(pair).password = value;
  validatePassword(pair, value);
}

void PasswordInputModel::setConfirmation(Pair pair, const QString& value) {
  pairState(pair).confirmation = value;
  validateConfirmation(pair, value);
}

void PasswordInputModel::setGuestNetworkName(const QString& value) {
  m_guestNetworkName = value;
  m_guestNetworkNameValid = BSUtilities_IsValidGuestNetworkName(value.toUtf8().constData());
  announce();
}

void PasswordInputModel::setGuestPassword(const QString& value) {
  m_guestPassword = value;
  m_guestPasswordValid = !value.isEmpty() && BSUtilities_IsValidWPAPassphrase(value.toUtf8().constData());
  // Two empty fields compare equal and count as confirmed; with security on the page still fails
  // then, because an empty password is not valid.
  m_guestPasswordConfirmed = m_guestPasswordConfirmation == value;
  announce();
}

void PasswordInputModel::setGuestPasswordConfirmation(const QString& value) {
  m_guestPasswordConfirmation = value;
  m_guestPasswordValid = !m_guestPassword.isEmpty() && BSUtilities_IsValidWPAPassphrase(m_guestPassword.toUtf8().constData());
  m_guestPasswordConfirmed = m_guestPassword == value;
  announce();
}

// Rules

bool PasswordInputModel::coreValidateWifiPassword(const char* text) const {
  if (!text || !*text) return false;
  if (m_useSinglePassword) {
    // One shared password has to meet both rules, unless the page takes only a device password; a
    // separate Wi-Fi password needs just the WPA rule.
    return BSUtilities_IsValidBasePassword(text) &&
           (!m_validateSinglePasswordAsWifi || BSUtilities_IsValidWPAPassphrase(text));
  }
  return BSUtilities_IsValidWPAPassphrase(text);
}

bool PasswordInputModel::coreValidateSonacastPassword(const char* text) {
  return BSUtilities_IsValidSonacastPassword(text);
}

bool PasswordInputModel::rule(Pair pair, const QString& value) const {
  const QByteArray text = value.toUtf8();
  switch (pair) {
    case Pair::Device: return BSUtilities_IsValidBasePassword(text.constData());
    case Pair::Wifi: return coreValidateWifiPassword(text.constData());
    case Pair::Disk: return BSUtilities_IsValidDiskPassword(text.constData());
    case Pair::Sonacast: return coreValidateSonacastPassword(text.constData());
  }
  return false;
}

AssistantFieldFormatter PasswordInputModel::wifiPairFormatter() const {
  return m_useSinglePassword ? AssistantFieldFormatter::WBSimpleDevicePasswordFormatter
                             : AssistantFieldFormatter::WBWPAPasswordNotPSKFormatter;
}

// Validators

PasswordInputModel::PairState& PasswordInputModel::pairState(Pair pair) {
  return const_cast<PairState&>(static_cast<const PasswordInputModel*>(this)->pairState(pair));
}

const PasswordInputModel::PairState& PasswordInputModel::pairState(Pair pair) const {
  switch (pair) {
    case Pair::Device: return m_device;
    case Pair::Wifi: return m_wifi;
    case Pair::Disk: return m_disk;
    case Pair::Sonacast: return m_sonacast;
  }
  return m_device;
}

void PasswordInputModel::setArrows(Pair pair, bool shown) {
  switch (pair) {
    case Pair::Device:
      m_arrows[kArrowDevicePassword] = m_arrows[kArrowDeviceConfirmation] = shown;
      break;
    case Pair::Wifi:
      // The Wi-Fi values have two pairs of fields, so four arrows change together.
      m_arrows[kArrowWifiPassword] = m_arrows[kArrowWifiConfirmation] = shown;
      m_arrows[kArrowWifiPasswordAlt] = m_arrows[kArrowWifiConfirmationAlt] = shown;
      break;
    case Pair::Disk:
      m_arrows[kArrowDiskPassword] = m_arrows[kArrowDiskConfirmation] = shown;
      break;
    case Pair::Sonacast:
      m_arrows[kArrowSonacastPassword] = m_arrows[kArrowSonacastConfirmation] = shown;
      break;
  }
}

void PasswordInputModel::validatePassword(Pair pair, const QString& value) {
  PairState& state = pairState(pair);
  const QString& confirmation = state.confirmation;
  // An empty password is handled apart because it would equal an empty confirmation and pass as
  // confirmed. The arrows show only if a confirmation is left over.
  if (value.isEmpty()) {
    state.valid = false;
    state.confirmed = false;
    setArrows(pair, !confirmation.isEmpty());
    if (pair == Pair::Sonacast) m_sonacastPasswordEmpty = true;
  } else {
    state.valid = rule(pair, value);
    state.confirmed = confirmation == value;
    if (pair == Pair::Sonacast) m_sonacastPasswordEmpty = false;
    if (state.valid) {
      setArrows(pair, !(state.confirmed || confirmation.isEmpty()));
    } else if (!confirmation.isEmpty() && confirmation.size() != value.size()) {
      // An invalid password is flagged here only by a length mismatch: 5 characters against a
      // confirmation of 8 show the arrows, while 8 against 8 leave them as they were.
      setArrows(pair, true);
    }  // else the arrows stay as they are
  }
  announce();
}

void PasswordInputModel::validateConfirmation(Pair pair, const QString& value) {
  PairState& state = pairState(pair);
  const QString& password = state.password;
  state.valid = rule(pair, password);
  if (!value.isEmpty() && value == password) {
    state.confirmed = true;
    setArrows(pair, !state.valid);
  } else {
    // A confirmation still being typed shows nothing new; one of the full
    // length, or the edit of a confirmed one, shows the mismatch.
    if (state.valid && (password.size() == value.size() || state.confirmed)) setArrows(pair, true);
    // Cleared only after the test above has read the old value. With a valid password of 8
    // characters, a first attempt shows nothing at 4 and shows the arrows at a wrong 8; deleting
    // one character from a confirmed 8 leaves 7, and there the old flag brings up the arrows.
    state.confirmed = false;
  }
  if (pair == Pair::Sonacast) m_sonacastPasswordConfirmationEmpty = value.isEmpty();
  announce();
}

void PasswordInputModel::revalidatePair(Pair pair) {
  const PairState& state = pairState(pair);
  validatePassword(pair, state.password);
  validateConfirmation(pair, state.confirmation);
}

void PasswordInputModel::revalidateSinglePassword() { revalidatePair(Pair::Wifi); }

void PasswordInputModel::revalidateMultiPassword() {
  // Each validator announces, so with separate passwords and a separate disk password the observer
  // is called six times, and only the last result rests on all three pairs checked again.
  revalidatePair(Pair::Wifi);
  if (!m_useSinglePassword) revalidatePair(Pair::Device);
  if (m_useSeparateDiskPassword) revalidatePair(Pair::Disk);
}

void PasswordInputModel::revalidateGuestPassword() {
  // Passes the stored values through their own setters to recompute the flags. The name setter
  // runs even with security off, so a changed choice is announced in either case.
  setGuestNetworkName(m_guestNetworkName);
  if (m_enableGuestNetworkSecurity) {
    setGuestPassword(m_guestPassword);
    setGuestPasswordConfirmation(m_guestPasswordConfirmation);
  }
}

// Validity

bool PasswordInputModel::passwordsValid() const {
  switch (view()) {
    case View::Guest:
      // A guest network that is off needs nothing, and one without security needs only a valid
      // name.
      return !m_enableGuestNetwork || (!m_enableGuestNetworkSecurity && m_guestNetworkNameValid) ||
             (m_guestNetworkNameValid && m_guestPasswordValid && m_guestPasswordConfirmed);
    case View::Sonacast:
      // Either a valid, confirmed password or two empty fields will do; one filled and one empty
      // fails both tests.
      return (m_sonacast.valid && m_sonacast.confirmed) ||
             (m_sonacastPasswordEmpty && m_sonacastPasswordConfirmationEmpty);
    case View::Multiple:
      if (m_useSinglePassword) return m_wifi.valid && m_wifi.confirmed;
      return m_wifi.valid && m_wifi.confirmed && m_device.valid && m_device.confirmed &&
             (!m_useSeparateDiskPassword || (m_disk.valid && m_disk.confirmed));
    case View::Single:
      return m_wifi.valid && m_wifi.confirmed;
  }
  return false;
}

void PasswordInputModel::announce() {
  // Calling an empty std::function throws, so the callback is tested first. It is called even when
  // the result has not changed.
  if (m_passwordsValidChanged) m_passwordsValidChanged(passwordsValid());
}
