/*
 * Runs one step of a guided base station setup: each run picks the handler for a step number,
 * shows that step's page, waits for the answer and acts on it. A handler ends by pushing the next
 * step on the context's history, removing its own entry, storing a result dictionary in the
 * context, or returning an error. The next step is not run here; it is left to another call. State
 * shared between runs lives in the context: the history with its parameter dictionaries, the
 * target base and the cached records. Handlers write choices into the live parameters so that a
 * page shown again after Back can offer them.
 */
#include "engines/stepbystep/sbs_steps.h"

#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bsref.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/assistant/bs_assistant_waits.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/stepbystep/sbs_candidates.h"
#include "engines/stepbystep/sbs_engine_internal.h"
#include "engines/stepbystep/sbs_keys.h"

#include <initializer_list>
#include <utility>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

// One row of the step table. The configuration flag marks steps whose handlers can end in
// storeResult; the other steps lead on to further steps or have no handler here.
struct StepRow {
  int32_t step;
  const char* name;
  bool configuration;
};

// The rows must stay in step number order without gaps, because FindStep computes the index and
// does not compare the step field. Swapping two rows would give both steps the wrong name and
// flag.
constexpr StepRow kSteps[] = {
    {eSBSStep_CreateExtendOrReplace, "eSBSStep_CreateExtendOrReplace", false},
    {eSBSStep_Create_Config, "eSBSStep_Create_Config", true},
    {eSBSStep_Guest_Config, "eSBSStep_Guest_Config", false},
    {eSBSStep_ExtendWiredOrWireless, "eSBSStep_ExtendWiredOrWireless", false},
    {eSBSStep_ExtendWired_Connections, "eSBSStep_ExtendWired_Connections", false},
    {eSBSStep_ExtendWired_Config, "eSBSStep_ExtendWired_Config", true},
    {eSBSStep_ExtendNetworkChoice, "eSBSStep_ExtendNetworkChoice", false},
    {eSBSStep_ExtendWireless_Config, "eSBSStep_ExtendWireless_Config", true},
    {eSBSStep_Join_Config, "eSBSStep_Join_Config", true},
    {eSBSStep_ReplaceChoice, "eSBSStep_ReplaceChoice", false},
    {eSBSStep_ReplaceNetworkChoice, "eSBSStep_ReplaceNetworkChoice", false},
    {eSBSStep_ReplaceConfiguration_Config, "eSBSStep_ReplaceConfiguration_Config", true},
    {eSBSStep_ReplaceOther_Connections, "eSBSStep_ReplaceOther_Connections", false},
    {eSBSStep_ReplaceOther_Config, "eSBSStep_ReplaceOther_Config", true},
    {eSBSStep_ReplaceBaseStation_Config, "eSBSStep_ReplaceBaseStation_Config", true},
    {eSBSStep_Restore_Config, "eSBSStep_Restore_Config", true},
};

const StepRow* FindStep(int32_t step) {
  // The range check comes before the subtraction, so a number outside the table, such as the 0
  // that goBack pushes, gives null and not an index outside the array.
  if (step < kSBSStep_First || step > kSBSStep_Last) return nullptr;
  // With the first step numbered 1, step 6 reads kSteps[5], the wired configuration row.
  return &kSteps[step - kSBSStep_First];
}

// What the first step of a replacement by a device configured earlier asks
// the change logs to cover.
constexpr const char* kChangeLogKeys[] = {"feat", "fe01", "hw01", "syWV", "WiFi", "waMA", "raMA", "laMA", "raNm"};

// Product IDs of base stations that cannot hand over a configuration.
bool IsUnconfigurableProduct(uint32_t productID) { return productID == 3 || productID == 102; }

// Logs and hands the status back, so a caller can report and return in one expression. It serves
// the place where no StepRun exists yet; handlers use StepRun::fail, which adds the step's name.
MXPStatus Fail(const char* what, MXPStatus status) {
  WB_LOG(sbs_engine, kLogLevelError, "### %s: %#m\n", what, status);
  return status;
}

// Turns a borrowed pointer into an owning one, as Dictionary::set needs. The cast is there because
// ValuePtr::retain takes a pointer to non-const.
ValuePtr Retained(const Value* value) { return ValuePtr::retain(const_cast<Value*>(value)); }

// The integer under `key`: -6727 when absent, the conversion's status for
// another kind.
MXPStatus GetInt(const Dictionary* dictionary, const char* key, int32_t* outValue) {
  // A null dictionary is treated like one without the key, so callers need not check it first.
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  if (!value) return kMXPStatus_NotFound;
  int64_t number = 0;
  const MXPStatus status = CFGetInt64(value, &number);
  // Returning before the write leaves *outValue as the caller set it when the conversion fails.
  if (status != kMXPStatus_NoError) return status;
  *outValue = static_cast<int32_t>(number);
  return kMXPStatus_NoError;
}

// The dictionary under `key`, borrowed: -6727 when absent, -6728 when the
// value is no dictionary (the null of a property list).
MXPStatus GetDictionary(const Dictionary* dictionary, const char* key, const Dictionary** outValue) {
  // The result points into the dictionary, so the caller has to keep the dictionary, or another
  // holder of the value, alive while using it.
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  if (!value) return kMXPStatus_NotFound;
  if (!value->asDictionary()) return kMXPStatus_NoMemory;
  *outValue = value->asDictionary();
  return kMXPStatus_NoError;
}

// The array under `key`, borrowed, or null.
const Array* GetArray(const Dictionary* dictionary, const char* key) {
  // Absent key, null dictionary and a value of another kind all give null here, so a caller that
  // must tell them apart cannot use this helper.
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asArray() : nullptr;
}

// Null values are skipped, so an optional entry can be passed without a check and its key is then
// absent from the result.
Ref<Dictionary> MakeParams(std::initializer_list<std::pair<const char*, const Value*>> entries) {
  Ref<Dictionary> params = Dictionary::create();
  for (const auto& [key, value] : entries)
    if (value) params->set(key, Retained(value));
  return params;
}

// One run of a step handler: its context, its step and the live parameter
// dictionary P of the step (the last history entry).
struct StepRun {
  StepByStepContextRef context = nullptr;
  int32_t step = 0;
  const char* name = nullptr;
  Ref<Dictionary> params;
  // May be null. Handlers that need a target check it themselves before they use it.
  Ref<Dictionary> target;  // the target base record as the step began (or found again)
  // Belongs with target: findTargetAgain replaces both together, so a copy of either taken before
  // that call may describe the former target.
  BSRef targetRef = nullptr;

