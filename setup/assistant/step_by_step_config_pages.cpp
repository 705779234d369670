/*
 * Builds three pages of the dialogue: creating a network, its guest network, and restoring a
 * configuration. Each awakeFromNib reads the parameters, sets the right button and the status,
 * fills the embedded views, hands them to displayViews and calls the base class last.
 * outResultsDict later copies what the views hold into the answer and returns the base class's
 * result. The create page also has a second phase: a keychain look-up started in awakeFromNib is
 * answered through a separate responder, which refills the password view if the page still exists.
 */
#include "setup/assistant/step_by_step_config_pages.h"

#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "device/discovery/bs_utilities.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/assistant/step_by_step_page_controls.h"
#include "setup/controllers/assistant_callback_controller.h"
#include "setup/controllers/assistant_texts.h"
#include "setup/controllers/front_values.h"
#include "setup/controllers/step_by_step_utilities.h"

#include <QLabel>
#include <QWidget>

using wb::Dictionary;
using wb::Ref;

namespace {

// Compares each string of the target's feature list exactly, case included. A missing list becomes
// an empty span, so the answer is false, and null or non-string entries are skipped.
bool _HasFeature(const Dictionary* params, const char* code) {
  const wb::Array* features = StepByStepParam_Array(params, kSBSKey_TargetBaseFeatures);
  for (const wb::ValuePtr& feature :
       features ? features->items() : std::span<const wb::ValuePtr>()) {
    if (feature && feature->asString() && feature->asString()->view() == code) return true;
  }
  return false;
}

}  // namespace

// Hears of the replaced base station's stored password on the main thread,
// while its page lives.
class StepByStepKeychainResponse final : public AssistantCallbackKeychainResponse {
 public:
  explicit StepByStepKeychainResponse(StepByStepNSViewController_Create* page) : m_page(page) {}
  bool implementsKeychainPassword() const override { return true; }
  void assistantCallbackKeychainPasswordForBaseStation(const wb::KeychainSecret* password,
                                                       const Dictionary*) override {
    // The answer can come after the page is gone. QPointer turns null when its QObject is
    // destroyed, so a late password is dropped here.
    if (!m_page) return;
    const QString text =
        password ? QString::fromUtf8(password->text().data(), qsizetype(password->size()))
                 : QString();
    // A null pointer says that nothing is stored, which an empty string could not tell from a
    // stored empty password. Keep this call last: it makes the page drop its reference to this
    // responder, which may be the last one.
    m_page->applyStoredBasePassword(password ? &text : nullptr);
  }

 private:
  QPointer<StepByStepNSViewController_Create> m_page;
};

// Steps 2 and 14.

