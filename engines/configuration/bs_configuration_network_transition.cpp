// How a device's change moves the host between Wi-Fi networks, and finding
// the device again afterwards. Passwords handled here stay out of the log:
// the lines carry network names and flags only.
#include "engines/configuration/bs_configuration_network_transition.h"

#include "device/bsref/bs_radios.h"
#include "device/bsref/bsref_radios.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_internal.h"

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::ValuePtr;

namespace {

// Directed scan for the network the host stays on: one try, either band.
constexpr int32_t kDirectedScanRetries = 1;
constexpr int32_t kDirectedScanEitherBand = 3;

// Hands `status` back unchanged, so a caller can log and return in one expression. Success logs
// nothing, which lets _BSConfiguration_JoinFinalNetwork and others wrap their last call in it
// without testing the result first.
MXPStatus _Fail(const char* what, MXPStatus status) {
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### %s: %#m\n", what, status);
  return status;
}

// A string of the model at `path` (of the value as changed, or as read).
// An absent or empty value is none: an open network has no password.
MXPStatus _CopyRadioString(BSRef ref, const char* path, bool asRead, Ref<String>* outValue) {
  ValuePtr value;
  // `asRead` picks the value last read from the device instead of the one with pending changes.
  // For a renamed radio the two differ, and the assessment compares the host's network with both.
  const MXPStatus status = asRead ? BSCopyPropertyCFOrig(ref, path, &value) : BSCopyPropertyCF(ref, path, &value);
  // Absence is a success that leaves `*outValue` untouched, so the caller must pass an empty ref
  // to tell "none" from a string left there earlier.
  if (status == kMXPStatus_Absent || status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) return status;
  // A value that is not a string ends like an empty one: success, nothing stored. A radio name
  // changed to "" therefore reaches the assessment as a null ref.
  const String* text = value ? value->asString() : nullptr;
  if (text && !text->empty() && outValue) *outValue = Ref<String>::retain(const_cast<String*>(text));
  return kMXPStatus_NoError;
}

// Null on either side gives false, so two missing names do not count as the same network. A device
// whose read name is absent thus counts as different from the host's network.
bool _Same(const String* a, const String* b) { return a && b && a->view() == b->view(); }
const char* _Text(const String* text) { return text ? text->str().c_str() : "<none>"; }

// The password of the network the host stays on: the keychain's for the
// record a directed scan finds; none when the keychain has none.
MXPStatus _CopyStayingNetworkPassword(AssistantContextRef assistant, const String* name, Ref<String>* outPassword) {
  Ref<Dictionary> scanRecord;
  MXPStatus status = BSAssistant_CopyDirectedScanForNetwork(assistant, name, nullptr, kDirectedScanRetries,
                                                            kDirectedScanEitherBand, &scanRecord);
  if (status != kMXPStatus_NoError) return _Fail("network transition: scanning for the current network", status);
  // A scan that succeeds without a record becomes a failure here, because the look-up below is
  // keyed by that record.
  if (!scanRecord) return _Fail("network transition: scanning for the current network", kMXPStatus_NoMemory);
  status = BSAssistant_CopyGetKeychainPassword(assistant, kBSAssistant_KeychainNetworkType, scanRecord.get(),
                                               outPassword);
  // A missing keychain entry does not stop the transition: the result is success with no password.
  // Other look-up failures do stop it.
  if (status == kMXPStatus_NotFound) {
    WB_LOG(bs_config, kLogLevelInfo, "network transition: no keychain password for %s\n", _Text(name));
    return kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return _Fail("network transition: the current network's password", status);
  if (!*outPassword) return _Fail("network transition: the current network's password", kMXPStatus_NoMemory);
  return kMXPStatus_NoError;
}

// The defaults are the complete answer for a host that does not move, so _AssessNetworkTransition
// can return early without filling anything in.
struct NetworkTransition {
  Ref<String> finalName, finalPassword, goingAway;
  bool mayTransition = false;
  bool mayLoseTouch = false;
};

// _BSConfiguration_CopyHostAssociation and _AssessNetworkTransition share this test, so a device
// for which the question is skipped also gets the empty judgement.
bool _ReachedThroughWiFi(const Dictionary* record) {
  return !BSUtilities_IsWideAreaOnly(record) && !BSUtilities_HasLocalWiredService(record);
}

// Settles the cases in a fixed order: device not reached through Wi-Fi, host on no network, device
// without a new name, host on the device or already on the new name, host staying where it is, and
// last the move to the new name. Later steps rely on the earlier returns: `current` and `bssid`
// are dereferenced unchecked once the second case is past. `out` must arrive with its defaults,
// since fields that do not apply are not written.
MXPStatus _AssessNetworkTransition(BSConfigurationContextRef context, const BSConfigurationHostAssociation& association,
                                   NetworkTransition* out) {
  const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  if (!_ReachedThroughWiFi(record.get())) {
    WB_LOG(bs_config, kLogLevelInfo, "network transition: the device is not reached through Wi-Fi\n");
    return kMXPStatus_NoError;
  }
  const Ref<String>& current = association.name;
  const Ref<String>& bssid = association.bssid;
  if (!current || !bssid) {
    WB_LOG(bs_config, kLogLevelInfo, "network transition: the host is on no network\n");
    return kMXPStatus_NoError;
  }
  AssistantContextRef assistant = context->assistant;
  Ref<String> newName, newPassword, readName;
  MXPStatus status = _BSConfiguration_CopyTargetNetworkNameAndPassword(context, &newName, &newPassword, &readName);
  if (status != kMXPStatus_NoError) return _Fail("network transition: the device's network", status);

  // The BSSID, not the network name, tells whether the host hangs on this very device: another
  // access point may carry the same name and stay up while the device restarts.
  const bool hostOnDevice = BSUtilities_RecordHasMACAddress(record.get(), bssid->str().c_str());
  // Set before the name checks, so the network that drops out is reported even when the device
  // will have no name and there is no final network.
  if (hostOnDevice) out->goingAway = current;
  if (!newName || newName->empty()) {
    // Without a new name there is nowhere to follow the device to. A host on the device loses
    // touch; a host elsewhere keeps all the defaults.
    out->mayLoseTouch = hostOnDevice;
    return kMXPStatus_NoError;
  }
  if (hostOnDevice || _Same(current.get(), newName.get())) {
    out->finalName = newName;
    out->finalPassword = newPassword;
    // True only when the name stays the same for the host. On "Box Network" with the device
    // renamed to "Loft Network" this is false; with the name kept, or with the host on another
    // access point already called "Loft Network", it is true.
    out->mayTransition = _Same(current.get(), newName.get());
    return kMXPStatus_NoError;
  }
  // The host is on another network on which the device is seen: it stays there.
  if (!_Same(current.get(), readName.get()) && BSUtilities_IsSeenOnWiFiNetwork(record.get(), current->str().c_str())) {
    out->finalName = current;
    out->mayTransition = true;
    // The model knows only the password of the device's own network, so the one for this network
    // has to come from the keychain. A failure here leaves `out` partly filled, which is why the
    // caller works on a local copy.
    return _CopyStayingNetworkPassword(assistant, current.get(), &out->finalPassword);
  }
  // What remains is a host on a network where the record does not show the device, or on another
  // access point with the device's old name. Either way it has to move to the new name to find the
  // device again.
  out->finalName = newName;
  out->finalPassword = newPassword;
  return kMXPStatus_NoError;
}

// Used on the error paths too, so a failed call does not leave a caller acting on a network name
// or flag from an earlier one.
void _ClearTransitionOutputs(Ref<String>* outFinalNetworkName, Ref<String>* outFinalNetworkPassword,
                             Ref<String>* outGoingAwayNetwork, bool* outNetworkMayTransition,
                             bool* outDeviceMayLoseTouch) {
  if (outFinalNetworkName) *outFinalNetworkName = nullptr;
  if (outFinalNetworkPassword) *outFinalNetworkPassword = nullptr;
  if (outGoingAwayNetwork) *outGoingAwayNetwork = nullptr;
  if (outNetworkMayTransition) *outNetworkMayTransition = false;
  if (outDeviceMayLoseTouch) *outDeviceMayLoseTouch = false;
}

}  // namespace

MXPStatus _BSConfiguration_CopyTargetNetworkNameAndPassword(BSConfigurationContextRef context, Ref<String>* outNewName,
                                                            Ref<String>* outNewPassword, Ref<String>* outReadName) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CopyTargetNetworkNameAndPassword\n");
  if (!_BSConfiguration_IsGoodContext(context)) return kMXPStatus_NotInitialized;
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  if (!target) return _Fail("the device's network: no target handle", kMXPStatus_NotFound);
  const int radio = BSGet24GHzRadioIndex(target);
  char namePath[64], passwordPath[64];
  BSBuildRadioKeyPath(namePath, sizeof namePath, radio, MXPCode("raNm"));
  BSBuildRadioKeyPath(passwordPath, sizeof passwordPath, radio, MXPCode("bsSK"));
  // The copies run in order and stop at the first failure, so after an error the earlier outs may
  // already be filled. Outs are not cleared here; callers start with empty refs.
  MXPStatus status = _CopyRadioString(target, namePath, false, outNewName);
  if (status == kMXPStatus_NoError) status = _CopyRadioString(target, namePath, true, outReadName);
  if (status == kMXPStatus_NoError) status = _CopyRadioString(target, passwordPath, false, outNewPassword);
  return _Fail("the device's network", status);
}