  AssistantContextRef assistant() const { return context->assistant; }

  // Returns the status it was given, which lets a handler log and leave in one return statement.
  MXPStatus fail(const char* what, MXPStatus status) const {
    WB_LOG(sbs_engine, kLogLevelError, "### %s: %s: %#m\n", name, what, status);
    return status;
  }

  // Going back removes this step from the history; going to a step appends it.
  MXPStatus goBack() const {
    // Step 0 is not a real step but the request to remove the last history entry. P stays usable
    // afterwards, because run.params holds its own reference.
    const MXPStatus status = _PushStep(context, 0, nullptr);
    return status == kMXPStatus_NoError ? status : fail("go back", status);
  }
  MXPStatus goTo(int32_t next, const Dictionary* nextParams = nullptr) const {
    WB_LOG(sbs_engine, kLogLevelTrace, "%s: next step %d\n", name, static_cast<int>(next));
    // Callers often pass the pointer of a temporary dictionary that dies at the end of their
    // return statement, so _PushStep has to keep its own hold on whatever must outlast the call.
    const MXPStatus status = _PushStep(context, next, nextParams);
    return status == kMXPStatus_NoError ? status : fail("go to the next step", status);
  }

  // Shows the step's page with P and waits for its answer: 0 with an
  // answer, -6727 when the page gave none, else the page's status.
  MXPStatus ask(Ref<Dictionary>* outAnswer) const {
    // The answer is received in a local and moved out only on success, so *outAnswer is untouched
    // when the page fails.
    Ref<Dictionary> answer;
    const MXPStatus status = _CopyAndWaitResultsDictFromStep(context, step, params.get(), &answer);
    if (status != kMXPStatus_NoError) return status;
    // Success without an answer becomes an error here, which is why handlers can use the answer
    // after a 0 status without testing it for null.
    if (!answer) return kMXPStatus_NotFound;
    *outAnswer = std::move(answer);
    return kMXPStatus_NoError;
  }

  // What a page's status other than Continue does: Back goes back (0 then
  // means the handler is done), anything else ends the run.
  MXPStatus backOrEnd(MXPStatus status) const {
    // Handlers return this result directly: a successful Back makes the whole run end with 0, with
    // no result stored.
    if (status == kMXPStatus_PromptCancelled) return goBack();
    return fail("page", status);
  }

  // The answer's selector choice, kept in P for a return to the page.
  MXPStatus takeSelectorChoice(const Dictionary* answer, int32_t* outChoice) const {
    // The choice is required: an answer without it, or with a value that does not convert to a
    // number, ends the run. Step 15 treats it as optional and so does not use this method.
    const MXPStatus status = GetInt(answer, kSBSKey_SelectorChoice, outChoice);
    if (status != kMXPStatus_NoError) return fail("selector choice", status);
    setParamInt(kSBSKey_SelectorChoice, *outChoice);
    return kMXPStatus_NoError;
  }
  // For a number that the handler's switch has no case for. The choice is already in P by then,
  // since takeSelectorChoice stores it before the switch.
  MXPStatus unknownChoice(int32_t choice) const {
    WB_LOG(sbs_engine, kLogLevelError, "### %s: unknown selector choice %d\n", name, static_cast<int>(choice));
    return kMXPStatus_Busy;
  }

  // Const although it changes P: the dictionary that params points to changes, not the StepRun. A
  // null value is ignored, and an earlier value under the key then stays.
  void setParam(const char* key, const Value* value) const {
    if (value) params->set(key, Retained(value));
  }
  void setParamInt(const char* key, int32_t value) const { params->set(key, wb::MakeNumber(value)); }
  bool hasParam(const char* key) const { return params->contains(key); }

  // The target's capability codes into P, when it has any.
  void setTargetFeatures() const {
    Ref<Array> features = BSCopyFeatureList(targetRef);
    // Without codes the key is not written, so codes stored on an earlier visit to this step
    // remain in P.
    if (features && !features->empty()) setParam(kSBSKey_TargetBaseFeatures, features.get());
  }

  // Finds the target again, joining its network first when needed; a
  // record that comes back becomes the target.
  MXPStatus findTargetAgain() {
    Ref<Dictionary> found;
    const MXPStatus status = BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded(
        assistant(), target.get(), false, false, true, nullptr, &found);
    if (status != kMXPStatus_NoError) return status;
    // Success without a record is allowed: target and targetRef then stay as they were.
    if (!found) return kMXPStatus_NoError;
    // The context is updated first, because the shared helpers that get only the context must work
    // with the new target too.
    const MXPStatus set = _SetTargetBase(context, found.get());
    if (set != kMXPStatus_NoError) return set;
    // Both are read back from the context after the change, so that record and reference go on
    // describing the same base.
    target = _SBSEngine_CopyTargetBase(context);
    targetRef = _SBSEngine_GetTargetRef(context);
    return kMXPStatus_NoError;
  }

  // The first record of `networks` named as the host's current network
  // becomes P's source network, unless P has one.
  void preselectCurrentNetwork(const Array* networks) const {
    // A network already in P is the user's earlier pick or one given by the step before, and must
    // win over the host's current network.
    if (hasParam(kSBSKey_SourceNetwork)) return;
    Ref<String> current;
    // Not knowing the current network is no error: the page just opens without a preselected one.
    if (BSAssistant_CopyCurrentNetworkAssociationInfo(assistant(), &current, nullptr) != kMXPStatus_NoError ||
        !current)
      return;
    // A negative index means that no record in the list has this name; index 0 is a valid match,
    // hence the test for >= 0 below.
    const int32_t index = BSUtilities_IndexOfScanRecordWithSSID(current->str().c_str(), 0, networks);
    if (index >= 0) setParam(kSBSKey_SourceNetwork, networks->at(static_cast<size_t>(index)));
  }

