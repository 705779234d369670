// The configuration pages that pick what the new device extends, replaces,
// joins or copies: steps 6, 8, 15, 9 and 12.
#include "setup/assistant/step_by_step_config_pages.h"

#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "device/discovery/bs_utilities.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/assistant/step_by_step_page_controls.h"
#include "setup/controllers/front_values.h"
#include "setup/controllers/step_by_step_utilities.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

using wb::Dictionary;
using wb::Ref;

namespace {

// A null title comes out as an empty key, so callers that must tell "nothing selected" from a real
// name test isNull() before they come here.
Ref<wb::String> _Key(const QString& title) { return wb::MakeString(title.toStdString()); }

// The texts under `key` of the dictionaries of a list.
QStringList _Names(const wb::Array* list, const char* key) {
  // Items that are not dictionaries are skipped, so a position in the result need not match the
  // position in the list. The pages therefore find the chosen record again by its title and not by
  // the pop-up's index. A null list gives no names.
  QStringList names;
  for (const wb::ValuePtr& item : list ? list->items() : std::span<const wb::ValuePtr>()) {
    if (item && item->asDictionary()) names << StepByStepParam_Text(item->asDictionary(), key);
  }
  return names;
}

// Null both for a missing list and for a first item that is not a dictionary. The pointer is
// borrowed from the list and must not outlive it.
const Dictionary* _First(const wb::Array* list) {
  const wb::Value* first = list ? list->at(0) : nullptr;
  return first ? first->asDictionary() : nullptr;
}

// The name object is a temporary that lives until the end of the full expression, long enough for
// its text to be copied into the QString that is returned.
QString _DefaultDeviceName(const Dictionary* target) {
  return StepByStepText_FromValue(
      DefaultName_ForBaseStation(StepByStepNSViewController::extractBaseProductId(target),
                                 BSUtilities_GetDeviceKindFromBaseStation(target))
          .get());
}

}  // namespace

// What steps 6, 8 and 15 share.

StepByStepBasePickerPage::StepByStepBasePickerPage(const char* className, const char* nibName)
    : StepByStepNSViewController(className, nibName) {}

StepByStepBasePickerPage::~StepByStepBasePickerPage() = default;

// Sets m_source and tells whether the pop-up was filled, which the pages use to decide whether its
// container is shown and its signal connected. With one browse record, step 6 (minimum 2) gets
// false and works with the source base of the parameters, while step 15 (minimum 1) gets true and
// a pop-up with a single entry.
bool StepByStepBasePickerPage::pickSource(QComboBox* popUp, size_t minimumCandidates,
                                          bool firstWithoutMatch) {
  const Dictionary* params = inParamDict();
  const wb::Array* candidates = StepByStepParam_Array(params, kSBSKey_BrowseRecordList);
  // The null test must come before the count. A missing pop-up is treated like too few candidates,
  // so the page still works without a choice.
  if (!candidates || candidates->count() < minimumCandidates || !popUp) {
    m_source = FrontValue_Dictionary(params, kSBSKey_SourceBase);
    return false;
  }
  // A source network given in the parameters decides the preselection: the candidate is looked up
  // by that network's SSID. Without one, the first candidate is taken.
  const Dictionary* network = FrontValue_Dictionary(params, kSBSKey_SourceNetwork);
  if (network) {
    m_source = StepByStepUtilities::findSourceBaseByRadioNameFromParamDict(
        FrontValue_String(network, "SSID_STR"), params);
    // Only pages that pass true fall back to the first candidate here. With false, an unmatched
    // network leaves the source null although the pop-up is still filled.
    if (!m_source && firstWithoutMatch) m_source = _First(candidates);
  } else {
    m_source = _First(candidates);
  }
  // The selection is made by name, so m_source must be settled before the pop-up is filled.
  StepByStepPopUp_Fill(popUp, _Names(candidates, "name"), StepByStepParam_Text(m_source, "name"));
  return true;
}