MXPStatus _BSConfiguration_CopyHostAssociation(BSConfigurationContextRef context,
                                               BSConfigurationHostAssociation* outAssociation) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CopyHostAssociation\n");
  // Checked ahead of the context because the out is reset next, which also empties it when the
  // context turns out to be bad.
  if (!outAssociation) return kMXPStatus_BadArgument;
  *outAssociation = {};
  if (!_BSConfiguration_IsGoodContext(context)) return kMXPStatus_NotInitialized;
  if (!_ReachedThroughWiFi(_BSConfiguration_CopyTargetBrowseRecord(context).get())) return kMXPStatus_NoError;
  Ref<String> current, bssid;
  const MXPStatus status = BSAssistant_CopyCurrentNetworkAssociationInfo(context->assistant, &current, &bssid);
  // Being on no network is a normal answer: success with both fields none, which the assessment
  // reads as "nothing to move".
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) return _Fail("network transition: the current network", status);
  // Half an association is refused, so on success callers see both fields or neither.
  if (!current || !bssid) return _Fail("network transition: the current network", kMXPStatus_NoMemory);
  outAssociation->name = current;
  outAssociation->bssid = bssid;
  return kMXPStatus_NoError;
}

MXPStatus _BSConfiguration_CopyNetworkTransitionInfo(BSConfigurationContextRef context, Ref<String>* outFinalNetworkName,
                                                     Ref<String>* outFinalNetworkPassword,
                                                     Ref<String>* outGoingAwayNetwork, bool* outNetworkMayTransition,
                                                     bool* outDeviceMayLoseTouch) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CopyNetworkTransitionInfo\n");
  BSConfigurationHostAssociation association;
  const MXPStatus status = _BSConfiguration_CopyHostAssociation(context, &association);
  if (status != kMXPStatus_NoError) {
    // The judging function clears the outs itself, but it is not reached on this path.
    _ClearTransitionOutputs(outFinalNetworkName, outFinalNetworkPassword, outGoingAwayNetwork, outNetworkMayTransition,
                            outDeviceMayLoseTouch);
    return status;
  }
  return _BSConfiguration_CopyNetworkTransitionInfoFromAssociation(context, association, outFinalNetworkName,
                                                                   outFinalNetworkPassword, outGoingAwayNetwork,
                                                                   outNetworkMayTransition, outDeviceMayLoseTouch);
}

