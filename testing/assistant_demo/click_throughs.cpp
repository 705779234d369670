// The four click-throughs of the assistant window.
#include "testing/assistant_demo/assistant_click_through.h"

#include "core/platform/localized_strings.h"
#include "device/mxp/mxp_header.h"
#include "setup/assistant/assistant_view_controller_internal.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/stepbystep/sbs_keys.h"
#include "engines/stepbystep/sbs_steps.h"
#include "setup/assistant/step_by_step_config_pages.h"

#include "app/uikit/custom_controls.h"
#include "core/keychain/keychain_wrapper.h"
#include "core/wifi/wifi_shim.h"
#include "engines/assistant/assistant_test_support.h"
#include "setup/assistant/diags_usage_stats_view_controller.h"
#include "setup/assistant/internet_view_controller.h"
#include "setup/assistant/net_topo_mini_static.h"
#include "setup/assistant/password_window_controller.h"
#include "setup/assistant/pppoe_view_controller.h"
#include "device/mxp/mxp_value_codec.h"
#include "core/text/hex_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>

using wb::testing::NetworkWorld;

namespace {

// The typed names and the PPPoE entries are compared with the device's own values at the end of a
// run, so typing and check must use the same constants.
constexpr char kTypedName[] = "Loft";
constexpr char kTypedNetwork[] = "Loft Network";
constexpr char kTypedPassword[] = "loft-pass-7w2x";
constexpr char kHomePassword[] = "home-wifi-3m8v";
constexpr char kOfficeAdmin[] = "office-admin-6t2p";
constexpr char kPPPoEAccount[] = "loft@isp";
constexpr char kPPPoEPassword[] = "isp-pass-5r8n";
constexpr char kPPPoEService[] = "fiber";

QString _Text(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "SetupRecommendations");
  return text ? QString::fromStdString(text->str()) : QString::fromUtf8(key);
}

// The device's own text value of a code; "<none>" without one.
std::string _DeviceText(const NetworkWorld::Station& station, const char* code) {
  // Read from the simulator's bytes, not through the window or its controllers, so a match shows
  // that the write reached the device. The code must have four characters, as the length is fixed.
  const MXPPropertyCode property = FourCharCode_FromText(code, 4);
  const std::vector<uint8_t> bytes = station.sim->propertyBytes(property);
  wb::ValuePtr value;
  if (bytes.empty() || MXPPropertyValue_CreateCFFromBytes(property, bytes.data(), bytes.size(), true, &value) != 0 ||
      !value->asString())
    return "<none>";
  return value->asString()->str();
}

// False while there is no machine, so a wait may poll it at any moment of the window's life.
bool _InState(AssistantNSViewController* view, int32_t state) {
  return view->assistantUIController() && view->assistantUIController()->state() == state;
}

bool _ShowsStep(AssistantNSViewController* view, int32_t step) {
  return view->currentStepPage() && view->currentStepPage()->step() == step;
}

// Replaces a field's text as the user types it.
void _Type(QLineEdit* field, const char* text) {
  // Selecting all and pressing Backspace removes what the page filled in; without it the keys
  // would add to that text. Real key events also raise the field's textEdited signal, which
  // setText() would not.
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, QString::fromUtf8(text));
}

// What the user types into the create page: names and passwords, into the
// fields the page shows (one password on a recommendation page, else the
// Wi-Fi pair while one password serves both).
bool _TypeIntoTheCreatePage(AssistantNSViewController* view) {
  // The cast gives null for no page as well as for a page of another kind, so both end here before
  // a field is touched.
  auto* page = dynamic_cast<StepByStepNSViewController_Create*>(view->currentStepPage());
  if (!page) return false;
  NetworkAndDeviceNameNSViewController* names = page->networkAndDeviceNameView();
  _Type(names->networkNameField(), kTypedNetwork);
  _Type(names->baseStationNameField(), kTypedName);
  PasswordInputNSViewController* passwords = page->passwordView();
  // Read once, so that the password and its confirmation go into the same view.
  const bool single = passwords->currentView() == passwords->singlePasswordView();
  _Type(single ? passwords->wifiPasswordFieldAlt() : passwords->passwordField(PasswordInputModel::Pair::Wifi),
        kTypedPassword);
  // The confirmation gets the same text as the password. The answer true says only that the typing
  // was done; whether the page accepts it shows in the right-hand button.
  _Type(single ? passwords->wifiPasswordConfirmationFieldAlt()
               : passwords->confirmationField(PasswordInputModel::Pair::Wifi),
        kTypedPassword);
  return true;
}