  // Joins the network unless the host is on it already.
  MXPStatus joinUnlessOn(const Dictionary* network, const String* networkName, bool* outJustJoined) const {
    *outJustJoined = false;
    // Being on the network already counts as success with *outJustJoined false. Callers pass that
    // flag on to copyCandidates, so it has to be true only after a join made here.
    if (BSAssistant_IsAssociatedToNetworkNamedAndCopyCurrentNetworkName(assistant(), networkName, nullptr))
      return kMXPStatus_NoError;
    const MXPStatus status = BSAssistant_JoinNetworkWithPasswordPrompt(assistant(), network, nullptr, false, true);
    if (status == kMXPStatus_NoError) *outJustJoined = true;
    return status;
  }

  // The browse records of the current network, narrowed down; -6727 when
  // either finds nothing.
  MXPStatus copyCandidates(bool justJoined, bool wirelessOnly, bool extendableOnly, bool replaceableOnly,
                           const String* networkName, Ref<Array>* outCandidates) const {
    Ref<Array> browsed;
    // A failed browse ends here, so its status, -6727 included, reaches the caller just as one
    // from the narrowing would.
    const MXPStatus status = _CopyBrowseRecords(context, justJoined, &browsed);
    if (status != kMXPStatus_NoError) return status;
    // Step 8 asks for wireless base stations, and for extendable ones depending on the choice;
    // steps 11 and 15 ask for replaceable ones. The target record goes along too. Step 15 passes
    // no network name, since it browses by itself only when no network was chosen.
    return _CopyNarrowedDownBrowseRecords(context, browsed.get(), target.get(), wirelessOnly, extendableOnly,
                                          replaceableOnly, networkName, outCandidates);
  }

  // The "no base stations found" warning: acknowledged, 0; else its status.
  MXPStatus warnNoBaseStations(const char* messageKey, const String* networkName) const {
    // The network name is null for the Ethernet message, which concerns no network. After 0 the
    // callers go back a step or, in step 11, ask again; any other status ends their run.
    const MXPStatus status =
        BSAssistant_WarnUser(assistant(), wb::MakeString(kAskUserWarning_Prompt).get(), nullptr, nullptr,
                             wb::MakeString(messageKey).get(), networkName, nullptr, nullptr, nullptr);
    return status == kMXPStatus_NoError ? status : fail("warning", status);
  }

  // The result dictionary of a configuration step, stored in the context.
  MXPStatus storeResult(int32_t choice, const Dictionary* answer,
                        std::initializer_list<std::pair<const char*, const Value*>> extras) const {
    // Common end of the configuration steps. It gathers the target's settings, the target, the
    // page's answer and the choice, then adds what is special to the step. The history is not
    // touched, so the step stays the last entry after a result is stored.
    Ref<Dictionary> settings;
    // Needs a valid targetRef, which is why several handlers check it before they show a page.
    const MXPStatus status = BSCopySupportedOriginalSettings(targetRef, &settings);
    if (status != kMXPStatus_NoError) return fail("copy the target's settings", status);
    // Settings are required, so success without them is turned into an error and no result without
    // settings is stored.
    if (!settings) return fail("copy the target's settings", kMXPStatus_NotFound);
    Ref<Dictionary> result = MakeParams({{kSBSKey_Result_TargetBaseSettings, settings.get()},
                                         {kSBSKey_Result_TargetBase, target.get()},
                                         {kSBSKey_Result_ConfigurationOptions, answer}});
    result->set(kSBSKey_Result_ConfigurationChoice, wb::MakeNumber(choice));
    // Extras may be null, for example the source base when step 2 was not reached from step 15;
    // the key is then left out. They are set last, so an extra with the same key as an entry above
    // would replace it.
    for (const auto& [key, value] : extras)
      if (value) result->set(key, Retained(value));
    WB_LOG(sbs_engine, kLogLevelTrace, "%s: configuration choice %d\n", name, static_cast<int>(choice));
    // Ownership moves to the context here, so the result must not be used after this line.
    _SBSEngine_SetResultDictionary(context, std::move(result));
    return kMXPStatus_NoError;
  }
};

// A mutable copy of a page's answer, to which a step adds what its
// parameters hold.
Ref<Dictionary> MutableAnswer(const Dictionary* answer) {
  // The answer must not be null, which ask guarantees after a 0 status. Entries are passed on one
  // by one, without going into nested dictionaries.
  Ref<Dictionary> copy = Dictionary::create(true, answer->count());
  for (const auto& entry : *answer) copy->set(entry.key, entry.value);
  return copy;
}

// Step 1: create, extend, replace or restore.
MXPStatus _DoCreateExtendOrReplaceStep(StepRun& run) {
  Ref<String> autoGuess = _SBSEngine_CopyAutoGuessRecommendation(run.context);
  // A recommendation is written on each run. Without one, Create is the default, but only if P has
  // no choice yet: a user who picked Extend and came back still finds Extend.
  if (autoGuess)
    run.setParam(kSBSKey_AutoGuessRecommendation, autoGuess.get());
  else if (!run.hasParam(kSBSKey_SelectorChoice))
    run.setParamInt(kSBSKey_SelectorChoice, kSBSSelectorChoice_Create);
  Ref<Dictionary> restore = _SBSEngine_CopyRestoreRecommendation(run.context);
  // Unlike the automatic guess, a restore recommendation already in P is kept and not replaced.
  if (restore && !run.hasParam(kSBSKey_RestoreRecommendation))
    run.setParam(kSBSKey_RestoreRecommendation, restore.get());

  Ref<Dictionary> answer;
  MXPStatus status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.fail("page", status);  // Back too: nothing to go back to
  int32_t choice = 0;
  // This puts the choice into P before the next step is pushed, so the entry left behind in the
  // history remembers it.
  status = run.takeSelectorChoice(answer.get(), &choice);
  if (status != kMXPStatus_NoError) return status;

  switch (choice) {
    case kSBSSelectorChoice_Create:
      return run.goTo(eSBSStep_Create_Config);
    case kSBSSelectorChoice_Extend:
      // Step 7 offers networks from a Wi-Fi scan, so it is taken only with Wi-Fi power on.
      // Otherwise the path goes straight to the cable at step 5.
      return run.goTo(WiFiUtilsBridge_IsPowerOn() ? eSBSStep_ExtendNetworkChoice : eSBSStep_ExtendWired_Connections);
    case kSBSSelectorChoice_Replace:
      return run.goTo(eSBSStep_ReplaceChoice);
    case kSBSSelectorChoice_Restore: {
      // Taken from P and not from the answer. Each step has its own parameters, so the
      // recommendation must be handed on for the page of step 16 to see it.
      const Value* recommendation = run.params->get(kSBSKey_RestoreRecommendation);
      if (!recommendation) return run.fail("restore without a restore recommendation", kMXPStatus_NotFound);
      return run.goTo(eSBSStep_Restore_Config, MakeParams({{kSBSKey_RestoreRecommendation, recommendation}}).get());
    }
    default:
      return run.unknownChoice(choice);
  }
}