MXPStatus _BSConfiguration_CopyNetworkTransitionInfoFromAssociation(
    BSConfigurationContextRef context, const BSConfigurationHostAssociation& association,
    Ref<String>* outFinalNetworkName, Ref<String>* outFinalNetworkPassword, Ref<String>* outGoingAwayNetwork,
    bool* outNetworkMayTransition, bool* outDeviceMayLoseTouch) {
  // Cleared ahead of every check, so each error return below leaves the outs empty and false.
  _ClearTransitionOutputs(outFinalNetworkName, outFinalNetworkPassword, outGoingAwayNetwork, outNetworkMayTransition,
                          outDeviceMayLoseTouch);
  if (!_BSConfiguration_IsGoodContext(context)) return kMXPStatus_NotInitialized;
  // The judgement is built locally and copied out only on success. If the keychain look-up fails
  // after the final name was set, for instance, the caller does not see that name.
  NetworkTransition transition;
  const MXPStatus status = _AssessNetworkTransition(context, association, &transition);
  if (status != kMXPStatus_NoError) return status;
  WB_LOG(bs_config, kLogLevelInfo,
         "finalNetworkName: %s goingAwayNetwork: %s networkMaytransition: %d deviceMayLoseTouch: %d \n",
         _Text(transition.finalName.get()), _Text(transition.goingAway.get()), transition.mayTransition,
         transition.mayLoseTouch);
  if (outFinalNetworkName) *outFinalNetworkName = transition.finalName;
  if (outFinalNetworkPassword) *outFinalNetworkPassword = transition.finalPassword;
  if (outGoingAwayNetwork) *outGoingAwayNetwork = transition.goingAway;
  if (outNetworkMayTransition) *outNetworkMayTransition = transition.mayTransition;
  if (outDeviceMayLoseTouch) *outDeviceMayLoseTouch = transition.mayLoseTouch;
  return kMXPStatus_NoError;
}

