// Click-throughs of the step-by-step pages in the assistant window: the
// manual path to extend a network wirelessly, with Back on each page.
#include "testing/assistant_demo/assistant_click_through.h"

#include "core/keychain/keychain_wrapper.h"
#include "engines/stepbystep/sbs_keys.h"
#include "engines/stepbystep/sbs_steps.h"
#include "setup/assistant/assistant_view_controller.h"
#include "setup/assistant/assistant_view_controller_internal.h"
#include "setup/assistant/step_by_step_choice_pages.h"
#include "setup/assistant/step_by_step_config_pages.h"
#include "setup/controllers/front_values.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

using wb::testing::NetworkWorld;

namespace {

// Walks the assistant window along its manual path by clicking the navigation buttons and waiting
// for the expected page or state after each move. A click-through sets up the simulated network
// and the new base station, opens the window, and leaves the recommendation through the left
// button. It returns an empty string on success, otherwise a message for the step that failed. A
// wait has to succeed before the next click or page cast, since those act on whatever page is
// current.
constexpr char kOfficeAdmin[] = "office-admin-4k9d";

// False while the view has no UI controller, so a wait can poll it from the start.
bool _InState(AssistantNSViewController* view, int32_t state) {
  return view->assistantUIController() && view->assistantUIController()->state() == state;
}

bool _ShowsStep(AssistantNSViewController* view, int32_t step) {
  return view->currentStepPage() && view->currentStepPage()->step() == step;
}

// The picture is taken first, so it shows the window as it was when the step failed; the state and
// log tail are then added to the text.
std::string _Failed(AssistantClickThrough& run, const std::string& what) {
  run.shot(QStringLiteral("failed"));
  return what + " (" + run.state() + ")\n" + run.logTail();
}

// The pop-up of the page shown, by its object name.
QComboBox* _PopUp(AssistantNSViewController* view, const char* name) {
  // findChild() searches nested children as well and gives null when no combo box has that name,
  // so callers test the result before reading it.
  return view->findChild<QComboBox*>(QString::fromLatin1(name));
}

}  // namespace

std::string ClickThrough_ExtendWirelesslyStepByStep(AssistantClickThrough& run) {
  // "Office" makes the open network "Home", which the host is on.
  wb::testing::StationConfig office;
  // The two names are told apart later: the pop-up must show the network, "Home", while the extend
  // page's result must name the station, "Office".
  office.name = "Office";
  office.networkName = "Home";
  office.radioMAC = "02:81:00:00:00:01";
  office.wanMAC = "02:81:00:00:00:00";
  office.hostAddress = "10.41.0.5";
  office.adminPassword = kOfficeAdmin;
  run.world().addStation(office);
  if (run.world().joinHost("Home", "") != 0) return "the host joins no network";
  // The item is filed under the radio MAC, ending in 01, not the WAN MAC, ending in 00, and holds
  // the same password the station was given.
  std::unique_ptr<KeychainWrapper> item =
      KeychainWrapper::keychainWrapperWithMACAddress(office.radioMAC.c_str());
  if (!item ||
      item->addGenericPasswordWithLabelAndDescription(kOfficeAdmin, "Office", "base station") != 0)
    return "no keychain item";
  NetworkWorld::Station& station = run.addNewBase(0, false);
  if (!run.open(station)) return "no window";
  AssistantNSViewController* view = run.view();
  if (!run.waitForButton(view->leftNavButton(), "kOtherOptions"))
    return _Failed(run, "no recommendation");
  run.shot("recommendation");

  // Other Options: step 1, where the user picks Extend.
  run.click(view->leftNavButton());
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_CreateExtendOrReplace); }))
    return _Failed(run, "no first page of the manual path");
  // The cast is unchecked; the wait above has established which page is current.
  auto* step1 =
      static_cast<StepByStepNSViewController_CreateExtendOrReplace*>(view->currentStepPage());
  step1->view()->findChild<QRadioButton*>(QStringLiteral("cerExtendCell"))->click();
  run.shot("extend-chosen");
  run.click(view->rightNavButton());

  // The network to extend: the host's own is preselected.
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_ExtendNetworkChoice); }))
    return _Failed(run, "no network choice");
  QComboBox* networks = _PopUp(view, "basePopUpButton");
  if (!networks || networks->currentText() != QStringLiteral("Home"))
    return _Failed(run, "Home is not preselected");
  run.shot("network-choice");
  // Back shows step 1 again with Extend still chosen.
  run.click(view->middleNavButton());
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_CreateExtendOrReplace); }))
    return _Failed(run, "Back does not return to step 1");
  // The page is fetched again, as Back may have built a new object and left the earlier pointer
  // stale.
  step1 = static_cast<StepByStepNSViewController_CreateExtendOrReplace*>(view->currentStepPage());
  if (!step1->view()->findChild<QRadioButton*>(QStringLiteral("cerExtendCell"))->isChecked())
    return _Failed(run, "step 1 forgot the choice");
  run.shot("back-at-step-1");
  // Nothing is picked this time, so reaching the network choice again also shows that the restored
  // Extend choice still steers the path.
  run.click(view->rightNavButton());
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_ExtendNetworkChoice); }))
    return _Failed(run, "no network choice the second time");
  run.click(view->rightNavButton());

  // The extend page: the base station of "Home".
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_ExtendWireless_Config); }))
    return _Failed(run, "no extend page");
  run.shot("extend-wirelessly");
  run.click(view->middleNavButton());
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_ExtendNetworkChoice); }))
    return _Failed(run, "Back does not return to the network choice");
  networks = _PopUp(view, "basePopUpButton");
  if (!networks || networks->currentText() != QStringLiteral("Home"))
    return _Failed(run, "the network choice forgot Home");
  run.click(view->rightNavButton());
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_ExtendWireless_Config); }))
    return _Failed(run, "no extend page the second time");
  // Reads what the page hands on rather than what it displays, and does so before Set Up is
  // clicked, while the extend page is still current.
  const wb::Dictionary* chosen =
      FrontValue_Dictionary(view->currentStepPage()->outResultsDict(), kSBSKey_SourceBase);
  if (FrontValue_Text(chosen, "name") != "Office")
    return _Failed(run, "the extend page does not offer Office");

  // Set Up: the manual path's result becomes the setup.
  if (!run.click(view->rightNavButton())) return _Failed(run, "Set Up is disabled");
  // Three states end the wait because a quick write could be over between two polls, and waiting
  // for Writing alone might miss it. Failed is among them so that a failure ends the wait at once
  // and gets its own message below.
  if (!run.runUntil([&] {
        return _InState(view, kAssistantUIState_Writing) ||
               _InState(view, kAssistantUIState_Succeeded) ||
               _InState(view, kAssistantUIState_Failed);
      }))
    return _Failed(run, "the setup never got to the write");
  run.shot("setting-up");
  // Writing is enough to pass: the run does not wait for Succeeded.
  if (_InState(view, kAssistantUIState_Failed)) return _Failed(run, "the setup failed");
  return "";
}