// Steps 2 and 14: create a new network.
MXPStatus _DoCreateConfigStep(StepRun& run) {
  if (!run.target || !run.targetRef) return run.fail("no target", kMXPStatus_BadArgument);
  int32_t step = 0;
  // P must name step 2 or step 14 itself. With any other number, or none, the run ends with 0
  // before a page is shown or a result is stored.
  if (GetInt(run.params.get(), kSBSKey_Step, &step) != kMXPStatus_NoError ||
      (step != eSBSStep_Create_Config && step != eSBSStep_ReplaceOther_Config))
    return kMXPStatus_NoError;
  // Done before the page is shown, because the page is given P as it stands at that moment.
  run.setTargetFeatures();

  Ref<Dictionary> answer;
  const MXPStatus status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.backOrEnd(status);
  // Replaced by a copy, since the selector choice from P is added below and the page's own
  // dictionary should stay as it came.
  answer = MutableAnswer(answer.get());
  // Step 2 reached from step 15 carries the reason the source cannot be configured.
  if (const Value* choice = run.params->get(kSBSKey_SelectorChoice)) answer->set(kSBSKey_SelectorChoice, Retained(choice));
  // Example: step 15 finds product 102 and pushes step 2 with the source and the unconfigurable
  // product choice. The choice ends up in the options, the source base beside them.
  return run.storeResult(kSBSConfigChoice_Create, answer.get(),
                         {{kSBSKey_Result_SourceBase, run.params->get(kSBSKey_SourceBase)}});
}

// Step 5 after the link: the base station the target is wired to, among
// those it sees on its WAN side and those the host browses.
MXPStatus _FindWiredBaseStation(StepRun& run) {
  Ref<Array> remote, local, wired;
  // Each of the three calls runs only if the one before succeeded, so status holds the first
  // failure. The last call keeps the host's records that the target sees as well.
  MXPStatus status = _CopyTargetRemoteBrowseRecords(run.context, &remote);
  if (status == kMXPStatus_NoError) status = _CopyBrowseRecords(run.context, false, &local);
  if (status == kMXPStatus_NoError) status = _CopyLocalRecordsSeenRemotely(remote.get(), local.get(), &wired);
  // Either status, from any of the three calls, means that there is nothing to offer. The user
  // gets a warning and returns to the step before; other failures end the run.
  if (status == kMXPStatus_NotFound || status == kMXPStatus_Unsupported) {
    WB_LOG(sbs_engine, kLogLevelNotice, "%s: no wired base station found: %#m\n", run.name, status);
    status = run.warnNoBaseStations(kAskUserWarning_NoBaseStationsFound_OnEthernet, nullptr);
    return status == kMXPStatus_NoError ? run.goBack() : status;
  }
  if (status != kMXPStatus_NoError) return run.fail("find the wired base station", status);
  // Guards the at(0) below against a success that brought no records.
  if (!wired || wired->empty()) return run.fail("empty list of wired base stations", kMXPStatus_BadArgument);

  // A single base station is handed on as the source itself. With two or more, the list goes along
  // instead and the page of step 6 has to let the user choose.
  Ref<Dictionary> next = wired->count() == 1 ? MakeParams({{kSBSKey_SourceBase, wired->at(0)}})
                                             : MakeParams({{kSBSKey_BrowseRecordList, wired.get()}});
  // Going back first makes step 6 take the place of step 5: a history of 1, 5 becomes 1 and then
  // 1, 6, so Back from step 6 leads to step 1 and not to the cable page.
  status = run.goBack();
  return status == kMXPStatus_NoError ? run.goTo(eSBSStep_ExtendWired_Config, next.get()) : status;
}

// Steps 5 and 13: connect the target's WAN port by Ethernet. The page waits
// for the user or for the device to report the link, whichever comes first.
MXPStatus _DoConnectionsStep(StepRun& run) {
  if (!run.target || !run.targetRef) return run.fail("no target", kMXPStatus_BadArgument);
  // Must come before the flags are read, because it can replace targetRef.
  MXPStatus status = run.findTargetAgain();
  if (status != kMXPStatus_NoError) return run.fail("find the target", status);
  // The refresh comes before the read so that the link state is current and not a value fetched
  // earlier.
  status = BSRefreshPropertyByCode(run.targetRef, MXPCode("syFl"));
  int32_t flags = 0;
  if (status == kMXPStatus_NoError) status = BSGetPropertyIntByCode(run.targetRef, MXPCode("syFl"), &flags);
  if (status != kMXPStatus_NoError) return run.fail("read the system flags", status);

  // If the link is already up, the page is skipped and the run goes on at once.
  if ((static_cast<uint32_t>(flags) & kBSSystemFlag_WANLink) == 0) {
    AssistantCallbackContextRef question;
    // The page and the monitor share this one question context, so an answer from either ends the
    // wait below.
    status = BSAssistant_CallbackContextCreate(run.assistant(), &question);
    if (status != kMXPStatus_NoError) return run.fail("question context", status);
    AssistantMonitoringContextRef monitor = nullptr;
    const MXPStatus monitoring =
        BSAssistant_MonitorBaseForMXPSystemFlagTrue(question, run.targetRef, kBSSystemFlag_WANLink, &monitor);
    // Without a monitor the page still waits for the user.
    if (monitoring != kMXPStatus_NoError)
      WB_LOG(sbs_engine, kLogLevelWarning, "%s: the link is not monitored: %#m\n", run.name, monitoring);
    // No answer dictionary is requested, because the status alone decides: 0 means go on, whether
    // the user or the link gave it.
    status = _CopyAndWaitResultsDictFromStepWithCallbackContext(run.context, question, run.step, run.params.get(),
                                                                nullptr);
    // Cleanup comes before the status is looked at, so it also happens on Back and on errors.
    // Moving the check up would leave the monitoring running after the page is gone.
    BSStopMonitoring(run.targetRef);
    if (monitor) BSAssistant_AssistantMonitoringContext_Release(monitor);
    if (status != kMXPStatus_NoError) return run.backOrEnd(status);
    // The monitor may have answered: the page's own question is gone.
    status = _SendResetContextCommand(run.context);
    if (status != kMXPStatus_NoError) return run.fail("reset command", status);
  }

  // Step 13 replaces itself with step 14, so a history of 1, 10, 13 becomes 1, 10, 14. Its source
  // is another router, so no base station is looked up.
  if (run.step == eSBSStep_ReplaceOther_Connections) {
    status = run.goBack();  // the connection step is not returned to with Back
    return status == kMXPStatus_NoError ? run.goTo(eSBSStep_ReplaceOther_Config) : status;
  }
  return _FindWiredBaseStation(run);
}