MXPStatus _BSConfiguration_LeaveGoingAwayNetwork(BSConfigurationContextRef context) {
  AssistantContextRef assistant = BSConfiguration_GetAssistantContext(context);
  MXPStatus status;
  {
    // The inner scope destroys this phase object before the one for the scan cache is created, so
    // the two do not overlap.
    BSConfigurationPhase phase("Disassociating");
    status = _DisassociateNetwork(assistant);
  }
  // The scan cache is cleared only once the host has left; a failed disassociation keeps it as it
  // was.
  if (status != kMXPStatus_NoError) return _Fail("leaving the network", status);
  BSConfigurationPhase phase("Clearing Scan Cache");
  return _Fail("clearing the scan cache", BSAssistant_ClearScanCache(assistant));
}

MXPStatus _BSConfiguration_JoinFinalNetwork(BSConfigurationContextRef context, const String* name,
                                            const String* password, uint32_t pauseSecs) {
  AssistantContextRef assistant = BSConfiguration_GetAssistantContext(context);
  if (pauseSecs > 0) {
    BSConfigurationPhase phase("Network transition pause");
    // Whatever made the sleep fail, the caller sees a cancellation, and no join is attempted.
    if (BSAssistant_SleepSecs(assistant, pauseSecs) != kMXPStatus_NoError)
      return _Fail("network transition pause", kMXPStatus_Cancelled);
  }
  // Asked after the pause, so a host that got onto the network in the meantime is not joined a
  // second time.
  if (BSAssistant_IsAssociatedToNetworkNamedAndCopyCurrentNetworkName(assistant, name, nullptr)) {
    WB_LOG(bs_config, kLogLevelInfo, "already on %s\n", _Text(name));
    return kMXPStatus_NoError;
  }
  BSConfigurationPhase phase("Joining Network");
  return _Fail("joining the final network",
               BSAssistant_JoinNetworkNameWithPasswordPrompt(assistant, name, password, true, false));
}

MXPStatus _BSConfiguration_WaitForTargetBaseAndAdopt(BSConfigurationContextRef context, const String* displayName,
                                                     const char* endPhaseName) {
  // Lives until the function returns, so the seed pause, the search and the adoption all fall
  // within it.
  BSConfigurationPhase phase("Final waiting for target base", endPhaseName);
  const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  if (!record) return _Fail("waiting for the device: no target record", kMXPStatus_BadArgument);
  AssistantContextRef assistant = context->assistant;
  // The search below waits for a changed seed, and this record has none to compare with; a fixed
  // pause goes first instead. With the search limit of 120 s, the two waits come to about 128 s.
  if (!BSUtilities_HasHailnetSeed(record.get())) {
    BSConfigurationPhase pause("No hailnet seed pause");
    if (BSAssistant_SleepSecs(assistant, kBSConfiguration_NoSeedPauseSecs) != kMXPStatus_NoError)
      return _Fail("no hailnet seed pause", kMXPStatus_Cancelled);
  }
  Ref<Dictionary> found;
  // The record from before the restart serves as the search key, so it has to be held in `record`
  // until the search is over.
  MXPStatus status = BSAssistant_CopyBrowseInfoForBase(assistant, displayName, record.get(), true,
                                                       kBSConfiguration_FinalSearchLimitSecs, &found);
  if (status != kMXPStatus_NoError) return _Fail("waiting for the device", status);
  if (!found) return _Fail("waiting for the device", kMXPStatus_NoMemory);
  // Adoption comes last: when the pause or the search fails, this function leaves the target as it
  // was.
  return _BSConfiguration_UpdateTargetBaseAfterRestart(context, found.get());
}

bool _BSConfiguration_TargetIsRemote(BSConfigurationContextRef context) {
  BSConfigurationPhase phase("Determining if base station is remote");
  // The temporary ref holds the record until the whole expression is done, so the raw pointer is
  // valid during the call.
  const bool remote = BSUtilities_IsWideAreaOnly(_BSConfiguration_CopyTargetBrowseRecord(context).get());
  WB_LOG(bs_config, kLogLevelTrace, "%s\n", remote ? "base station is remote" : "base station is not remote");
  return remote;
}