StepByStepNSViewController_Create::StepByStepNSViewController_Create(const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_Create", nibName) {}

StepByStepNSViewController_Create::~StepByStepNSViewController_Create() = default;

// Runs once the outlets exist. Whether a source base station is found decides the later steps: the
// proposed names, the topology's arrow and the keychain look-up all hang on `source`, which stays
// null for a plain new network.
void StepByStepNSViewController_Create::awakeFromNib() {
  const Dictionary* params = inParamDict();
  const bool hasGuestNetwork = _HasFeature(params, "GstN");
  const bool hasDiskSharing = _HasFeature(params, "MSto");
  const bool recommendationPage =
      StepByStepParam_Integer(params, kSBSKey_Mode) == kSBSMode_Recommendation;
  // The button starts disabled because no password has been checked yet; the validity reports of
  // the two embedded views enable it.
  setRightButton(hasGuestNetwork ? "kNext" : "kSetupNetwork", false);

  const auto choice = StepByStepParam_Integer(params, kSBSKey_SelectorChoice);
  const Dictionary* source = nullptr;
  QString sourceNetworkName;
  QString connectionType;
  Ref<wb::String> networkPassword;
  if (choice == kSBSSelectorChoice_CreateReplacingUnconfigurableProduct ||
      choice == kSBSSelectorChoice_CreateReplacingOldFirmware) {
    source = FrontValue_Dictionary(params, kSBSKey_SourceBase);
    const QString sourceName = StepByStepParam_Text(source, "name");
    Ref<wb::String> turnOff =
        LocString_FromTable("TurnOffNamedDeviceBeingReplaced", kStringTable_WaveboxSettings);
    // Two sentences are filled separately and then joined by the localized concatenator. For a
    // source named “Old” the first tells that its network's base station is replaced, the second
    // asks to switch off “Old”.
    setStatus(StepByStepText_Fill(
        text("TextualSentenceConcatenator"),
        {productTextWithName("PrimarySetupRecommendation_Replace%@", sourceName),
         StepByStepText_Fill(StepByStepText_FromValue(turnOff.get()), {sourceName})}));
    const wb::Value* networkName = BSUtilities_GetNetworkName(source);
    sourceNetworkName = StepByStepText_FromValue(networkName);
    // The Wi-Fi password is looked up by network name, so it is tried only when the source's
    // record yields a string. networkPassword otherwise stays null and the fields are left empty.
    if (networkName && networkName->asString()) {
      networkPassword =
          WiFiUtils::sharedInstance()->getNetworkPasswordForNetworkNamed(networkName->asString());
    }
    connectionType = QStringLiteral("ReplaceArrow");
  } else {
    setStatus(productText("PrimarySetupRecommendation_Create%@"));
  }

  m_passwordView = PasswordInputNSViewController::initWithMultiplePasswordsEnabledShowDiskPasswords(
      !recommendationPage, hasDiskSharing);
  // Observed before the fields are filled and revalidated, so that a change of validity made below
  // can reach the page.
  observeValidity(m_passwordView.get());
  if (networkPassword) {
    // The password and its confirmation get the same text, so the pair agrees without the user
    // typing a known password again.
    m_passwordView->setPassword(PasswordInputModel::Pair::Wifi,
                                QString::fromStdString(networkPassword->str()));
    m_passwordView->setConfirmation(PasswordInputModel::Pair::Wifi,
                                    QString::fromStdString(networkPassword->str()));
  }
  // The kind of check must match how the view was made above: one password on the recommendation
  // page, several elsewhere. The look-up of the base password belongs to the second case alone,
  // since its answer switches the view to several passwords.
  if (recommendationPage) {
    m_passwordView->revalidateSinglePassword();
  } else {
    m_passwordView->revalidateMultiPassword();
    // The replaced base station's password, when stored, arrives later.
    if (source) {
      // The page keeps the responder until the answer arrives, while the responder points back
      // weakly, so the two do not keep each other alive.
      m_keychainResponse = std::make_shared<StepByStepKeychainResponse>(this);
      AssistantCallbackController::keychainPasswordForBaseStationDelegate(source,
                                                                          m_keychainResponse);
    }
  }

  const uint32_t productID = extractBaseProductId(targetBase());
  const int32_t deviceKind = BSUtilities_GetDeviceKindFromBaseStation(targetBase());
  m_networkAndDeviceNameView = NetworkAndDeviceNameNSViewController::initWithNetworkAndDeviceName();
  observeValidity(m_networkAndDeviceNameView.get());
  const QString sourceName = StepByStepParam_Text(source, "name");
  // The replaced base station's name is proposed for the new one. Without a source the name is
  // empty and the default for the product and device kind is used; the network name below follows
  // the same rule.
  m_networkAndDeviceNameView->setBaseStationNamePlaceholder(
      !sourceName.isEmpty()
          ? sourceName
          : StepByStepText_FromValue(DefaultName_ForBaseStation(productID, deviceKind).get()));
  m_networkAndDeviceNameView->setNetworkNamePlaceholder(
      !sourceNetworkName.isEmpty() ? sourceNetworkName
                                   : StepByStepText_FromValue(DefaultName_ForWiFiNetwork().get()));

  syncTopoUIWithTargetProductIDTargetDeviceKindTargetNameSourceBaseNetworkNameConnectionType(
      productID, deviceKind,
      StepByStepText_FromValue(ProductName_CopyLocalized(productID, deviceKind, true).get()),
      source, QString(), connectionType);
  // The list order is the order on screen: topology, names, passwords.
  displayViews({sharedTopoView(), m_networkAndDeviceNameView.get(), m_passwordView.get()});
  StepByStepNSViewController::awakeFromNib();
}

// Receives the outcome of the look-up begun in awakeFromNib. A null password leaves the view as it
// was, still with a single password; otherwise the device and disk pairs take the stored text and
// the Wi-Fi pair is not touched.
void StepByStepNSViewController_Create::applyStoredBasePassword(const QString* password) {
  m_keychainResponse.reset();
  if (!m_passwordView || !password) return;
  m_passwordView->setUseSinglePassword(false);
  m_passwordView->setPassword(PasswordInputModel::Pair::Device, *password);
  m_passwordView->setConfirmation(PasswordInputModel::Pair::Device, *password);
  m_passwordView->setPassword(PasswordInputModel::Pair::Disk, *password);
  m_passwordView->setConfirmation(PasswordInputModel::Pair::Disk, *password);
  // The separate disk password is on only while the passwords are revalidated. It ends switched
  // off, so outResultsDict adds no kSBSKey_DiskSharing_Password for it.
  m_passwordView->setUseSeparateDiskPassword(true);
  m_passwordView->revalidateMultiPassword();
  m_passwordView->setUseSeparateDiskPassword(false);
}

// Both views are null until awakeFromNib has run, and then only the base class's answer is
// returned.
Dictionary* StepByStepNSViewController_Create::outResultsDict() {
  if (m_networkAndDeviceNameView && m_passwordView) {
    StepByStepAnswer_SetText(answer(), kSBSKey_BaseName,
                             m_networkAndDeviceNameView->baseStationNamePlaceholder());
    StepByStepAnswer_SetText(answer(), kSBSKey_NetworkName,
                             m_networkAndDeviceNameView->networkNamePlaceholder());
    // With a single password the view gives the Wi-Fi password for the device too: typing
    // “attic-pass-1” once answers it under both keys.
    StepByStepAnswer_SetText(answer(), kSBSKey_BasePassword, m_passwordView->devicePassword());
    StepByStepAnswer_SetText(answer(), kSBSKey_NetworkPassword, m_passwordView->wifiPassword());
    if (!m_passwordView->useSinglePassword() && m_passwordView->useSeparateDiskPassword()) {
      StepByStepAnswer_SetText(answer(), kSBSKey_DiskSharing_Password,
                               m_passwordView->diskPassword());
    }
  }
  return StepByStepNSViewController::outResultsDict();
}

// Step 3.

StepByStepNSViewController_Create_Guest::StepByStepNSViewController_Create_Guest(
    const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_Create_Guest", nibName) {}

void StepByStepNSViewController_Create_Guest::awakeFromNib() {
  const Dictionary* params = inParamDict();
  m_passwordView = PasswordInputNSViewController::initGuestPasswordView();
  observeValidity(m_passwordView.get());
  m_passwordView->setGuestNetworkName(
      StepByStepText_FromValue(DefaultName_ForGuestNetwork().get()));
  // Unlike the create page, the first state comes from the view itself, so this must follow its
  // creation and the setting of the default guest name.
  setRightButton("kSetupNetwork", m_passwordView->passwordsValid());
  setStatus(productText("StepByStepChoice_Create_Guest.GuestNetworkInfo%@"));
  syncTopoUIWithTargetProductIDTargetDeviceKindTargetNameSourceBaseNetworkNameConnectionType(
      extractBaseProductId(targetBase()), StepByStepUtilities::getDeviceKindFromParamDict(params),
      StepByStepText_FromValue(FrontValue_String(params, kSBSKey_BaseName)), nullptr,
      StepByStepText_FromValue(FrontValue_String(params, kSBSKey_NetworkName)), QString());
  displayViews({sharedTopoView(), m_passwordView.get()});
  StepByStepNSViewController::awakeFromNib();
}

// The answer holds the guest keys alone: the guest prompt turns all of it
// into setup options.
Dictionary* StepByStepNSViewController_Create_Guest::outResultsDict() {
  // Clearing at every call also removes the base name that the topology put in the answer, and the
  // name and password of an earlier call made while the guest network was on.
  answer()->removeAll();
  const bool on = m_passwordView && m_passwordView->enableGuestNetwork();
  answer()->set(kSBSKey_GuestNetwork_On, wb::MakeBoolean(on));
  if (on) {
    const bool secured = m_passwordView->enableGuestNetworkSecurity();
    StepByStepAnswer_SetText(answer(), kSBSKey_GuestNetwork_Name,
                             m_passwordView->guestNetworkName());
    // The value is 5 with security and 1 without; the password key accompanies only the 5.
    answer()->set(kSBSKey_GuestNetwork_Security, wb::MakeNumber(secured ? 5 : 1));
    if (secured)
      StepByStepAnswer_SetText(answer(), kSBSKey_GuestNetwork_Password,
                               m_passwordView->guestPassword());
  }
  return StepByStepNSViewController::outResultsDict();
}

// Step 16.

StepByStepNSViewController_Restore_Config::StepByStepNSViewController_Restore_Config(
    const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_Restore_Config", nibName) {}

void StepByStepNSViewController_Restore_Config::awakeFromNib() {
  // Nothing is typed on this page, so the button is enabled from the start and no view is
  // observed.
  setRightButton("kNext", true);
  setStatus(productText("StepByStepStatus_Restore%@"));
  const StepByStepRestoreTexts texts =
      StepByStepUtilities::formatRecommendationFromParamDictForStep(nullptr, inParamDict(), 16);
  QList<QWidget*> views{sharedTopoView()};
  // The null test comes first because the text is dereferenced next. The fitting call puts the
  // text in the label, and its result decides whether the container joins the list; a
  // recommendation with neither text leaves the topology alone.
  if (texts.restoreSpecificString &&
      StepByStepText_FitInContainer(outlet<QLabel>("restoreText"), view(),
                                    texts.restoreSpecificString.get())) {
    views << view();
  }
  QWidget* notRecommended = outlet<QWidget>("notRecommendedView");
  if (texts.dontRecommendString &&
      StepByStepText_FitInContainer(outlet<QLabel>("notRecommendedText"), notRecommended,
                                    texts.dontRecommendString.get())) {
    views << notRecommended;
  }
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(targetBase(), nullptr, QString(), QString());
  displayViews(views);
  StepByStepNSViewController::awakeFromNib();
}