// Step 6: extend the network of a base station the target is wired to.
MXPStatus _DoExtendWiredConfigStep(StepRun& run) {
  Ref<Dictionary> answer;
  MXPStatus status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.backOrEnd(status);
  const Dictionary* source = nullptr;
  // The source comes from the answer and not from P, since P may hold a whole list from which the
  // user picked one.
  status = GetDictionary(answer.get(), kSBSKey_SourceBase, &source);
  if (status != kMXPStatus_NoError) return run.fail("source base", status);
  return run.storeResult(kSBSConfigChoice_ExtendOverEthernet, answer.get(),
                         {{kSBSKey_Result_SourceBase, source}});
}

// Step 7: which Wi-Fi network to extend.
MXPStatus _DoExtendNetworkChoiceStep(StepRun& run) {
  if (!run.target) return run.fail("no target", kMXPStatus_BadArgument);
  // A default for the first visit only; a choice made earlier is kept.
  if (!run.hasParam(kSBSKey_SelectorChoice)) run.setParamInt(kSBSKey_SelectorChoice, kSBSSelectorChoice_ExtendNetwork);

  Ref<Array> scanned;
  MXPStatus status = _CopyScanRecords(run.context, &scanned);
  if (status == kMXPStatus_NoError && scanned && !scanned->empty()) {
    // The mask grows with what the target cannot use. Example: a target with the noLS feature that
    // is not limited to Vanto networks ignores IBSS, enterprise and legacy security networks, so
    // three bits are set.
    uint32_t ignore = kWiFiIgnore_IBSS | kWiFiIgnore_Enterprise;
    if (BSHasFeature(run.targetRef, MXPCode("noLS"))) ignore |= kWiFiIgnore_LegacySecurity;
    bool onlyVanto = true;
    status = _SBSEngine_TargetJoinsOnlyVantoNetworks(run.targetRef, &onlyVanto);
    if (status != kMXPStatus_NoError) return run.fail("read the product ID", status);
    if (onlyVanto) ignore |= kWiFiIgnore_NonVanto;
    Ref<Array> filtered;
    status = _CopyFilteredScanRecords(scanned.get(), ignore, run.target.get(), &filtered);
    // A scan or filter that leaves nothing does not fail here; P then keeps the list of an earlier
    // visit, if it has one.
    if (status == kMXPStatus_NoError && filtered && !filtered->empty())
      run.setParam(kSBSKey_NetworkScanRecordList, filtered.get());
    else if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound)
      return run.fail("filter the networks", status);
  } else if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) {
    return run.fail("scan", status);
  }
  // Read from P and not from the fresh scan, so a list from an earlier visit can still be offered.
  // With no list at all the run ends here.
  const Array* networks = GetArray(run.params.get(), kSBSKey_NetworkScanRecordList);
  if (!networks) return run.fail("no networks to offer", kMXPStatus_NoMemory);
  // Runs after the list is settled, because it picks a record out of that list.
  run.preselectCurrentNetwork(networks);
  run.setTargetFeatures();

  // Once per context: what the target sees on its WAN side, for step 8.
  wb::ValuePtr cached;
  // The look is taken if the context has not tried it yet, the target has a WAN link and the cache
  // holds no records. Any cache status other than NotFound skips it.
  if (!run.context->targetRemoteBrowsed.load() && BSUtilities_HasWANLink(run.target.get()) &&
      _CopyCacheValue(run.context, kSBSCacheKey_TargetRemoteBrowseRecords, &cached) == kMXPStatus_NotFound) {
    // Failure is logged and not returned, since the network choice can go on without this
    // information.
    const MXPStatus found = run.findTargetAgain();
    if (found != kMXPStatus_NoError) WB_LOG(sbs_engine, kLogLevelNotice, "%s: target not found again: %#m\n", run.name, found);
    Ref<Array> remote;
    // The records are not used in this step; the call is made for what it leaves for step 8, and
    // its failure is only logged.
    const MXPStatus browsed = _CopyTargetRemoteBrowseRecords(run.context, &remote);
    WB_LOG(sbs_engine, kLogLevelTrace, "%s: remote browse of the target: %#m\n", run.name, browsed);
    // Set whatever the browse returned, so a failed attempt is not repeated each time the user
    // comes back to this page.
    run.context->targetRemoteBrowsed.store(true);
  }

  Ref<Dictionary> answer;
  status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.backOrEnd(status);
  int32_t choice = 0;
  status = run.takeSelectorChoice(answer.get(), &choice);
  if (status != kMXPStatus_NoError) return status;
  const Dictionary* network = nullptr;
  if (GetDictionary(answer.get(), kSBSKey_SourceNetwork, &network) != kMXPStatus_NoError)
    return run.fail("source network", kMXPStatus_NotFound);
  // Kept so that a return to the page finds the user's pick; preselectCurrentNetwork then leaves
  // it alone.
  run.setParam(kSBSKey_SourceNetwork, network);

  Ref<Dictionary> next = MakeParams({{kSBSKey_SourceNetwork, network}});
  // Step 8 ends with an error if its parameters hold no choice, so it must go along with the
  // network.
  next->set(kSBSKey_SelectorChoice, wb::MakeNumber(choice));
  // A product ID other than 0 in the scan record leads to step 8, where a base station on that
  // network is extended. With 0 the network can just be joined, in step 9.
  return run.goTo(WiFiUtilsBridge_ScanInfoVantoProductID(network) != 0 ? eSBSStep_ExtendWireless_Config
                                                                        : eSBSStep_Join_Config,
                  next.get());
}

