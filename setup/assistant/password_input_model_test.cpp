/*
 * Checks the password model by itself, with no widgets: each test builds a model, feeds it through
 * the same setters the page uses, and reads back validity, arrows, labels and the passwords in
 * effect. Setter calls are steps of one session, so later expectations in a test rest on values
 * left by earlier ones. Expected labels come from the localized string tables, so they follow the
 * language in use. Tables of rows cover lengths and starting choices, with a trace naming the row
 * that failed.
 */
#include "setup/assistant/password_input_model.h"

#include "core/platform/localized_strings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Pair = PasswordInputModel::Pair;

// Types the text into the field one character at a time, as the binding
// hands each edit to the model.
void Type(PasswordInputModel& model, Pair pair, bool confirmation, const QString& text) {
  // Starts from the value the model holds, so a call adds to the text and does not replace it:
  // after "passwor", typing "x" makes "passworx".
  QString typed = confirmation ? model.confirmationValue(pair) : model.passwordValue(pair);
  for (QChar c : text) {
    typed.append(c);
    // The setter gets the whole text so far, not the new character: "abc" makes three calls, with
    // "a", "ab" and "abc".
    confirmation ? model.setConfirmation(pair, typed) : model.setPassword(pair, typed);
  }
}

// Takes the first arrow as the reference and compares the other three with it. A disagreement
// fails the test but does not stop it, and the first arrow's state is still returned.
bool WifiArrows(const PasswordInputModel& model) {
  const bool shown = model.arrowShown(PasswordInputModel::kArrowWifiPassword);
  for (auto arrow : {PasswordInputModel::kArrowWifiConfirmation, PasswordInputModel::kArrowWifiPasswordAlt,
                     PasswordInputModel::kArrowWifiConfirmationAlt}) {
    EXPECT_EQ(model.arrowShown(arrow), shown) << "the Wi-Fi pair's four arrows go together";
  }
  return shown;
}

QString Text(const char* key) { return QString::fromStdString(LocString_FromTable(key, "SetupRecommendations")->str()); }

TEST(PasswordInputModel, InitializersChooseTheViewTheRulesAndTheFormatters) {
  const struct {
    const char* what;
    PasswordInputModel model;
    PasswordInputModel::View view;
  } rows[] = {
      {"init", PasswordInputModel(), PasswordInputModel::View::Multiple},
      {"multiple with disks", PasswordInputModel::initWithMultiplePasswordsEnabledShowDiskPasswords(true, true),
       PasswordInputModel::View::Multiple},
      {"one password", PasswordInputModel::initWithMultiplePasswordsEnabledShowDiskPasswords(false, false),
       PasswordInputModel::View::Single},
      {"device only", PasswordInputModel::initWithDevicePasswordOnly(), PasswordInputModel::View::Single},
      {"guest", PasswordInputModel::initGuestPasswordView(), PasswordInputModel::View::Guest},
      {"streaming", PasswordInputModel::initSonacastPasswordView(), PasswordInputModel::View::Sonacast},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.model.view(), row.view);
    // Even the row that allows several passwords starts with one password in use, so the disk
    // check box stays hidden and the Wi-Fi pair has the base station formatter until
    // setUseSinglePassword(false).
    EXPECT_TRUE(row.model.useSinglePassword());
    EXPECT_FALSE(row.model.showSeparateDiskPasswordCheckbox());
    EXPECT_EQ(row.model.passwordPlaceholder(), Text("PasswordPlaceholder"));
    EXPECT_EQ(row.model.wifiPairFormatter(), AssistantFieldFormatter::WBSimpleDevicePasswordFormatter);
  }
  // The device-only page checks a base station password, not a passphrase:
  // 4 characters pass there and not on a page that also names the Wi-Fi.
  PasswordInputModel deviceOnly = PasswordInputModel::initWithDevicePasswordOnly();
  deviceOnly.setPassword(Pair::Wifi, QStringLiteral("abcd"));
  deviceOnly.setConfirmation(Pair::Wifi, QStringLiteral("abcd"));
  EXPECT_TRUE(deviceOnly.passwordsValid());
  EXPECT_EQ(deviceOnly.devicePassword(), QStringLiteral("abcd"));
  PasswordInputModel wifiToo;
  wifiToo.setPassword(Pair::Wifi, QStringLiteral("abcd"));
  wifiToo.setConfirmation(Pair::Wifi, QStringLiteral("abcd"));
  EXPECT_FALSE(wifiToo.passwordsValid());
}