std::string _Failed(AssistantClickThrough& run, const std::string& what) {
  // The picture is taken before anything else runs the loop. The text carries the reason and the
  // state on its first line and the log after it: the demo prints only up to the first line break,
  // the test the whole.
  run.shot(QStringLiteral("failed"));
  return what + " (" + run.state() + ")\n" + run.logTail();
}

}  // namespace

// Takes the manual path through "other options" instead of accepting the recommendation, and
// answers each prompt in turn: cable, guest network, diagnostics. Failures before the window is
// open return plain text, since there is nothing to picture yet; later ones go through _Failed().
std::string ClickThrough_CreateWithUnpluggedWAN(AssistantClickThrough& run) {
  run.world().addNetwork("Home", "02:31:00:00:00:01", "", "10.31.0.5");
  if (run.world().joinHost("Home", "") != 0) return "the host joins no network";
  NetworkWorld::Station& station = run.addNewBase(0);
  run.scenario(station).setProblems({"waNL"});  // no link on its WAN port
  if (!run.open(station)) return "no window";
  AssistantNSViewController* view = run.view();
  run.shot("checking");
  // Fails only when both signs are missing. The state is looked at after the button's wait has run
  // out, so it does not shorten that wait.
  if (!run.waitForButton(view->leftNavButton(), "kOtherOptions") && !_InState(view, kAssistantUIState_RecommendationShown))
    return _Failed(run, "no recommendation");
  run.shot("recommendation");
  // The picture shows the new device alone.
  if (!view->savedLayout() || view->savedLayout()->topoDeviceLayers().size() != 1)
    return _Failed(run, "no picture of the new device");
  // The click's answer is dropped here: a refused click leaves the page as it is, and the wait
  // that follows then reports it.
  run.click(view->leftNavButton());
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_CreateExtendOrReplace); }))
    return _Failed(run, "no first page of the manual path");
  run.shot("create-extend-or-replace");
  // The recommendation's own choice, create, is the one selected.
  run.click(view->rightNavButton());
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_Create_Config); })) return _Failed(run, "no create page");
  // The button is read straight after the typing with no wait between, so the page has to judge
  // its fields while they are being typed into.
  if (!_TypeIntoTheCreatePage(view) || !view->rightNavButton()->isEnabled())
    return _Failed(run, "the typed names and passwords leave Set Up disabled");
  run.shot("create");
  run.click(view->rightNavButton());
  // The setup finds the WAN port without a link and asks for the cable; 5 s later it is in.
  if (!run.runUntil([&] { return view->currentUIConfigStep() == kAssistantConfigStep_PlugInEthernet; }))
    return _Failed(run, "no question for the cable");
  run.shot("plug-in-ethernet");
  InternetNSViewController* internet = view->internetPage();
  // The configuration step only says what the setup waits for; the page's flow and its hidden flag
  // tell whether the user is asked for it.
  if (!internet || internet->internetFlow() != InternetNSViewController::kFlowPlugInWAN || internet->isHidden())
    return _Failed(run, "the Internet page does not ask for the cable");
  // A new scenario, because times count from the call of scenario(): the 5 s begin at the
  // question, not at the start of the run. The run keeps its scenarios until it ends, so the
  // action may hold a reference to this one.
  wb::testing::SimScenario& cable = run.scenario(station);
  cable.at(std::chrono::seconds(5), [&cable] {
    // Both signs of the missing link change together: the problem "waNL" goes, and the link and
    // lease flags, left out by the 0 given to addNewBase(), are set.
    cable.setProblems({});
    cable.addSystemFlags(kBSSystemFlag_WANLink | kBSSystemFlag_DHCPLease);
  });
  // A step of 0 ends the wait as well, so a setup that goes on without another prompt is caught by
  // the check for the guest page instead of using up the clock.
  if (!run.runUntil([&] { return _InState(view, kAssistantUIState_ConfigPrompt) ||
                                 view->currentUIConfigStep() == 0; }))
    return _Failed(run, "the link never came up");
  run.shot("link-up");
  // The guest page: the user leaves the guest network off.
  if (!_ShowsStep(view, eSBSStep_Guest_Config)) return _Failed(run, "no guest page");
  run.shot("guest-network");
  if (!run.click(view->rightNavButton())) return _Failed(run, "the guest page's button is disabled");
  // The diagnostics page: Next waits for a choice.
  if (!run.runUntil([&] { return view->currentUIConfigStep() == kAssistantConfigStep_Diagnostics; }))
    return _Failed(run, "no diagnostics page");
  run.shot("diagnostics");
  if (view->rightNavButton()->isEnabled()) return _Failed(run, "Next is enabled before a choice");
  DiagsUsageStatsNSViewController* diagnostics = view->diagnosticsPage();
  // Clicked directly, not through run.click(), so no loop runs before the next check: the choice
  // itself must enable Next.
  diagnostics->cellWithTag(DiagsUsageStatsNSViewController::kSendTag)->click();
  if (!view->rightNavButton()->isEnabled()) return _Failed(run, "the choice leaves Next disabled");
  run.shot("diagnostics-chosen");
  run.click(view->rightNavButton());
  // Waiting for either end lets a failed setup be reported at once, with its picture, rather than
  // after 600 seconds of the clock.
  if (!run.runUntil([&] { return _InState(view, kAssistantUIState_Succeeded) || _InState(view, kAssistantUIState_Failed); }))
    return _Failed(run, "the setup never ended");
  run.shot("done");
  if (!_InState(view, kAssistantUIState_Succeeded)) return _Failed(run, "the setup failed");
  if (!view->mainProgressSuccess()->isVisible()) return _Failed(run, "no success mark");
  // The success mark is only the window's word; the name is read back from the device to show that
  // the settings arrived.
  if (_DeviceText(station, "syNm") != kTypedName) return _Failed(run, "the device is named " + _DeviceText(station, "syNm"));
  run.click(view->rightNavButton());  // Done
  if (!run.runUntil([&] { return !run.completions().empty(); })) return _Failed(run, "Done ends nothing");
  // The whole list is compared, so a second completion fails the run just as a wrong status does.
  if (run.completions() != std::vector<MXPStatus>{0}) return _Failed(run, "the end is not a success");
  return "";
}