// Step 8: extend the network of the chosen base station wirelessly.
MXPStatus _DoExtendWirelessConfigStep(StepRun& run) {
  if (!run.target) return run.fail("no target", kMXPStatus_BadArgument);
  const Dictionary* network = nullptr;
  // The network and the choice have to be in P from the step before; without either, this step
  // cannot run.
  MXPStatus status = GetDictionary(run.params.get(), kSBSKey_SourceNetwork, &network);
  if (status != kMXPStatus_NoError) return run.fail("source network", status);
  const String* networkName = WiFiUtilsBridge_ScanInfoNetworkName(network);
  if (!networkName) return run.fail("a source network without a name", kMXPStatus_BadArgument);

  bool justJoined = false;
  // The host must be on the chosen network before the browse below, which looks at the network it
  // is currently on.
  status = run.joinUnlessOn(network, networkName, &justJoined);
  if (status == kMXPStatus_Cancelled) return run.goBack();  // the user cancelled the join
  if (status != kMXPStatus_NoError) return run.fail("join", status);
  int32_t choice = 0;
  // Read before the browse because it decides whether the candidates must be extendable: true for
  // the extend choice, false for another one.
  status = GetInt(run.params.get(), kSBSKey_SelectorChoice, &choice);
  if (status != kMXPStatus_NoError) return run.fail("selector choice", status);

  Ref<Array> candidates;
  status = run.copyCandidates(justJoined, true, choice == kSBSSelectorChoice_ExtendNetwork, false, networkName,
                              &candidates);
  if (status == kMXPStatus_NotFound) {
    status = run.warnNoBaseStations(kAskUserWarning_NoBaseStationsFound_OnNetwork, networkName);
    // After the warning the user returns to the network choice to pick another network.
    return status == kMXPStatus_NoError ? run.goBack() : status;
  }
  if (status != kMXPStatus_NoError) return run.fail("find the base stations", status);
  run.setParam(kSBSKey_BrowseRecordList, candidates.get());
  // A lone candidate is preselected. With two or more, SourceBase is left as it is, so a pick from
  // an earlier visit survives.
  if (candidates->count() == 1) run.setParam(kSBSKey_SourceBase, candidates->at(0));

  Ref<Dictionary> answer;
  status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.backOrEnd(status);
  const Dictionary* source = nullptr;
  status = GetDictionary(answer.get(), kSBSKey_SourceBase, &source);
  if (status != kMXPStatus_NoError) return run.fail("source base", status);
  answer = MutableAnswer(answer.get());
  // The choice was made in step 7, so it is added here for the stored options to show it.
  answer->set(kSBSKey_SelectorChoice, wb::MakeNumber(choice));
  // The cable wins over the wireless path: a source that is also seen on the target's WAN side is
  // extended over Ethernet, although the user came here through the Wi-Fi networks.
  const int32_t configuration = _IsSeenFromTargetWAN(run.context, source) ? kSBSConfigChoice_ExtendOverEthernet
                                                                          : kSBSConfigChoice_ExtendWirelessly;
  return run.storeResult(configuration, answer.get(), {{kSBSKey_Result_SourceBase, source}});
}

// Step 9: join a network of another maker, or one as a client.
MXPStatus _DoJoinConfigStep(StepRun& run) {
  if (!run.target) return run.fail("no target", kMXPStatus_BadArgument);
  const Dictionary* network = nullptr;
  MXPStatus status = GetDictionary(run.params.get(), kSBSKey_SourceNetwork, &network);
  if (status != kMXPStatus_NoError) return run.fail("source network", kMXPStatus_NoMemory);

  Ref<String> password;
  status = BSAssistant_CopyGetKeychainPassword(run.assistant(), kBSAssistant_KeychainNetworkType, network, &password);
  // A stored password is placed in P for the page. NotFound and NotHandled are no failure: the
  // page then opens without one from the keychain.
  if (status == kMXPStatus_NoError && password)
    run.setParam(kSBSKey_NetworkPassword, password.get());
  else if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound && status != kMXPStatus_NotHandled)
    return run.fail("stored network password", status);

  Ref<Dictionary> answer;
  status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.backOrEnd(status);
  const Dictionary* joined = nullptr;
  if (GetDictionary(answer.get(), kSBSKey_SourceNetwork, &joined) != kMXPStatus_NoError)
    return run.fail("source network", kMXPStatus_NoMemory);
  // The answer's record replaces the one in P, so a later visit and the stored result both use the
  // network as the page returned it.
  run.setParam(kSBSKey_SourceNetwork, joined);
  return run.storeResult(kSBSConfigChoice_JoinNetwork, answer.get(), {{kSBSKey_Result_SourceNetwork, joined}});
}

// Step 10: which kind of replacement.
MXPStatus _DoReplaceChoiceStep(StepRun& run) {
  if (!run.target) return run.fail("no target", kMXPStatus_BadArgument);
  Ref<Dictionary> answer;
  MXPStatus status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.backOrEnd(status);
  int32_t choice = 0;
  status = run.takeSelectorChoice(answer.get(), &choice);
  if (status != kMXPStatus_NoError) return status;

  switch (choice) {
    case kSBSSelectorChoice_ReplaceOtherRouter:
      return run.goTo(eSBSStep_ReplaceOther_Connections);
    case kSBSSelectorChoice_ReplaceWithPreviousConfiguration:
      return run.goTo(eSBSStep_ReplaceConfiguration_Config);
    // Only this choice needs a scan, so it is done here and not before the page.
    case kSBSSelectorChoice_ReplaceWiFiBaseStation: {
      Ref<Array> scanned, filtered;
      status = _CopyScanRecords(run.context, &scanned);
      if (status == kMXPStatus_NoError)
        status = _CopyFilteredScanRecords(scanned.get(), kWiFiIgnore_IBSS, run.target.get(), &filtered);
      // NotFound from the scan or from the filter skips step 11. Step 15 is then pushed without a
      // record list, which makes it browse by itself.
      if (status == kMXPStatus_NotFound) return run.goTo(eSBSStep_ReplaceBaseStation_Config);
      if (status != kMXPStatus_NoError) return run.fail("networks", status);
      return run.goTo(eSBSStep_ReplaceNetworkChoice, MakeParams({{kSBSKey_NetworkScanRecordList, filtered.get()}}).get());
    }
    default:
      return run.unknownChoice(choice);
  }
}