// Reads the pop-up afresh instead of m_source, and falls back to the source base of the parameters
// when nothing is selected or the title matches no record. The result can still be null if the
// parameters hold no source base.
const Dictionary* StepByStepBasePickerPage::selectedBase(const QComboBox* popUp) const {
  const QString title = StepByStepPopUp_SelectedTitle(popUp);
  const Dictionary* named = title.isNull() ? nullptr
                                           : StepByStepUtilities::findSourceBaseByNameFromParamDict(
                                                 _Key(title).get(), inParamDict());
  return named ? named : FrontValue_Dictionary(inParamDict(), kSBSKey_SourceBase);
}

// Must run before a page collects its views, since networkAndDeviceNameView() is put in the list
// right afterwards. The default name depends on the target's product ID and device kind, not on
// the source, so a new choice in the pop-up doesn't need to rebuild this view.
void StepByStepBasePickerPage::makeNameView() {
  m_networkAndDeviceNameView = NetworkAndDeviceNameNSViewController::initWithDeviceNameOnly();
  m_networkAndDeviceNameView->setBaseStationNamePlaceholder(_DefaultDeviceName(targetBase()));
  observeValidity(m_networkAndDeviceNameView.get());
}

// Shared by the outResultsDict() of steps 6, 8 and 15. Without a base the source key is not
// written here, rather than being set to null.
void StepByStepBasePickerPage::answerBaseAndName(const QComboBox* popUp) {
  if (const Dictionary* base = selectedBase(popUp))
    answer()->set(kSBSKey_SourceBase, StepByStepParam_Retain(base));
  // The view is missing until makeNameView() has run, so answers collected before that carry no
  // name. The name is read back through the same property that received the default.
  if (m_networkAndDeviceNameView) {
    StepByStepAnswer_SetText(answer(), kSBSKey_BaseName,
                             m_networkAndDeviceNameView->baseStationNamePlaceholder());
  }
}

// Step 6.

StepByStepNSViewController_ExtendWired_Config::StepByStepNSViewController_ExtendWired_Config(
    const char* nibName)
    : StepByStepBasePickerPage("StepByStepNSViewController_ExtendWired_Config", nibName) {}

// The pop-up comes from the nib by its outlet name, so the string here and the name in the nib
// have to change together.
QComboBox* StepByStepNSViewController_ExtendWired_Config::baseSelectionPopup() const {
  return outlet<QComboBox>("baseSelectionPopup");
}

// The source is picked first because the status line, the picture and the list of views all depend
// on it. The base class's awakeFromNib() comes last, after the views were handed over, as in the
// other pages here.
void StepByStepNSViewController_ExtendWired_Config::awakeFromNib() {
  setRightButton("kSetupNetwork", true);
  // One candidate leaves nothing to choose, so the pop-up needs at least two. Passing false means
  // that a source network without a matching base is not replaced by an arbitrary first record.
  const bool selection = pickSource(baseSelectionPopup(), 2, false);
  // The signal is connected only for a pop-up that was filled. QComboBox emits activated for a
  // choice by the user, not for changes made by code, so the initial source has to be shown by the
  // explicit showSource() below.
  if (selection)
    connect(baseSelectionPopup(), &QComboBox::activated, this,
            [this] { handleBasePopupChanged(); });
  showSource();
  makeNameView();
  // The order of this list is the order in which the views are shown: the picture, then the
  // optional pop-up, then the name.
  QList<QWidget*> views{sharedTopoView()};
  if (selection) views << outlet<QWidget>("selectionView");
  views << networkAndDeviceNameView();
  displayViews(views);
  StepByStepNSViewController::awakeFromNib();
}

// Runs once while the page is built and again after each choice, so that the status line and the
// picture describe the same source. This step names the network of the source, while step 8 names
// the base itself.
void StepByStepNSViewController_ExtendWired_Config::showSource() {
  setStatus(productTextWithName("StepByStepStatus_ExtendWired%@",
                                StepByStepText_FromValue(BSUtilities_GetNetworkName(source()))));
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(targetBase(), source(), QString(),
                                                       QStringLiteral("Ethernet"));
}