// The cable stays out for the whole run, which holds the setup at the question for it: a steady
// point to cancel from, after the host has left "Home".
std::string ClickThrough_CancelDuringSetup(AssistantClickThrough& run) {
  run.world().addNetwork("Home", "02:31:00:00:00:01", "", "10.31.0.5");
  if (run.world().joinHost("Home", "") != 0) return "the host joins no network";
  NetworkWorld::Station& station = run.addNewBase(0);
  run.scenario(station).setProblems({"waNL"});  // the cable never goes in
  if (!run.open(station)) return "no window";
  AssistantNSViewController* view = run.view();
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_Create_Config); })) return _Failed(run, "no create page");
  if (!_TypeIntoTheCreatePage(view)) return _Failed(run, "the create page takes no typing");
  run.click(view->rightNavButton());  // Set Up, from the recommendation
  if (!run.runUntil([&] { return view->currentUIConfigStep() == kAssistantConfigStep_PlugInEthernet; }))
    return _Failed(run, "no question for the cable");
  run.shot("plug-in-ethernet");
  // Makes the last check mean something: a host that had never left "Home" would also be found on
  // it at the end.
  if (run.world().hostNetwork() == "Home") return _Failed(run, "the setup never left the host's network");
  // The user closes the window: the setup is cancelled, and the end is held
  // until the host is back on "Home".
  run.window()->close();
  // The join's completion reaches the main loop only once it runs again.
  if (!run.completions().empty() || !run.window()->isVisible()) return _Failed(run, "the window closed before the rejoin");
  run.shot("cancelled-rejoining");
  // Here the loop runs and the clock moves again, so the rejoin can finish and release the held
  // completion.
  if (!run.runUntil([&] { return !run.completions().empty(); })) return _Failed(run, "the held end never came");
  if (run.completions() != std::vector<MXPStatus>{kMXPStatus_Cancelled}) return _Failed(run, "the end is not a cancel");
  // The run still owns the window after it closed, so it can be asked whether it shows.
  if (run.window()->isVisible()) return _Failed(run, "the window stays open");
  if (run.world().hostNetwork() != "Home") return _Failed(run, "the host is not back on its network");
  return "";
}