// Step 11: the network whose base station is being replaced; asked again
// until a replaceable base station is found on the chosen network.
MXPStatus _DoReplaceNetworkChoiceStep(StepRun& run) {
  if (!run.target) return run.fail("no target", kMXPStatus_BadArgument);
  // The list belongs to P. The loop below writes other keys only, so the pointer stays good
  // through all rounds.
  const Array* networks = GetArray(run.params.get(), kSBSKey_NetworkScanRecordList);
  if (!networks) return run.fail("no networks to offer", kMXPStatus_NoMemory);
  run.preselectCurrentNetwork(networks);

  // Leaves on Back, on an error or with step 15 pushed. A cancelled join and an acknowledged
  // warning start another round with the same list.
  for (;;) {
    // Created anew in each round. The network and its name are borrowed from it, so they must not
    // be kept beyond the round.
    Ref<Dictionary> answer;
    MXPStatus status = run.ask(&answer);
    if (status != kMXPStatus_NoError) return run.backOrEnd(status);
    const Dictionary* network = nullptr;
    status = GetDictionary(answer.get(), kSBSKey_SourceNetwork, &network);
    if (status != kMXPStatus_NoError) return run.fail("source network", kMXPStatus_NotFound);
    // Stored before the join, so the page shown again after a cancelled join already has this
    // network selected.
    run.setParam(kSBSKey_SourceNetwork, network);
    const String* networkName = WiFiUtilsBridge_ScanInfoNetworkName(network);
    if (!networkName) return run.fail("a source network without a name", kMXPStatus_BadArgument);

    bool justJoined = false;
    status = run.joinUnlessOn(network, networkName, &justJoined);
    if (status == kMXPStatus_Cancelled) continue;  // the user cancelled the join: ask again
    if (status != kMXPStatus_NoError) return run.fail("join", status);

    Ref<Array> candidates;
    status = run.copyCandidates(justJoined, false, false, true, networkName, &candidates);
    if (status == kMXPStatus_NoError) {
      if (!candidates || candidates->empty()) return run.fail("empty list of base stations", kMXPStatus_BadArgument);
      // Step 15 finds the record list in its parameters and does not browse again.
      return run.goTo(eSBSStep_ReplaceBaseStation_Config,
                      MakeParams({{kSBSKey_SourceNetwork, network}, {kSBSKey_BrowseRecordList, candidates.get()}}).get());
    }
    if (status != kMXPStatus_NotFound) return run.fail("find the base stations", status);
    // Once the user has acknowledged the warning, the loop goes round; only a failed or refused
    // warning ends the run.
    status = run.warnNoBaseStations(kAskUserWarning_NoBaseStationsFound_OnNetwork, networkName);
    if (status != kMXPStatus_NoError) return status;
  }
}

// Step 12: the configuration of a device configured earlier from this computer.
MXPStatus _DoReplaceConfigurationConfigStep(StepRun& run) {
  // The list is fetched once and kept in P, so coming back to this page does not ask for the logs
  // again.
  if (!run.hasParam(kSBSKey_PreviousConfigurationList)) {
    Ref<Array> keys = Array::create();
    for (const char* key : kChangeLogKeys) keys->append(wb::MakeString(key));
    Ref<Array> logs, others;
    // The null stands where step 16 passes the target's address, so here the logs are not tied to
    // one device; the keys say what they must cover.
    MXPStatus status = BSAssistant_CopyConfigurationChangeLogs(run.assistant(), nullptr, keys.get(), &logs);
    // The target is taken out, since it cannot be replaced by itself.
    if (status == kMXPStatus_NoError) status = _CopyChangeLogsWithoutTarget(logs.get(), run.target.get(), &others);
    // Success must bring at least one log. NotFound from either call is accepted, and the page
    // then opens without a list.
    if (status == kMXPStatus_NoError) {
      if (!others || others->empty()) return run.fail("empty list of configurations", kMXPStatus_BadArgument);
      run.setParam(kSBSKey_PreviousConfigurationList, others.get());
    } else if (status != kMXPStatus_NotFound) {
      return run.fail("configuration change logs", status);
    }
  }
  Ref<Dictionary> answer;
  MXPStatus status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.backOrEnd(status);
  const Dictionary* configuration = nullptr;
  if (GetDictionary(answer.get(), kSBSKey_SourceConfiguration, &configuration) != kMXPStatus_NoError)
    return run.fail("source configuration", kMXPStatus_NoMemory);
  // The result carries the chosen change log instead of a source base: nothing is read from the
  // earlier device here.
  return run.storeResult(kSBSConfigChoice_ReplaceConfiguration, answer.get(),
                         {{kSBSKey_Result_ConfigChangeLogDict, configuration}});
}

// Step 15: the base station being replaced.
MXPStatus _DoReplaceBaseStationConfigStep(StepRun& run) {
  // A default for the first visit only; the answer may change it below.
  if (!run.hasParam(kSBSKey_SelectorChoice)) run.setParamInt(kSBSKey_SelectorChoice, kSBSSelectorChoice_ReplacedBaseRestored);
  // The list is there when step 11 found candidates. When step 10 skipped the network choice, it
  // is missing and the current network is browsed without a network name.
  if (!run.hasParam(kSBSKey_BrowseRecordList)) {
    Ref<Array> candidates;
    const MXPStatus status = run.copyCandidates(false, false, false, true, nullptr, &candidates);
    if (status == kMXPStatus_NotFound) {
      const MXPStatus warned = run.warnNoBaseStations(kAskUserWarning_NoBaseStationsFound_OnEthernet, nullptr);
      // Without candidates there is nothing to replace, so the acknowledged warning leads back to
      // the step before.
      return warned == kMXPStatus_NoError ? run.goBack() : warned;
    }
    if (status != kMXPStatus_NoError) return run.fail("find the base stations", status);
    if (!candidates || candidates->empty()) return run.fail("empty list of base stations", kMXPStatus_BadArgument);
    run.setParam(kSBSKey_BrowseRecordList, candidates.get());
  }

  Ref<Dictionary> answer;
  MXPStatus status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.backOrEnd(status);
  const Dictionary* source = nullptr;
  status = GetDictionary(answer.get(), kSBSKey_SourceBase, &source);
  if (status != kMXPStatus_NoError) return run.fail("source base", status);
  // The choice is optional in this answer; if it is missing, the one in P stays.
  if (const Value* choice = answer->get(kSBSKey_SelectorChoice)) run.setParam(kSBSKey_SelectorChoice, choice);

  const uint32_t productID = BSUtilities_GetProductIDFromBaseStation(source);
  // Either test is enough to send the user to step 2. The product test also covers models whose
  // firmware passes the first one.
  if (!BSUtilities_IsFirmware731OrLater(source) || IsUnconfigurableProduct(productID)) {
    // It cannot hand over its configuration: the new device is created afresh.
    WB_LOG(sbs_engine, kLogLevelNotice, "%s: the source cannot be configured (product %u)\n", run.name,
           static_cast<unsigned>(productID));
    Ref<Dictionary> next = MakeParams({{kSBSKey_SourceBase, source}});
    // The product reason goes first: product 3 with old firmware is reported as an unconfigurable
    // product, while another product with old firmware gets the firmware reason.
    next->set(kSBSKey_SelectorChoice,
              wb::MakeNumber(IsUnconfigurableProduct(productID) ? kSBSSelectorChoice_CreateReplacingUnconfigurableProduct
                                                                : kSBSSelectorChoice_CreateReplacingOldFirmware));
    // This step stays in the history, so Back on the create page returns here to choose another
    // base station.
    return run.goTo(eSBSStep_Create_Config, next.get());
  }
  return run.storeResult(kSBSConfigChoice_Replace, answer.get(), {{kSBSKey_Result_SourceBase, source}});
}