// Unlike selectedBase(), this does not fall back to the source base of the parameters: a title
// without a match sets the source to null, and showSource() then runs with that.
void StepByStepNSViewController_ExtendWired_Config::handleBasePopupChanged() {
  const QString title = StepByStepPopUp_SelectedTitle(baseSelectionPopup());
  setSource(
      StepByStepUtilities::findSourceBaseByNameFromParamDict(_Key(title).get(), inParamDict()));
  showSource();
}

// Adds the page's own keys before the base class hands out the dictionary. The other pages here
// keep the same order, and a new key belongs before that last call too.
Dictionary* StepByStepNSViewController_ExtendWired_Config::outResultsDict() {
  answerBaseAndName(baseSelectionPopup());
  return StepByStepNSViewController::outResultsDict();
}

// Step 8.

StepByStepNSViewController_ExtendWireless_Config::StepByStepNSViewController_ExtendWireless_Config(
    const char* nibName)
    : StepByStepBasePickerPage("StepByStepNSViewController_ExtendWireless_Config", nibName) {}

// Built like step 6, but with other outlets and with a fallback to the first candidate.
void StepByStepNSViewController_ExtendWireless_Config::awakeFromNib() {
  setRightButton("kSetupNetwork", true);
  QComboBox* popUp = outlet<QComboBox>("basePopUpButton");
  // With two or more records, a source network that matches none of them selects the first record.
  // For records A and B and an SSID that neither has, A becomes the source and is preselected; in
  // step 6 the source would stay null.
  const bool shown = pickSource(popUp, 2, true);
  if (shown) connect(popUp, &QComboBox::activated, this, [this] { handleBasePopUpButton(); });
  showSource();
  makeNameView();
  QList<QWidget*> views{sharedTopoView()};
  if (shown) views << outlet<QWidget>("basePopUpContainer");
  views << networkAndDeviceNameView();
  displayViews(views);
  StepByStepNSViewController::awakeFromNib();
}

// Fills the status line with the base's own name and draws the link as "WiFi", where step 6 uses
// the network name and "Ethernet".
void StepByStepNSViewController_ExtendWireless_Config::showSource() {
  setStatus(productTextWithName("StepByStepStatus_ExtendWireless%@",
                                StepByStepText_FromValue(BSUtilities_GetName(source()))));
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(targetBase(), source(), QString(),
                                                       QStringLiteral("WiFi"));
}

// The pop-up is fetched by outlet again instead of being captured, and its title is looked up
// among the parameters, so this needs no state from awakeFromNib() beyond the connection.
void StepByStepNSViewController_ExtendWireless_Config::handleBasePopUpButton() {
  const QString title = StepByStepPopUp_SelectedTitle(outlet<QComboBox>("basePopUpButton"));
  setSource(
      StepByStepUtilities::findSourceBaseByNameFromParamDict(_Key(title).get(), inParamDict()));
  showSource();
}

// The base is determined from the pop-up at this moment, with the source base of the parameters as
// the fallback when the pop-up was not filled or matches nothing.
Dictionary* StepByStepNSViewController_ExtendWireless_Config::outResultsDict() {
  answerBaseAndName(outlet<QComboBox>("basePopUpButton"));
  return StepByStepNSViewController::outResultsDict();
}

// Step 15.

StepByStepNSViewController_ReplaceBaseStation_Config::
    StepByStepNSViewController_ReplaceBaseStation_Config(const char* nibName)
    : StepByStepBasePickerPage("StepByStepNSViewController_ReplaceBaseStation_Config", nibName) {}

// Adds a third text to the pattern of steps 6 and 8: the view that tells what becomes of the
// replaced base. It is always in the list, also when its text is empty.
void StepByStepNSViewController_ReplaceBaseStation_Config::awakeFromNib() {
  setRightButton("kSetupNetwork", true);
  QComboBox* popUp = outlet<QComboBox>("basePopUpButton");
  // A single candidate is enough for the pop-up here, so the user sees which base is to be
  // replaced even when there is no alternative.
  const bool shown = pickSource(popUp, 1, true);
  if (shown) connect(popUp, &QComboBox::activated, this, [this] { handleBasePopUpButton(); });
  makeNameView();
  showSource();
  QList<QWidget*> views{sharedTopoView()};
  if (shown) views << outlet<QWidget>("basePopUpContainer");
  views << networkAndDeviceNameView() << outlet<QWidget>("replaceStatusView");
  displayViews(views);
  StepByStepNSViewController::awakeFromNib();
}

