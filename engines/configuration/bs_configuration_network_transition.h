#pragma once
// What the tasks that change or restart a device share about the host's
// Wi-Fi: judging how the device's change moves the host between networks,
// leaving the network that goes away, joining the final network, and
// waiting for the device to come back and adopting it. Workers only (each
// blocks on questions, waits or pauses of the context's assistant).
#include "engines/configuration/bs_configuration.h"
#include "host/values/value.h"

#include <cstdint>

// The pause of "No hailnet seed pause" and the limit of the final search.
inline constexpr uint32_t kBSConfiguration_NoSeedPauseSecs = 8;
inline constexpr int32_t kBSConfiguration_FinalSearchLimitSecs = 120;

// The target model's 2.4 GHz radio: the network name it will have ("raNm"
// as changed), its password ("bsSK" as changed) and the name last read from
// the device. -6718 for a bad context, -6727 without a target handle; the
// first failing copy's status. Each out optional. The password is the
// caller's to keep out of every log line.
MXPStatus _BSConfiguration_CopyTargetNetworkNameAndPassword(BSConfigurationContextRef context,
                                                            wb::Ref<wb::String>* outNewName,
                                                            wb::Ref<wb::String>* outNewPassword,
                                                            wb::Ref<wb::String>* outReadName);

// How the device's change moves the host: the network the host must be on
// once the device is back and its password, the network the host is on now
// that drops out while the device restarts, whether the host stays on a
// network of the same name that drops for a while, and whether the host is
// on the device's own network while the device will have no network name.
// All empty and false, result 0, for a device the host reaches by wire or
// only remotely, and for a host on no network. -6718 for a bad context;
// -6728 for an association without name or BSSID; the failures of the
// question, the model and the password look-up. Logs the outcome (names and
// flags only). Each out optional.
MXPStatus _BSConfiguration_CopyNetworkTransitionInfo(BSConfigurationContextRef context,
                                                     wb::Ref<wb::String>* outFinalNetworkName,
                                                     wb::Ref<wb::String>* outFinalNetworkPassword,
                                                     wb::Ref<wb::String>* outGoingAwayNetwork,
                                                     bool* outNetworkMayTransition, bool* outDeviceMayLoseTouch);

// The host's Wi-Fi network as a transition is judged from it: its name and
// BSSID. Both none, and no question asked, for a device the host reaches by
// wire or only remotely; both none for a host on no network. -6718 for a
// bad context, -6705 without an out; -6728 for an association without name
// or BSSID; the question's failures. A task whose command may take the
// device's network away at once asks before the command, and judges the
// transition from the answer afterwards.
struct BSConfigurationHostAssociation {
  wb::Ref<wb::String> name;
  wb::Ref<wb::String> bssid;
};
MXPStatus _BSConfiguration_CopyHostAssociation(BSConfigurationContextRef context,
                                               BSConfigurationHostAssociation* outAssociation);
// The judgement of _BSConfiguration_CopyNetworkTransitionInfo from an
// association asked for earlier.
MXPStatus _BSConfiguration_CopyNetworkTransitionInfoFromAssociation(
    BSConfigurationContextRef context, const BSConfigurationHostAssociation& association,
    wb::Ref<wb::String>* outFinalNetworkName, wb::Ref<wb::String>* outFinalNetworkPassword,
    wb::Ref<wb::String>* outGoingAwayNetwork, bool* outNetworkMayTransition, bool* outDeviceMayLoseTouch);

// Phases "Disassociating" and "Clearing Scan Cache": the host leaves its
// network and forgets what it saw; the first failure.
MXPStatus _BSConfiguration_LeaveGoingAwayNetwork(BSConfigurationContextRef context);

// With `pauseSecs`, phase "Network transition pause" (-6723 when cancelled);
// then, unless the host is on it already, phase "Joining Network": the
// final network by name with its password, waiting for it to appear,
// without a password prompt.
MXPStatus _BSConfiguration_JoinFinalNetwork(BSConfigurationContextRef context, const wb::String* name,
                                            const wb::String* password, uint32_t pauseSecs);

// Phase "Final waiting for target base" (its end line `endPhaseName`): a
// target record without a DNS-SD seed first pauses 8 s ("No hailnet seed
// pause"); then the device of the record's "raMA" is searched for with a
// changed seed, 120 s, shown as `displayName` (may be null), and the record
// found is adopted (_BSConfiguration_UpdateTargetBaseAfterRestart). -6705
// without a target record; -6728 for a search that succeeds without one.
MXPStatus _BSConfiguration_WaitForTargetBaseAndAdopt(BSConfigurationContextRef context,
                                                     const wb::String* displayName, const char* endPhaseName);

// Phase "Determining if base station is remote": true for a target record
// reached only through a wide-area domain.
bool _BSConfiguration_TargetIsRemote(BSConfigurationContextRef context);