// Step 16: restore a previous configuration of the target.
MXPStatus _DoRestoreConfigStep(StepRun& run) {
  if (!run.target || !run.targetRef) return run.fail("no target", kMXPStatus_BadArgument);
  Ref<Dictionary> answer;
  MXPStatus status = run.ask(&answer);
  if (status != kMXPStatus_NoError) return run.backOrEnd(status);

  const String* mac = nullptr;
  // The address is borrowed from the target record, so run.target must not be replaced before the
  // logs have been fetched with it.
  status = CFDictionaryGetTypedValue(run.target.get(), &mac, "txt.raMA:CFString");
  if (status != kMXPStatus_NoError) return run.fail("the target's MAC address", status);
  if (!mac || mac->empty()) return run.fail("the target's MAC address is empty", kMXPStatus_NoMemory);
  Ref<Array> logs;
  // The address narrows the logs to this target. No keys are passed, unlike in step 12.
  status = BSAssistant_CopyConfigurationChangeLogs(run.assistant(), mac, nullptr, &logs);
  // A target without logs can still be restored; the result then just lacks the change log.
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) return run.fail("configuration change logs", status);
  const Value* first = status == kMXPStatus_NoError && logs ? logs->at(0) : nullptr;
  // A null log is skipped by storeResult, so the key is present only if there was a log to use.
  return run.storeResult(kSBSConfigChoice_Restore, answer.get(), {{kSBSKey_Result_ConfigChangeLogDict, first}});
}

using StepHandler = MXPStatus (*)(StepRun& run);

// Two handlers serve two steps each. The connection handler tells them apart by run.step, the
// create handler by the step number in P. A new step needs a case here as well as a row in kSteps.
StepHandler HandlerOf(int32_t step) {
  switch (step) {
    case eSBSStep_CreateExtendOrReplace: return _DoCreateExtendOrReplaceStep;
    case eSBSStep_Create_Config:
    case eSBSStep_ReplaceOther_Config: return _DoCreateConfigStep;
    case eSBSStep_ExtendWired_Connections:
    case eSBSStep_ReplaceOther_Connections: return _DoConnectionsStep;
    case eSBSStep_ExtendWired_Config: return _DoExtendWiredConfigStep;
    case eSBSStep_ExtendNetworkChoice: return _DoExtendNetworkChoiceStep;
    case eSBSStep_ExtendWireless_Config: return _DoExtendWirelessConfigStep;
    case eSBSStep_Join_Config: return _DoJoinConfigStep;
    case eSBSStep_ReplaceChoice: return _DoReplaceChoiceStep;
    case eSBSStep_ReplaceNetworkChoice: return _DoReplaceNetworkChoiceStep;
    case eSBSStep_ReplaceConfiguration_Config: return _DoReplaceConfigurationConfigStep;
    case eSBSStep_ReplaceBaseStation_Config: return _DoReplaceBaseStationConfigStep;
    case eSBSStep_Restore_Config: return _DoRestoreConfigStep;
    default: return nullptr;  // 3 and 4 are pages the assistant shows itself
  }
}

}  // namespace

// Null for a number outside the table. Steps without a handler still have a name.
const char* _SBSEngine_StepName(int32_t step) {
  const StepRow* row = FindStep(step);
  return row ? row->name : nullptr;
}

// A number outside the table counts as no configuration step, so callers need no range check of
// their own.
bool _SBSEngine_IsConfigurationStep(int32_t step) {
  const StepRow* row = FindStep(step);
  return row && row->configuration;
}

MXPStatus _SBSEngine_PerformStep(StepByStepContextRef context, int32_t step) {
  if (!context) return Fail("perform step: no context", kMXPStatus_BadArgument);
  // Looked up first, so a step without a handler is refused before the context's parameters or
  // target are touched.
  const StepHandler handler = HandlerOf(step);
  if (!handler) {
    WB_LOG(sbs_engine, kLogLevelError, "### perform step: no handler for step %d\n", static_cast<int>(step));
    return kMXPStatus_Busy;
  }
  StepRun run;
  run.context = context;
  run.step = step;
  run.name = _SBSEngine_StepName(step);
  // P belongs to the last history entry, so the step passed in is expected to be the one pushed
  // last; otherwise the handler would work on another step's parameters.
  const MXPStatus status = _CopyCurrentStepParams(context, &run.params);
  if (status != kMXPStatus_NoError) return run.fail("step parameters", status);
  // Handlers use P without testing it, so a missing dictionary has to stop the run here.
  if (!run.params) return run.fail("step parameters", kMXPStatus_NoMemory);
  // A missing target is not an error at this point, since step 1 can show its page without one.
  run.target = _SBSEngine_CopyTargetBase(context);
  run.targetRef = _SBSEngine_GetTargetRef(context);
  // The run is passed by reference because findTargetAgain can change its target. A status of 0
  // says that the step is done, not that a result exists.
  return handler(run);
}