// Three things follow the source together: the status line, the text about the replaced base and
// the picture. Any other code that changes the source has to come through here, or the page would
// describe two different bases.
void StepByStepNSViewController_ReplaceBaseStation_Config::showSource() {
  setStatus(productTextWithName("StepByStepStatus_ReplaceBaseStation%@",
                                StepByStepParam_Text(source(), "name")));
  updateReplaceStatusWithReplacee(targetBase(), source());
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(targetBase(), source(), QString(),
                                                       QStringLiteral("ReplaceArrow"));
}

// Picks a localized format by the selector choice of the parameters and fills it with names that
// differ from choice to choice. The choice is fixed for the page, so a new selection in the pop-up
// changes the names and, for a restore, perhaps the format.
void StepByStepNSViewController_ReplaceBaseStation_Config::updateReplaceStatusWithReplacee(
    const Dictionary* target, const Dictionary* replacee) {
  QLabel* replaceStatus = outlet<QLabel>("replaceStatusText");
  if (!replaceStatus) return;
  // A missing choice counts as 0 and still goes through the option lookup and the switch.
  const auto choice = StepByStepParam_Integer(inParamDict(), kSBSKey_SelectorChoice).value_or(0);
  // The lookup key is the fixed prefix followed by the option name for the choice, so each option
  // that can be shown needs its own entry in the string table.
  const std::string key = std::string("ReplaceBaseRecommendOption.") +
                          StepByStepUtilities::selectorChoiceToReplaceOption(int32_t(choice));
  const QString format = text(key.c_str());
  const QString targetName =
      StepByStepText_FromValue(StepByStepUtilities::nameForNetworkOrDevice(target).get());
  const QString replaceeName =
      StepByStepText_FromValue(StepByStepUtilities::nameForNetworkOrDevice(replacee).get());
  switch (choice) {
    // This text takes the target's name and the localized product name of the replaced base, not
    // the name its owner gave it.
    case kSBSSelectorChoice_ReplacedBaseExtends: {
      Ref<wb::String> product =
          ProductName_CopyLocalized(BSUtilities_GetProductIDFromBaseStation(replacee),
                                    BSUtilities_GetDeviceKindFromBaseStation(replacee), true);
      replaceStatus->setText(
          StepByStepText_Fill(format, {targetName, StepByStepText_FromValue(product.get())}));
      break;
    }
    // Here the second argument is the "raNm" text of the replaced base, so the format has to be
    // worded for that and not for a device name.
    case kSBSSelectorChoice_ReplacedBaseJoins:
      replaceStatus->setText(
          StepByStepText_Fill(format, {targetName, StepByStepParam_Text(replacee, "raNm")}));
      break;
    case kSBSSelectorChoice_ReplacedBaseRestored:
      // An older firmware gets a separate string in place of the option's format. Without a
      // replaced base the firmware can't be asked, so the test for null comes first and that case
      // uses the general format.
      if (replacee && !BSUtilities_IsFirmware731OrLater(replacee)) {
        Ref<wb::String> named =
            LocString_FromTable("RestoreDefaultsReplacedNamed", kStringTable_WaveboxSettings);
        replaceStatus->setText(
            StepByStepText_Fill(StepByStepText_FromValue(named.get()), {replaceeName}));
      } else {
        replaceStatus->setText(StepByStepText_Fill(format, {replaceeName}));
      }
      break;
    // The text must be cleared rather than left alone, as the label may still hold what it was
    // given before.
    case kSBSSelectorChoice_ReplacedBaseUnconfigurable:
      replaceStatus->clear();
      break;
    // Any other choice leaves the label as it is.
    default:
      break;
  }
}