std::string ClickThrough_BackFromTheSetupResumesTheManualPath(AssistantClickThrough& run) {
  run.world().addNetwork("Home", "02:31:00:00:00:01", "", "10.31.0.5");
  if (run.world().joinHost("Home", "") != 0) return "the host joins no network";
  NetworkWorld::Station& station = run.addNewBase(0);
  run.scenario(station).setProblems({"waNL"});  // no link on its WAN port
  if (!run.open(station)) return "no window";
  AssistantNSViewController* view = run.view();
  if (!run.waitForButton(view->leftNavButton(), "kOtherOptions"))
    return _Failed(run, "no recommendation");
  run.click(view->leftNavButton());
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_CreateExtendOrReplace); }))
    return _Failed(run, "no first page of the manual path");
  // No radio button is clicked here, so this relies on step 1 starting with the choice that leads
  // to the create page.
  run.click(view->rightNavButton());
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_Create_Config); }))
    return _Failed(run, "no create page");
  auto* create = static_cast<StepByStepNSViewController_Create*>(view->currentStepPage());
  create->passwordView()->setPassword(PasswordInputModel::Pair::Wifi,
                                      QStringLiteral("attic-pass-61"));
  create->passwordView()->setConfirmation(PasswordInputModel::Pair::Wifi,
                                          QStringLiteral("attic-pass-61"));
  if (!run.click(view->rightNavButton())) return _Failed(run, "Set Up is disabled");
  // The setup asks for the WAN cable; the user goes Back instead.
  if (!run.runUntil(
          [&] { return view->currentUIConfigStep() == kAssistantConfigStep_PlugInEthernet; }))
    return _Failed(run, "no question for the cable");
  run.shot("plug-in-ethernet");
  run.click(view->middleNavButton());
  // The setup ends with Back and the manual path goes on where it was: the create page again.
  if (!run.runUntil([&] {
        // Both tests are needed: the step alone does not tell that the assistant has left the
        // setup states, and the state alone does not tell which page came back.
        return _InState(view, kAssistantUIState_StepByStep) &&
               _ShowsStep(view, eSBSStep_Create_Config);
      }))
    return _Failed(run, "the manual path does not resume");
  run.shot("create-again");
  return "";
}