std::string ClickThrough_JoinWithWrongStoredPassword(AssistantClickThrough& run) {
  // "Office" makes the secured network "Home", which the host is on; the
  // host's store holds an old password of it.
  wb::testing::StationConfig office;
  office.name = "Office";
  office.networkName = "Home";
  office.radioMAC = "02:80:00:00:00:01";
  office.wanMAC = "02:80:00:00:00:00";
  office.wifiPassword = kHomePassword;
  office.hostAddress = "10.31.0.5";
  office.adminPassword = kOfficeAdmin;
  run.world().addStation(office);
  if (run.world().joinHost("Home", kHomePassword) != 0) return "the host joins no network";
  // Its administrator password is in the keychain.
  std::unique_ptr<KeychainWrapper> item = KeychainWrapper::keychainWrapperWithMACAddress(office.radioMAC.c_str());
  if (!item || item->addGenericPasswordWithLabelAndDescription(kOfficeAdmin, "Office", "base station") != 0)
    return "no keychain item";
  // The host is on "Home" with kHomePassword while the store now gives "old-home-pass". That
  // difference makes the setup's own join fail and brings up the password window.
  if (WiFiShim_KeychainPasswordSet(wb::MakeString("Home").get(), wb::MakeString("old-home-pass").get()) != 0)
    return "no stored password";
  // A link, a lease and no diagnostics question: the steps below answer the password window and no
  // other prompt, so the device must give no reason for one.
  NetworkWorld::Station& station = run.addNewBase(kBSSystemFlag_WANLink | kBSSystemFlag_DHCPLease, false);
  if (!run.open(station)) return "no window";
  AssistantNSViewController* view = run.view();
  if (!run.runUntil([&] { return _InState(view, kAssistantUIState_RecommendationShown); }))
    return _Failed(run, "no recommendation");
  run.shot("recommendation");
  // The setup joins "Home" with the stored password, which fails: the user is asked.
  run.click(view->rightNavButton());
  if (!run.runUntil([&] { return view->askPasswordWindow() != nullptr; }))
    return _Failed(run, "no password window");
  // Fetched once the wait has seen it, and used up to the click on OK but not after it.
  PasswordWindowController* window = view->askPasswordWindow();
  run.shotOf(window, "password-window");
  // Types without clearing, unlike _Type(), so the field has to be empty when the window opens.
  QTest::keyClicks(window->askPasswordPasswordField(), kHomePassword);
  run.shotOf(window, "password-typed");
  if (!run.click(window->okButton())) return _Failed(run, "OK is disabled");
  // The typed password joins "Home", and the setup goes on to write the new device.
  if (!run.runUntil([&] { return _InState(view, kAssistantUIState_Writing) || _InState(view, kAssistantUIState_Failed); }))
    return _Failed(run, "the setup never got to the write");
  run.shot("writing");
  if (!_InState(view, kAssistantUIState_Writing)) return _Failed(run, "the setup failed before the write");
  if (!run.runUntil([&] { return _InState(view, kAssistantUIState_Succeeded) || _InState(view, kAssistantUIState_Failed); }))
    return _Failed(run, "the setup never ended");
  run.shot("ended");
  return "";
}

