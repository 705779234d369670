/*
 * Lays out the wizard pages that ask what a new device should do and which network it concerns, or
 * that wait for a cable. On loading, a page reads its input parameters, preselects the control
 * that fits an earlier answer, has its views shown and calls the base class last. When the answer
 * is wanted, the pages with controls read them afresh, write the result into the answer dictionary
 * and let the base class supply the return value. Choices travel as numbers, which helpers turn
 * into button tags and back, so form tags, choice constants and tables must stay in step.
 */
#include "setup/assistant/step_by_step_choice_pages.h"

#include "core/platform/config_change_logs.h"
#include "device/discovery/bs_utilities.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/assistant/step_by_step_page_controls.h"
#include "setup/controllers/front_values.h"
#include "setup/controllers/step_by_step_utilities.h"

#include <QButtonGroup>
#include <QCollator>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>

#include <algorithm>
#include <vector>

using wb::Dictionary;

namespace {

constexpr char kNetworkName[] = "SSID_STR";

// Callers may hold no record at all and pass null. Step 11 takes a null string from here to mean
// that no name is known.
QString _NetworkName(const Dictionary* record) {
  return StepByStepParam_Text(record, kNetworkName);
}

// Gives null for a missing list, an empty slot or an entry that is not a dictionary, so callers
// need a single null check.
const Dictionary* _RecordAt(const wb::Array* list, size_t index) {
  const wb::Value* value = list ? list->at(index) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

// Step 1's rows and their cells' tags.
constexpr int32_t kStep1Choices[] = {kSBSSelectorChoice_Create, kSBSSelectorChoice_Extend,
                                     kSBSSelectorChoice_Replace, kSBSSelectorChoice_Restore};

// Only exact matches count: 300 gives row 2, while a finer choice such as 210 is not in the table
// and gives row 0, Create. The parameter is 64 bits wide so that a large stored number is compared
// whole instead of being cut down to a match.
int _Step1RowForChoice(int64_t choice) {
  const auto row = std::find(std::begin(kStep1Choices), std::end(kStep1Choices), choice);
  return row == std::end(kStep1Choices) ? 0 : int(row - std::begin(kStep1Choices));
}

// The default branch serves Create as well as any number without a footer of its own.
const char* _FooterKey(int32_t choice) {
  switch (choice) {
    case kSBSSelectorChoice_Extend:
      return "AddToFooter%@";
    case kSBSSelectorChoice_Replace:
      return "ReplaceFooter%@";
    case kSBSSelectorChoice_Restore:
      return "RestoreFooter%@";
    default:
      return "CreateFooter%@";
  }
}

// Step 10's cell tags.
enum : int {
  // These values are button ids in the form and also enter the answer's arithmetic in
  // outResultsDict, so renumbering them changes the choice that is reported.
  kReplaceTag_Network = 0,
  kReplaceTag_PreviousConfiguration = 1,
  kReplaceTag_OtherRouter = 2
};

}  // namespace

// Step 1.

StepByStepNSViewController_CreateExtendOrReplace::StepByStepNSViewController_CreateExtendOrReplace(
    const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_CreateExtendOrReplace", nibName) {}

// The form holds two variants of this page, with and without a restore cell. The variant is
// settled first, because the matrix, footer and view used by the rest of the class all come from
// it.
void StepByStepNSViewController_CreateExtendOrReplace::awakeFromNib() {
  setRightButton("kNext", true);
  setStatus(productText("StepByStepStatus_CreateExtendReplace%@"));
  const StepByStepRestoreTexts restore =
      StepByStepUtilities::formatRecommendationFromParamDictForStep(nullptr, inParamDict(), 1);
  // The presence of restore text alone decides the variant; a stored restore choice does not bring
  // up the restore cell.
  const bool withRestore = restore.restoreString != nullptr;
  // Must come before displayViews, which is handed view().
  setView(outlet<QWidget>(withRestore ? "cerrView" : "cerView"));
  m_matrix = outlet<QButtonGroup>(withRestore ? "cerrChoicesMatrix" : "cerChoicesMatrix");
  m_footerText = outlet<QLabel>(withRestore ? "cerrFooterText" : "cerFooterText");
  // Selection below goes by tag, so the tags have to be in place first.
  StepByStepMatrix_AdoptTags(m_matrix);
  connect(m_matrix, &QButtonGroup::idClicked, this, [this] { handleMatrixSelected(); });

  int row = 0;
  // An earlier answer outranks the recommendation: a stored 300 selects Replace even if joining a
  // network is recommended. A stored number missing from kStep1Choices also ends the search, with
  // row 0.
  if (const auto choice = StepByStepParam_Integer(inParamDict(), kSBSKey_SelectorChoice)) {
    row = _Step1RowForChoice(*choice);
  } else if (const wb::String* recommendation =
                 FrontValue_String(inParamDict(), kSBSKey_AutoGuessRecommendation)) {
    // The recommendation reaches a row in three hops: text to matrix tag, tag to choice, choice to
    // row. An offer to join a network becomes choice 200 and so row 1.
    row = _Step1RowForChoice(StepByStepUtilities::matrixTagToSelectorChoice(
        StepByStepUtilities::autoGuessRecommendationToMatrixTag(recommendation)));
  }
  // A row the matrix lacks (restore without its choice) leaves the first row.
  const int tag = int(StepByStepUtilities::selectorChoiceToMatrixTag(kStep1Choices[row]));
  // For example, a stored 400 gives row 3, but without restore text the matrix has no such cell;
  // Create is selected and the page answers 100.
  if (!StepByStepMatrix_SelectTag(m_matrix, tag)) {
    StepByStepMatrix_SelectTag(
        m_matrix, int(StepByStepUtilities::selectorChoiceToMatrixTag(kSBSSelectorChoice_Create)));
  }
  // QButtonGroup sends idClicked for clicks, not for a button checked by code, so the footer is
  // brought into line with the preselection by hand.
  handleMatrixSelected();
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(targetBase(), nullptr, QString(), QString());
  displayViews({sharedTopoView(), view()});
  StepByStepNSViewController::awakeFromNib();
}

// Reverses the choice-to-tag mapping used for preselection. Footer and answer both go through
// here, so they cannot disagree.
int32_t StepByStepNSViewController_CreateExtendOrReplace::selectedChoice() const {
  return StepByStepUtilities::matrixTagToSelectorChoice(
      uint32_t(StepByStepMatrix_SelectedTag(m_matrix)));
}

void StepByStepNSViewController_CreateExtendOrReplace::handleMatrixSelected() {
  if (m_footerText) m_footerText->setText(productText(_FooterKey(selectedChoice())));
}

// The choice is read from the matrix at the time of the call; clicks store nothing, so there is no
// second copy to keep current.
Dictionary* StepByStepNSViewController_CreateExtendOrReplace::outResultsDict() {
  answer()->set(kSBSKey_SelectorChoice, wb::MakeNumber(selectedChoice()));
  return StepByStepNSViewController::outResultsDict();
}

// Step 4.

StepByStepNSViewController_ExtendWiredOrWireless::StepByStepNSViewController_ExtendWiredOrWireless(
    const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_ExtendWiredOrWireless", nibName) {}

void StepByStepNSViewController_ExtendWiredOrWireless::awakeFromNib() {
  setRightButton("kNext", true);
  setStatus(productText("StepByStepStatus_ExtendWiredOrWireless%@"));
  if (auto* wired = outlet<QRadioButton>("wiredMatrixCell")) {
    wired->setText(productText("StepByStepChoice_ExtendWiredOrWireless_Ethernet%@"));
  }
  if (auto* wireless = outlet<QRadioButton>("wirelessMatrixCell")) {
    wireless->setText(productText("StepByStepChoice_ExtendWiredOrWireless_WiFi%@"));
  }
  QButtonGroup* matrix = outlet<QButtonGroup>("matrix");
  StepByStepMatrix_AdoptTags(matrix);
  // A missing choice compares unequal to any number, so a first visit starts on the Ethernet row.
  const bool wireless = StepByStepParam_Integer(inParamDict(), kSBSKey_SelectorChoice) ==
                        kSBSSelectorChoice_ExtendWirelessly;
  StepByStepMatrix_SelectTag(matrix, wireless ? 1 : 0);
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(targetBase(), nullptr, QString(), QString());
  displayViews({sharedTopoView(), view()});
  StepByStepNSViewController::awakeFromNib();
}

Dictionary* StepByStepNSViewController_ExtendWiredOrWireless::outResultsDict() {
  // Only tag 1 means wireless. Any other result, including no selection, is answered as Ethernet.
  const bool wireless = StepByStepMatrix_SelectedTag(outlet<QButtonGroup>("matrix")) == 1;
  // Tags and choice numbers run in opposite order: tag 0 gives 220 and tag 1 gives 210. They
  // cannot be computed from each other by adding a multiple of the tag to the first choice.
  answer()->set(kSBSKey_SelectorChoice,
                wb::MakeNumber(wireless ? kSBSSelectorChoice_ExtendWirelessly
                                        : kSBSSelectorChoice_ExtendOverEthernet));
  return StepByStepNSViewController::outResultsDict();
}

// Steps 5 and 13.

StepByStepNSViewController_ExtendWired_Connections::
    StepByStepNSViewController_ExtendWired_Connections(const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_ExtendWired_Connections", nibName) {}

// One class serves two steps and tells them apart by the step number in the parameters. Next
// starts disabled because the user has a cable to plug in and nothing to choose, which is also why
// outResultsDict is not overridden.
void StepByStepNSViewController_ExtendWired_Connections::awakeFromNib() {
  setRightButton("kNext", false);
  // A missing step number compares unequal to 13 and takes the step 5 branch.
  const auto step = StepByStepParam_Integer(inParamDict(), kSBSKey_Step);
  if (step == 13) {
    setStatus(productText("BSSetupRecommend_OfferCreate.InProcess%@"));
    // Here the status line reports the setup in progress, so the cable instruction goes to the
    // swap display instead. In step 5 the status line itself carries the instruction.
    if (parentController()) {
      parentController()->displaySwapUIWithUnconfiguredBaseAndBaseToReplaceAndStatusString(
          targetBase(), nullptr, text("StepByStepStatus_ReplaceOtherConnections.PlugInWANCable"));
    }
  } else {
    setStatus(text("StepByStepStatus_ExtendWiredNetworkConnections.PlugInWANCable"));
    if (parentController()) parentController()->displayWaitingForWANUI();
  }
  StepByStepNSViewController::awakeFromNib();
}

// Step 7.

StepByStepNSViewController_ExtendWirelessNetworkChoice::
    StepByStepNSViewController_ExtendWirelessNetworkChoice(const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_ExtendWirelessNetworkChoice",
                                 nibName) {}

// Sorting separates menu position from list position, so each item keeps its index as item data.
// With beta, 50%@ %d off and Alpha at 0, 1 and 2, the menu reads 50%@ %d off, Alpha, beta and
// carries 1, 2, 0.
void StepByStepNSViewController_ExtendWirelessNetworkChoice::buildMenuFromNetworks(
    QComboBox* menu, const wb::Array* networks) {
  if (!menu) return;
  menu->clear();
  std::vector<std::pair<QString, int>> items;
  // A null list ends the loop at once and leaves the menu empty.
  for (size_t index = 0; networks && index < networks->count(); ++index) {
    // Entries that are not dictionaries are skipped but still use up an index, so the stored
    // numbers may have gaps.
    if (const Dictionary* record = _RecordAt(networks, index))
      items.emplace_back(_NetworkName(record), int(index));
  }
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Names differing only in case compare equal; the stable sort keeps those in scan order.
  std::stable_sort(items.begin(), items.end(), [&collator](const auto& a, const auto& b) {
    return collator.compare(a.first, b.first) < 0;
  });
  for (const auto& [title, index] : items) menu->addItem(title, index);
}

void StepByStepNSViewController_ExtendWirelessNetworkChoice::awakeFromNib() {
  setRightButton("kNext", true);
  const wb::Array* networks = StepByStepParam_Array(inParamDict(), kSBSKey_NetworkScanRecordList);
  const Dictionary* shown = FrontValue_Dictionary(inParamDict(), kSBSKey_SourceNetwork);
  // This is the first record in scan order, which need not be the top item of the sorted menu.
  if (!shown) shown = _RecordAt(networks, 0);
  setStatus(productTextWithName("StepByStepStatus_ExtendWireless%@", _NetworkName(shown)));
  // No control on this page sets the selector choice, so the incoming one is passed on unchanged:
  // 211 in, 211 out.
  if (const wb::Value* choice =
          inParamDict() ? inParamDict()->get(kSBSKey_SelectorChoice) : nullptr) {
    answer()->set(kSBSKey_SelectorChoice, StepByStepParam_Retain(choice));
  }
  QComboBox* popUp = outlet<QComboBox>("basePopUpButton");
  buildMenuFromNetworks(popUp, networks);
  // Each item is traced back to its record through the stored index, since its position in the
  // menu says nothing about the list.
  for (int item = 0; popUp && shown && item < popUp->count(); ++item) {
    const Dictionary* record = _RecordAt(networks, size_t(popUp->itemData(item).toInt()));
    // The source network may be the very object in the scan list or an equal copy of it, so both
    // identity and value are tried.
    if (record == shown || wb::ValueEquals(record, shown)) {
      popUp->setCurrentIndex(item);
      break;
    }
  }
  // QComboBox sends activated when the user picks an item, not for setCurrentIndex, so the
  // preselection above does not rewrite the status.
  if (popUp) connect(popUp, &QComboBox::activated, this, [this] { handleBasePopUpButton(); });
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(
      targetBase(), nullptr, popUp ? popUp->currentText() : QString(), QStringLiteral("WiFi"));
  displayViews({sharedTopoView(), outlet<QWidget>("basePopUpContainer")});
  StepByStepNSViewController::awakeFromNib();
}

// The item data is an index into the scan list in the parameters. That list must therefore keep
// its order from the time the menu is built until the answer is read.
const Dictionary* StepByStepNSViewController_ExtendWirelessNetworkChoice::selectedNetwork() const {
  const QComboBox* popUp = outlet<QComboBox>("basePopUpButton");
  // An empty combo box has current index -1, and its item data would otherwise turn into index 0.
  if (!popUp || popUp->currentIndex() < 0) return nullptr;
  return _RecordAt(StepByStepParam_Array(inParamDict(), kSBSKey_NetworkScanRecordList),
                   size_t(popUp->currentData().toInt()));
}

void StepByStepNSViewController_ExtendWirelessNetworkChoice::handleBasePopUpButton() {
  setStatus(
      productTextWithName("StepByStepStatus_ExtendWireless%@", _NetworkName(selectedNetwork())));
}

Dictionary* StepByStepNSViewController_ExtendWirelessNetworkChoice::outResultsDict() {
  // With nothing selected, no source network is written here.
  if (const Dictionary* network = selectedNetwork()) {
    answer()->set(kSBSKey_SourceNetwork, StepByStepParam_Retain(network));
  }
  return StepByStepNSViewController::outResultsDict();
}

// Step 10.

StepByStepNSViewController_ReplaceChoice::StepByStepNSViewController_ReplaceChoice(
    const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_ReplaceChoice", nibName) {}

// Change logs are keyed by MAC address. No logs means no; two or more mean yes without comparing
// addresses; a single log counts only if its address is not one of the target's.
bool StepByStepNSViewController_ReplaceChoice::hasPreviousConfigurationOtherThan(
    const Dictionary* target) {
  wb::Ref<Dictionary> logs = ConfigChangeLogs::configChangeLogFiles();
  if (!logs || logs->empty()) return false;
  if (logs->count() >= 2) return true;
  // The string belongs to the dictionary that logs keeps alive, so it is valid up to the return.
  const wb::String* macAddress = logs->begin()->key ? logs->begin()->key->asString() : nullptr;
  // A key that is not a string cannot be matched to the target and is taken to be another
  // device's.
  return !macAddress || !BSUtilities_RecordHasMACAddress(target, macAddress->str().c_str());
}

void StepByStepNSViewController_ReplaceChoice::awakeFromNib() {
  setRightButton("kNext", true);
  setStatus(productText("StepByStepStatus_ReplaceChoice%@"));
  QButtonGroup* matrix = outlet<QButtonGroup>("matrix");
  StepByStepMatrix_AdoptTags(matrix);
  // Computed once and used twice: to enable the cell and to decide whether a stored choice may
  // select it.
  const bool previousConfiguration = hasPreviousConfigurationOtherThan(targetBase());
  if (QAbstractButton* cell =
          matrix ? matrix->button(kReplaceTag_PreviousConfiguration) : nullptr) {
    cell->setEnabled(previousConfiguration);
  }
  int tag = kReplaceTag_Network;
  // Without a stored choice the first cell is selected. A stored 320 needs an enabled cell; if the
  // only log is the target's own, it falls through to the other router, and so does an unknown
  // number such as 999.
  if (const auto choice = StepByStepParam_Integer(inParamDict(), kSBSKey_SelectorChoice)) {
    if (*choice == kSBSSelectorChoice_ReplaceWiFiBaseStation) {
      tag = kReplaceTag_Network;
    } else if (*choice == kSBSSelectorChoice_ReplaceWithPreviousConfiguration &&
               previousConfiguration) {
      tag = kReplaceTag_PreviousConfiguration;
    } else {
      tag = kReplaceTag_OtherRouter;
    }
  }
  StepByStepMatrix_SelectTag(matrix, tag);
  if (matrix) connect(matrix, &QButtonGroup::idClicked, this, [this] { handleMatrixSelected(); });
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(targetBase(), nullptr, QString(), QString());
  displayViews({sharedTopoView(), view()});
  StepByStepNSViewController::awakeFromNib();
}

Dictionary* StepByStepNSViewController_ReplaceChoice::outResultsDict() {
  const int tag = StepByStepMatrix_SelectedTag(outlet<QButtonGroup>("matrix"));
  // The three choices lie ten apart from 310, so tag 1 gives 310 + 10 * 1 = 320 and tag 2 gives
  // 330. A tag outside that range, as when nothing is selected, gives 0.
  const int32_t choice = tag >= kReplaceTag_Network && tag <= kReplaceTag_OtherRouter
                             ? kSBSSelectorChoice_ReplaceWiFiBaseStation + 10 * tag
                             : 0;
  answer()->set(kSBSKey_SelectorChoice, wb::MakeNumber(choice));
  return StepByStepNSViewController::outResultsDict();
}

// Step 11.

StepByStepNSViewController_ReplaceNetworkChoice::StepByStepNSViewController_ReplaceNetworkChoice(
    const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_ReplaceNetworkChoice", nibName) {}

// Unlike step 7, this page identifies a network by its title: the pop-up holds plain names and
// outResultsDict looks the record up again.
void StepByStepNSViewController_ReplaceNetworkChoice::awakeFromNib() {
  setRightButton("kNext", true);
  setStatus(productText("StepByStepStatus_ReplaceNetworkChoice%@"));
  const wb::Array* networks = StepByStepParam_Array(inParamDict(), kSBSKey_NetworkScanRecordList);
  const QString sourceName =
      _NetworkName(FrontValue_Dictionary(inParamDict(), kSBSKey_SourceNetwork));
  QList<QWidget*> views{sharedTopoView()};
  // With fewer than two networks there is nothing to choose, so the pop-up is neither filled nor
  // shown.
  if (networks && networks->count() >= 2) {
    QStringList titles;
    for (size_t index = 0; index < networks->count(); ++index)
      titles << _NetworkName(_RecordAt(networks, index));
    QComboBox* popUp = outlet<QComboBox>("wiFiPopUpButton");
    StepByStepPopUp_Fill(popUp, titles, sourceName);
    if (popUp) connect(popUp, &QComboBox::activated, this, [this] { handleWifiPopUpButton(); });
    views << outlet<QWidget>("wiFiPopUpContainer");
  }
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(targetBase(), nullptr, sourceName,
                                                       QString());
  displayViews(views);
  StepByStepNSViewController::awakeFromNib();
}

Dictionary* StepByStepNSViewController_ReplaceNetworkChoice::outResultsDict() {
  const wb::Array* networks = StepByStepParam_Array(inParamDict(), kSBSKey_NetworkScanRecordList);
  // Repeats the count test from awakeFromNib, because the pop-up was filled only in that case.
  QString title = networks && networks->count() >= 2
                      ? StepByStepPopUp_SelectedTitle(outlet<QComboBox>("wiFiPopUpButton"))
                      : QString();
  // The name is sought in order: pop-up, stored source network, sole scan record. The tests use
  // isNull, not isEmpty, so a title that is present but empty still ends the search.
  if (title.isNull())
    title = _NetworkName(FrontValue_Dictionary(inParamDict(), kSBSKey_SourceNetwork));
  // A single network is the answer even when none was preselected.
  if (title.isNull() && networks && networks->count() == 1)
    title = _NetworkName(_RecordAt(networks, 0));
  const std::string name = title.toStdString();
  wb::Ref<wb::String> key = wb::MakeString(name);
  // If no record goes by that name, the source network is left unset.
  if (const Dictionary* network =
          StepByStepUtilities::findSourceNetworkByNameFromParamDict(key.get(), inParamDict())) {
    answer()->set(kSBSKey_SourceNetwork, StepByStepParam_Retain(network));
  }
  return StepByStepNSViewController::outResultsDict();
}