TEST(PasswordInputModel, SeparatePasswordsNeedAPassphraseOfEightPrintableCharacters) {
  // The bounds are tried from both sides: 7 characters fail and 8 pass, 63 pass and 64 fail. The
  // row ending in \x01 also has 8 characters, so it fails for the control character and not for
  // its length.
  const struct {
    QString password;
    bool valid;
  } rows[] = {
      {QStringLiteral("1234567"), false},
      {QStringLiteral("12345678"), true},
      {QStringLiteral("a b~c!d?"), true},
      {QStringLiteral("1234567\x01"), false},
      {QString(63, u'x'), true},
      {QString(64, u'x'), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.password.toStdString());
    PasswordInputModel model = PasswordInputModel::initWithMultiplePasswordsEnabledShowDiskPasswords(true, true);
    // Has to come before the checks below: the formatter, the disk check box and the label differ
    // from their one-password state only after this switch.
    model.setUseSinglePassword(false);
    EXPECT_EQ(model.wifiPairFormatter(), AssistantFieldFormatter::WBWPAPasswordNotPSKFormatter);
    EXPECT_TRUE(model.showSeparateDiskPasswordCheckbox());
    EXPECT_EQ(model.wifiPasswordLabel(), QString::fromStdString(LocString_AppendLabelColon(
                                             Text("WiFiPasswordLabel").toUtf8().constData())->str()));
    model.setPassword(Pair::Wifi, row.password);
    model.setConfirmation(Pair::Wifi, row.password);
    EXPECT_EQ(model.passwordValid(Pair::Wifi), row.valid);
    // Confirmed means only that the two halves match, so the 7 character row is confirmed and
    // still invalid.
    EXPECT_TRUE(model.passwordConfirmed(Pair::Wifi));
    // The page also needs the base station's own password.
    EXPECT_FALSE(model.passwordsValid());
    model.setPassword(Pair::Device, QStringLiteral("base"));
    model.setConfirmation(Pair::Device, QStringLiteral("base"));
    EXPECT_EQ(model.passwordsValid(), row.valid);
  }
}

TEST(PasswordInputModel, SwitchingToOnePasswordClearsAWifiPasswordTheBaseStationCannotTake) {
  // Both lengths are fine as a passphrase, which may have up to 63 characters, so the difference
  // shows only on the switch to one password: 32 characters are kept and 33 are cleared.
  for (const int length : {32, 33}) {
    SCOPED_TRACE(length);
    PasswordInputModel model;
    model.setUseSinglePassword(false);
    const QString password(length, u'p');
    model.setPassword(Pair::Wifi, password);
    model.setConfirmation(Pair::Wifi, password);
    // Set so that the switch back has something to undo; with one password in use the separate
    // disk choice goes off.
    model.setUseSeparateDiskPassword(true);
    model.setUseSinglePassword(true);
    EXPECT_FALSE(model.useSeparateDiskPassword());
    EXPECT_EQ(model.wifiPasswordLabel(), QString::fromStdString(LocString_AppendLabelColon(
                                             Text("PasswordLabel").toUtf8().constData())->str()));
    if (length == 32) {
      EXPECT_EQ(model.wifiPassword(), password);
      EXPECT_TRUE(model.passwordsValid());
    } else {
      EXPECT_TRUE(model.wifiPassword().isEmpty());
      EXPECT_TRUE(model.confirmationValue(Pair::Wifi).isEmpty());
      EXPECT_FALSE(model.passwordsValid());
    }
  }
}

TEST(PasswordInputModel, ArrowsShowAMismatchOnlyOnceTheConfirmationIsAsLongOrWasConfirmed) {
  PasswordInputModel model;
  Type(model, Pair::Wifi, false, QStringLiteral("password"));
  EXPECT_FALSE(WifiArrows(model)) << "no confirmation yet";
  Type(model, Pair::Wifi, true, QStringLiteral("passwor"));
  EXPECT_FALSE(WifiArrows(model)) << "a shorter confirmation is still being typed";
  // Adds to the seven characters held, giving "passworx": eight against eight, so the lengths no
  // longer excuse the difference.
  Type(model, Pair::Wifi, true, QStringLiteral("x"));
  EXPECT_TRUE(WifiArrows(model)) << "as long and different";
  EXPECT_FALSE(model.passwordsValid());

  model.setConfirmation(Pair::Wifi, QStringLiteral("password"));
  EXPECT_FALSE(WifiArrows(model));
  EXPECT_TRUE(model.passwordConfirmed(Pair::Wifi));
  EXPECT_TRUE(model.passwordsValid());
  // Makes "passwords", which no longer matches "password", so the page also loses the validity it
  // had just gained.
  Type(model, Pair::Wifi, true, QStringLiteral("s"));
  EXPECT_TRUE(WifiArrows(model)) << "editing a confirmed confirmation shows the arrows at once";
  EXPECT_FALSE(model.passwordsValid());

  // Emptying the password: the arrows stay while a confirmation remains.
  model.setPassword(Pair::Wifi, QString());
  EXPECT_TRUE(WifiArrows(model));
  model.setConfirmation(Pair::Wifi, QString());
  model.setPassword(Pair::Wifi, QString());
  EXPECT_FALSE(WifiArrows(model));

  // An invalid password beside a confirmation of another length shows them.
  model.setConfirmation(Pair::Wifi, QStringLiteral("abc"));
  model.setPassword(Pair::Wifi, QStringLiteral("ab"));
  EXPECT_TRUE(WifiArrows(model));
}