// The link and offer flags without a lease lead the setup to the PPPoE page, where the run types
// an account, password and service name and later reads all three back from the device.
std::string ClickThrough_PPPoEOffer(AssistantClickThrough& run) {
  run.world().addNetwork("Home", "02:31:00:00:00:01", "", "10.31.0.5");
  if (run.world().joinHost("Home", "") != 0) return "the host joins no network";
  // The WAN port has a link and sees a PPPoE offer, no DHCP lease.
  NetworkWorld::Station& station = run.addNewBase(kBSSystemFlag_WANLink | kBSSystemFlag_PPPoEOffer, false);
  if (!run.open(station)) return "no window";
  AssistantNSViewController* view = run.view();
  if (!run.runUntil([&] { return _ShowsStep(view, eSBSStep_Create_Config); })) return _Failed(run, "no create page");
  if (!_TypeIntoTheCreatePage(view)) return _Failed(run, "the create page takes no typing");
  run.click(view->rightNavButton());
  if (!run.runUntil([&] { return view->currentUIConfigStep() == kAssistantConfigStep_PPPoE; }))
    return _Failed(run, "no PPPoE page");
  PPPoENSViewController* page = view->pppoePage();
  if (view->topTextField()->text() != _Text("PPPoESetupInfo")) return _Failed(run, "the PPPoE page has no headline");
  // Nothing is cleared first: text already in a field would stay beside the typed one and show up
  // as a difference in the comparison at the end.
  QTest::keyClicks(page->pppoeAccountName(), kPPPoEAccount);
  QTest::keyClicks(page->pppoePassword(), kPPPoEPassword);
  QTest::keyClicks(page->pppoeServiceName(), kPPPoEService);
  run.shot("pppoe-typed");
  // The echo mode changes only what is drawn; the field still holds the typed characters, which
  // the device must have in the end.
  if (page->pppoePassword()->echoMode() != QLineEdit::Password) return _Failed(run, "the PPPoE password shows");
  run.click(view->rightNavButton());
  if (!run.runUntil([&] { return _InState(view, kAssistantUIState_Succeeded) || _InState(view, kAssistantUIState_Failed); }))
    return _Failed(run, "the setup never ended");
  run.shot("done");
  if (!_InState(view, kAssistantUIState_Succeeded)) return _Failed(run, "the setup failed");
  // What was typed into the recommendation's create page is the device's.
  for (const auto& [code, typed] : {std::pair{"syNm", kTypedName}, {"peUN", kPPPoEAccount},
                                    {"pePW", kPPPoEPassword}, {"peSN", kPPPoEService}}) {
    if (_DeviceText(station, code) != typed) return _Failed(run, std::string("the device's ") + code + " is not the typed one");
  }
  return "";
}

const std::vector<ClickThrough>& ClickThrough_All() {
  // Built on the first call and kept until the program ends, so the reference stays good. Each
  // name serves as a test name and as the prefix of the screenshots: it must be unique and hold
  // only letters, digits or underscores, as the test library asks.
  static const std::vector<ClickThrough> all = {
      {"CreateWithUnpluggedWAN", ClickThrough_CreateWithUnpluggedWAN},
      {"CancelDuringSetup", ClickThrough_CancelDuringSetup},
      {"JoinWithWrongStoredPassword", ClickThrough_JoinWithWrongStoredPassword},
      {"PPPoEOffer", ClickThrough_PPPoEOffer},
      {"ExtendWirelesslyStepByStep", ClickThrough_ExtendWirelesslyStepByStep},
      {"BackFromTheSetupResumesTheManualPath", ClickThrough_BackFromTheSetupResumesTheManualPath},
  };
  return all;
}
