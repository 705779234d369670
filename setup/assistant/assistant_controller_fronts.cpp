/*
 * Passes the assistant machine's requests on to three engine controllers: recommendation, step by
 * step and setup. Each follows the same course: it is created, given its delegates, started, then
 * detached and dropped. Detaching silences a controller but keeps it, while dropping empties the
 * member at once and leaves the release to a later pass of the main loop. Without a controller,
 * start calls return -6718, cancel calls return -6720 and answers are ignored.
 */
#include "setup/assistant/assistant_controller_fronts.h"

#include "host/runtime/executor.h"
#include "setup/controllers/pax_setup_controller.h"
#include "setup/controllers/wb_setup_controller.h"

using wb::Dictionary;

// Forwards the setup reports to the machine; the setup delegate sets hold
// their members weakly, so the fronts own this relay.
class AssistantControllerFronts::SetupRelay : public SetupUIDelegate {
 public:
  explicit SetupRelay(SetupUIDelegate* machine) : m_machine(machine) {}
  // Asked of the machine each time, so the relay claims no operation that the machine would not
  // handle.
  bool implements(Operation operation) const override { return m_machine->implements(operation); }
  void setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus status, const Dictionary* params,
                                                        WBSetupController* controller) override {
    m_machine->setupProgressUpdatedStatusParamDictForController(selector, status, params, controller);
  }
  void setupCompleteWithResultBaseStationInfoForController(MXPStatus status, const Dictionary* info,
                                                           WBSetupController* controller) override {
    m_machine->setupCompleteWithResultBaseStationInfoForController(status, info, controller);
  }
  SetupUIDelegate* machine() const { return m_machine; }

 private:
  // The fronts' destructor takes the relay out of the delegate set, so that no report reaches the
  // machine through it afterwards.
  SetupUIDelegate* m_machine;  // not owned
};

namespace {
// Releases `held` in a later pass of the main loop.
template <typename T>
void _ReleaseLater(std::shared_ptr<T>& held) {
  if (!held) return;
  // The move leaves `held` null right away, so a has... check turns false immediately, while the
  // closure keeps the controller alive until the main loop has run it.
  MainThreadExecutor()([keep = std::move(held)] {});
}
}  // namespace

// The recommendation controller is made once, here; after dropRecommendation nothing creates
// another, and runRecommendation returns -6718.
AssistantControllerFronts::AssistantControllerFronts(AssistantCallbackUIDelegate* uiDelegate)
    : m_uiDelegate(uiDelegate), m_autoGuess(AutoGuessController::create()) {}

AssistantControllerFronts::~AssistantControllerFronts() {
  detachRecommendation();
  detachStepByStep();
  // A missing relay means that no setup was created or that it was already dropped, so nothing is
  // left to detach.
  if (m_relay) detachSetup(m_relay->machine());
}

MXPStatus AssistantControllerFronts::runRecommendation(const wb::String* macAddress, const Dictionary* scanRecord,
                                                       const Dictionary* browseRecord, const wb::Array* scanInfos,
                                                       AutoGuessUIDelegate* machine) {
  if (!m_autoGuess) return -6718;
  m_autoGuess->setDelegate(machine);
  // The inputs are retained, so they stay valid after this call returns; the casts are needed
  // because retain takes a non-const pointer. All of them are set before the run starts.
  m_autoGuess->setTargetMACAddress(wb::Ref<wb::String>::retain(const_cast<wb::String*>(macAddress)));
  m_autoGuess->setTargetScanRecord(wb::Ref<Dictionary>::retain(const_cast<Dictionary*>(scanRecord)));
  m_autoGuess->setTargetBrowseRecord(wb::Ref<Dictionary>::retain(const_cast<Dictionary*>(browseRecord)));
  m_autoGuess->setUiDelegate(m_uiDelegate);
  return m_autoGuess->runAutoGuessWithWifiScanInfos(scanInfos);
}

MXPStatus AssistantControllerFronts::cancelRecommendation() { return m_autoGuess ? m_autoGuess->cancelAutoGuess() : -6720; }

void AssistantControllerFronts::detachRecommendation() {
  if (m_autoGuess) m_autoGuess->setDelegate(nullptr);
}

// Detaching works through m_autoGuess, so it has to come before the drop; afterwards it does
// nothing.
void AssistantControllerFronts::dropRecommendation() { _ReleaseLater(m_autoGuess); }