TEST(PasswordInputModel, TheStreamingPageIsValidEmptyOrConfirmedButNotHalfFilled) {
  PasswordInputModel model = PasswordInputModel::initSonacastPasswordView();
  EXPECT_TRUE(model.passwordsValid());
  EXPECT_TRUE(model.showSonacastPassword());
  EXPECT_EQ(model.sonacastPasswordPlaceholder(), Text("SonacastPasswordPlaceholder"));
  model.setConfirmation(Pair::Sonacast, QStringLiteral("tune"));
  EXPECT_FALSE(model.sonacastPasswordConfirmationEmpty());
  EXPECT_FALSE(model.passwordsValid());
  model.setPassword(Pair::Sonacast, QStringLiteral("tune"));
  EXPECT_FALSE(model.sonacastPasswordEmpty());
  EXPECT_TRUE(model.passwordsValid());
  model.setPassword(Pair::Sonacast, QString());
  model.setConfirmation(Pair::Sonacast, QString());
  EXPECT_TRUE(model.passwordsValid());
}

TEST(PasswordInputModel, TheGuestPageIsValidWhileTheGuestNetworkIsOff) {
  PasswordInputModel model = PasswordInputModel::initGuestPasswordView();
  std::vector<bool> announced;
  model.setPasswordsValidChanged([&](bool valid) { announced.push_back(valid); });
  model.setGuestNetworkName(QString());
  // The password is short and unconfirmed and the name is empty, yet none of this counts while the
  // network is off.
  model.setGuestPassword(QStringLiteral("short"));
  EXPECT_TRUE(model.passwordsValid());

  model.setEnableGuestNetwork(true);
  EXPECT_FALSE(model.passwordsValid()) << "no guest name";
  model.setGuestNetworkName(QStringLiteral("Guests"));
  EXPECT_TRUE(model.passwordsValid()) << "an open guest network needs only its name";
  model.setEnableGuestNetworkSecurity(true);
  // Turning security on brings back into play the "short" set earlier, which has no confirmation.
  EXPECT_FALSE(model.passwordsValid());
  model.setGuestPassword(QStringLiteral("welcome1"));
  model.setGuestPasswordConfirmation(QStringLiteral("welcome1"));
  EXPECT_TRUE(model.guestPasswordValid() && model.guestPasswordConfirmed());
  EXPECT_TRUE(model.passwordsValid());

  model.setEnableGuestNetwork(false);
  // Same order as the page's guest check box: the new state is set first, then
  // toggleGuestNetwork() runs on it.
  model.toggleGuestNetwork();
  EXPECT_FALSE(model.enableGuestNetworkSecurity()) << "security goes off with the network";
  EXPECT_TRUE(model.passwordsValid());
  ASSERT_FALSE(announced.empty());
  EXPECT_TRUE(announced.back());
}

TEST(PasswordInputModel, DeviceAndDiskPasswordsFallBackToTheOnesInUse) {
  PasswordInputModel model = PasswordInputModel::initWithMultiplePasswordsEnabledShowDiskPasswords(true, true);
  // The getters below return values without asking for a confirmation, so only the password halves
  // are set at first.
  model.setPassword(Pair::Wifi, QStringLiteral("wifi-pass"));
  model.setPassword(Pair::Device, QStringLiteral("device"));
  model.setPassword(Pair::Disk, QStringLiteral("disk"));
  EXPECT_EQ(model.devicePassword(), QStringLiteral("wifi-pass"));
  EXPECT_EQ(model.diskPassword(), QStringLiteral("wifi-pass")) << "one password, no separate disk password";
  model.setUseSinglePassword(false);
  // The base station password set earlier was kept while one password was in use and comes back
  // with the switch.
  EXPECT_EQ(model.devicePassword(), QStringLiteral("device"));
  EXPECT_EQ(model.diskPassword(), QStringLiteral("device"));
  model.setUseSeparateDiskPassword(true);
  EXPECT_EQ(model.diskPassword(), QStringLiteral("disk"));
  EXPECT_FALSE(model.passwordsValid()) << "the disk pair is checked once it is on";
  model.setConfirmation(Pair::Wifi, QStringLiteral("wifi-pass"));
  model.setConfirmation(Pair::Device, QStringLiteral("device"));
  // Wi-Fi and base station are now confirmed, so the disk pair is the only one still holding the
  // page back.
  EXPECT_FALSE(model.passwordsValid());
  model.setConfirmation(Pair::Disk, QStringLiteral("disk"));
  EXPECT_TRUE(model.passwordsValid());
}

}  // namespace