// After a choice, showSource() also renews the text about the replaced base, which depends on that
// base's name, product and firmware.
void StepByStepNSViewController_ReplaceBaseStation_Config::handleBasePopUpButton() {
  const QString title = StepByStepPopUp_SelectedTitle(outlet<QComboBox>("basePopUpButton"));
  setSource(
      StepByStepUtilities::findSourceBaseByNameFromParamDict(_Key(title).get(), inParamDict()));
  showSource();
}

// Besides base and name, the answer repeats the selector choice from the parameters unchanged,
// since this page shows the choice but does not edit it.
Dictionary* StepByStepNSViewController_ReplaceBaseStation_Config::outResultsDict() {
  answerBaseAndName(outlet<QComboBox>("basePopUpButton"));
  if (const wb::Value* choice =
          inParamDict() ? inParamDict()->get(kSBSKey_SelectorChoice) : nullptr) {
    answer()->set(kSBSKey_SelectorChoice, StepByStepParam_Retain(choice));
  }
  return StepByStepNSViewController::outResultsDict();
}

// Step 9.

StepByStepNSViewController_Join_Config::StepByStepNSViewController_Join_Config(const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_Join_Config", nibName) {}

StepByStepNSViewController_Join_Config::~StepByStepNSViewController_Join_Config() = default;

// Serves three layouts by device kind. Kind 3 gets speaker name and password fields, kind 4 an
// accessory name without a password field, and every other kind is treated as a base station with
// the topology picture, a device password and a name.
void StepByStepNSViewController_Join_Config::awakeFromNib() {
  const Dictionary* params = inParamDict();
  setRightButton("kSetupNetwork", false);
  const Dictionary* target = targetBase();
  // The target network is read only when there is no target base, so at most one of the two is
  // set. The device kind comes from whichever one describes the new device.
  const Dictionary* targetNetwork =
      target ? nullptr : FrontValue_Dictionary(params, kSBSKey_TargetNetwork);
  m_deviceKind = target ? BSUtilities_GetDeviceKindFromBaseStation(target)
                        : WiFiUtils::scanInfoDeviceKind(targetNetwork);
  const bool accessory = m_deviceKind == 3 || m_deviceKind == 4;

  // This may be null when no network was recommended. The pop-up code below then fills it in.
  m_sourceNetwork = FrontValue_Dictionary(params, kSBSKey_SourceNetwork);
  const wb::Array* networks = StepByStepParam_Array(params, kSBSKey_NetworkScanRecordList);
  QComboBox* popUp = outlet<QComboBox>("wiFiPopUpButton");
  // As with the bases, a pop-up needs at least two entries. With one scanned network it stays
  // hidden, and the source network is whatever the parameters gave.
  const bool popUpShown = networks && networks->count() >= 2 && popUp;
  if (popUpShown) {
    StepByStepPopUp_Fill(popUp, _Names(networks, "SSID_STR"),
                         StepByStepParam_Text(m_sourceNetwork, "SSID_STR"));
    // Without a recommended network, the one that the pop-up shows after filling is taken over.
    // Otherwise the user would see a selected name that neither the status line nor the answer
    // knows about.
    if (!m_sourceNetwork) {
      m_sourceNetwork = StepByStepUtilities::findSourceNetworkByNameFromParamDict(
          _Key(StepByStepPopUp_SelectedTitle(popUp)).get(), params);
    }
    connect(popUp, &QComboBox::activated, this, [this] { handleWifiPopUpButton(); });
  }
  const QString networkName = StepByStepParam_Text(m_sourceNetwork, "SSID_STR");
  setStatus(productTextWithName("PrimarySetupRecommendation_Join.Specific%@", networkName));

  int32_t layoutOptions = kAssistantLayout_StackFromTop;
  // An accessory takes its default name from the scan record, and the button is enabled at once. A
  // base station takes the default for its product and leaves the button disabled at this point.
  if (accessory) {
    const QString name =
        StepByStepText_FromValue(WiFiUtils::scanInfoFriendlyName(targetNetwork).get());
    if (m_deviceKind == 3) {
      m_passwordView = PasswordInputNSViewController::initSonacastPasswordView();
      m_networkAndDeviceNameView =
          NetworkAndDeviceNameNSViewController::initWithNetworkAndSpeakerName();
      m_networkAndDeviceNameView->setSonacastSpeakerNamePlaceholder(name);
    } else {
      m_networkAndDeviceNameView =
          NetworkAndDeviceNameNSViewController::initWithNetworkAndAccessoryName();
      m_networkAndDeviceNameView->setAccessoryNamePlaceholder(name);
    }
    setRightButton("kSetupNetwork", true);
    layoutOptions = kAssistantLayout_StackFromTop | kAssistantLayout_SmallMinimum;
  } else {
    // The picture is drawn only in this branch, matching the list of views below, which leaves the
    // shared topology view out for accessories.
    syncTopoUIForTargetAndSourceAndNetworkConnectionType(target ? target : targetNetwork, nullptr,
                                                         networkName, QString());
    m_passwordView = PasswordInputNSViewController::initWithDevicePasswordOnly();
    m_networkAndDeviceNameView = NetworkAndDeviceNameNSViewController::initWithDeviceNameOnly();
    m_networkAndDeviceNameView->setBaseStationNamePlaceholder(_DefaultDeviceName(target));
  }
  observeValidity(m_networkAndDeviceNameView.get());
  observeValidity(m_passwordView.get());

  QList<QWidget*> views;
  if (!accessory) views << sharedTopoView();
  if (popUpShown) views << outlet<QWidget>("wiFiPopUpContainer");
  views << m_networkAndDeviceNameView.get();
  // Kind 4 has no password view, so the list must not receive a null widget.
  if (m_passwordView) views << m_passwordView.get();
  displayViewsWithLayoutOptions(views, layoutOptions);
  StepByStepNSViewController::awakeFromNib();
}

// A title that matches no network clears m_sourceNetwork, so outResultsDict() writes no network,
// while the status line keeps its previous text.
void StepByStepNSViewController_Join_Config::handleWifiPopUpButton() {
  const Dictionary* network = StepByStepUtilities::findSourceNetworkByNameFromParamDict(
      _Key(StepByStepPopUp_SelectedTitle(outlet<QComboBox>("wiFiPopUpButton"))).get(),
      inParamDict());
  m_sourceNetwork = network;
  if (network) {
    setStatus(productTextWithName("PrimarySetupRecommendation_Join.Specific%@",
                                  StepByStepParam_Text(network, "SSID_STR")));
  }
}

// Which fields are read depends on m_deviceKind as set in awakeFromNib(), so this must follow the
// same split into kinds 3, 4 and the rest.
Dictionary* StepByStepNSViewController_Join_Config::outResultsDict() {
  if (m_sourceNetwork)
    answer()->set(kSBSKey_SourceNetwork, StepByStepParam_Retain(m_sourceNetwork));
  if (m_networkAndDeviceNameView) {
    const NetworkAndDeviceNameNSViewController* names = m_networkAndDeviceNameView.get();
    // Each kind reads the property that awakeFromNib() filled for it. A new kind needs a matching
    // pair in both places.
    StepByStepAnswer_SetText(answer(), kSBSKey_BaseName,
                             m_deviceKind == 3   ? names->sonacastSpeakerNamePlaceholder()
                             : m_deviceKind == 4 ? names->accessoryNamePlaceholder()
                                                 : names->baseStationNamePlaceholder());
  }
  // The device password is written even when it is empty, in contrast to the password for kind 3
  // below and to step 12, which both leave an empty one out.
  if (m_passwordView && m_deviceKind != 3)
    StepByStepAnswer_SetText(answer(), kSBSKey_BasePassword, m_passwordView->devicePassword());
  if (m_passwordView && m_deviceKind == 3 && !m_passwordView->sonacastPassword().isEmpty()) {
    StepByStepAnswer_SetText(answer(), kSBSKey_SonacastPassword,
                             m_passwordView->sonacastPassword());
  }
  return StepByStepNSViewController::outResultsDict();
}

// Step 12.

StepByStepNSViewController_ReplaceConfiguration_Config::
    StepByStepNSViewController_ReplaceConfiguration_Config(const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_ReplaceConfiguration_Config",
                                 nibName) {}

StepByStepNSViewController_ReplaceConfiguration_Config::
    ~StepByStepNSViewController_ReplaceConfiguration_Config() = default;

// Here a single stored configuration is enough for the pop-up. Without a list or a pop-up the page
// shows just the picture and the password field.
void StepByStepNSViewController_ReplaceConfiguration_Config::awakeFromNib() {
  setRightButton("kSetupNetwork", false);
  const wb::Array* configurations =
      StepByStepParam_Array(inParamDict(), kSBSKey_PreviousConfigurationList);
  QComboBox* popUp = outlet<QComboBox>("configPopUpButton");
  QList<QWidget*> views{sharedTopoView()};
  if (configurations && popUp) {
    StepByStepPopUp_Fill(popUp, _Names(configurations, "device"), QString());
    connect(popUp, &QComboBox::activated, this, [this] { handleConfigPopUpButton(); });
    // The first entry is shown explicitly, because filling the pop-up by code does not emit
    // activated and the handler would not run until the user chose something.
    const QString first = popUp->count() ? popUp->itemText(0) : QString();
    showConfiguration(
        StepByStepUtilities::findSourceConfigByNameFromParamDict(_Key(first).get(), inParamDict()));
    views << outlet<QWidget>("configPopUpContainer");
  }
  m_passwordView = PasswordInputNSViewController::initWithDevicePasswordOnly();
  observeValidity(m_passwordView.get());
  views << m_passwordView.get();
  displayViews(views);
  StepByStepNSViewController::awakeFromNib();
}

// An unknown entry changes nothing, so the status line and the picture keep describing the last
// one that was found. The stored configuration stands in as the source of the picture, with its
// "raNm" text passed along.
void StepByStepNSViewController_ReplaceConfiguration_Config::showConfiguration(
    const Dictionary* entry) {
  if (!entry) return;
  setStatus(productTextWithName("StepByStepStatus_ReplaceConfiguration%@",
                                StepByStepParam_Text(entry, "device")));
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(
      targetBase(), entry, StepByStepParam_Text(entry, "raNm"), QStringLiteral("ReplaceArrow"));
}

void StepByStepNSViewController_ReplaceConfiguration_Config::handleConfigPopUpButton() {
  const QString title = StepByStepPopUp_SelectedTitle(outlet<QComboBox>("configPopUpButton"));
  showConfiguration(
      StepByStepUtilities::findSourceConfigByNameFromParamDict(_Key(title).get(), inParamDict()));
}

// The entry is looked up from the pop-up's present title, since the page keeps no field for it.
// With no title or no match, the source configuration of the parameters is used, and if that is
// missing too, no configuration is written.
Dictionary* StepByStepNSViewController_ReplaceConfiguration_Config::outResultsDict() {
  const QString title = StepByStepPopUp_SelectedTitle(outlet<QComboBox>("configPopUpButton"));
  const Dictionary* entry = title.isNull()
                                ? nullptr
                                : StepByStepUtilities::findSourceConfigByNameFromParamDict(
                                      _Key(title).get(), inParamDict());
  if (!entry) entry = FrontValue_Dictionary(inParamDict(), kSBSKey_SourceConfiguration);
  if (entry) answer()->set(kSBSKey_SourceConfiguration, StepByStepParam_Retain(entry));
  // An empty field writes no password at all, so the receiver can tell "none entered" from an
  // entered one.
  if (m_passwordView && !m_passwordView->devicePassword().isEmpty()) {
    StepByStepAnswer_SetText(answer(), kSBSKey_BasePassword, m_passwordView->devicePassword());
  }
  return StepByStepNSViewController::outResultsDict();
}