bool AssistantControllerFronts::createStepByStep(StepByStepUIDelegate* machine) {
  // Assigning here gives up an earlier controller at once and not in a later pass, so use
  // dropStepByStep first when inside one of its callbacks.
  m_stepByStep = StepByStepController::create();
  if (!m_stepByStep) return false;
  m_stepByStep->setDelegate(machine);
  m_stepByStep->setUiDelegate(m_uiDelegate);
  return true;
}

MXPStatus AssistantControllerFronts::startStepByStep(const Dictionary* restoreRecommendation,
                                                     const Dictionary* recommendation, const Dictionary* options) {
  if (!m_stepByStep) return -6718;
  // Set before the start, because the setup call itself receives only the recommendation and the
  // options.
  m_stepByStep->setRestoreRecommendation(wb::Ref<Dictionary>::retain(const_cast<Dictionary*>(restoreRecommendation)));
  return m_stepByStep->setupFromAutoguessRecommendationWithOptions(recommendation, options);
}

void AssistantControllerFronts::stepByStepNextStepResult(MXPStatus status, const Dictionary* answer) {
  if (m_stepByStep) m_stepByStep->stepByStepNextStepResultWithOptions(status, answer);
}

MXPStatus AssistantControllerFronts::cancelStepByStep() { return m_stepByStep ? m_stepByStep->cancelStepByStep() : -6720; }

MXPStatus AssistantControllerFronts::resumeStepByStep() { return m_stepByStep ? m_stepByStep->resume() : -6718; }

void AssistantControllerFronts::detachStepByStep() {
  if (m_stepByStep) m_stepByStep->setDelegate(nullptr);
}

void AssistantControllerFronts::dropStepByStep() { _ReleaseLater(m_stepByStep); }

bool AssistantControllerFronts::createSetup(bool accessory, SetupUIDelegate* machine,
                                            SetupUIConfigDelegate* configMachine) {
  // Stored in the member before it is added: the delegate set holds it weakly, and a local pointer
  // would be gone when this function returns.
  m_relay = std::make_shared<SetupRelay>(machine);
  if (accessory) {
    m_paxSetup = WBPaxSetupController::setupController();
    m_setup = m_paxSetup;
    if (m_paxSetup) m_paxSetup->setupDelegates().add(m_relay);
  } else {
    // This branch leaves m_paxSetup untouched, and startSetup prefers that pointer, so an earlier
    // accessory setup must have been dropped first.
    m_setup = WBSetupController::setupController();
    if (m_setup) m_setup->setupDelegates().add(m_relay);
  }
  if (!m_setup) {
    m_relay.reset();
    return false;
  }
  m_setup->setUiConfigDelegate(configMachine);
  m_setup->setUiDelegate(m_uiDelegate);
  return true;
}

MXPStatus AssistantControllerFronts::startSetup(const Dictionary* recommendation, const Dictionary* options) {
  // The accessory controller is called through its own type so that its own setup operation runs;
  // m_setup points to the same object.
  if (m_paxSetup) return m_paxSetup->setupFromAutoguessRecommendationWithOptions(recommendation, options);
  return m_setup ? m_setup->setupFromAutoguessRecommendationWithOptions(recommendation, options) : -6718;
}

MXPStatus AssistantControllerFronts::updateSettingsAsync() {
  if (m_paxSetup) return m_paxSetup->updateSettingsAsync();
  return m_setup ? m_setup->updateSettingsAsync() : -6718;
}

void AssistantControllerFronts::setupUIConfigResult(MXPStatus status, const Dictionary* options) {
  if (m_setup) m_setup->setupUIConfigResultWithOptions(status, options);
}

MXPStatus AssistantControllerFronts::cancelSetup() { return m_setup ? m_setup->cancelSetup() : -6720; }

void AssistantControllerFronts::detachSetup(SetupUIDelegate*) {
  if (!m_setup) return;
  m_setup->setUiConfigDelegate(nullptr);
  if (m_relay) {
    // The relay must leave the same set that createSetup added it to. It stays alive in m_relay,
    // so a report being delivered through it can finish.
    if (m_paxSetup) m_paxSetup->setupDelegates().remove(m_relay.get());
    else m_setup->setupDelegates().remove(m_relay.get());
  }
}

void AssistantControllerFronts::dropSetup() {
  // Has to come first, since detaching needs the pointers that the next lines empty.
  detachSetup(nullptr);
  _ReleaseLater(m_paxSetup);
  _ReleaseLater(m_setup);
  _ReleaseLater(m_relay);  // its report may still be on the stack
}
