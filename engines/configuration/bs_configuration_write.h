#pragma once
// Writing settings: the configuration engine's main task. It sends the
// settings changed in the target's device model with the least disruptive
// restart the device allows, keeps the host on the right Wi-Fi network
// while the device restarts, waits for the device to come back, reads it
// again and restores monitoring. Reports 12 when queued and 13 at its end,
// with 24, 18, 19 and 34 around the device write and the read's 16 and 17
// in between. A setup (a settings mode other than 0) first applies its
// options, is prepared by its mode and shows the additional prompts; a
// replacement (mode 9) restores the old base station once the new one is
// written, and report 13 then names it
// ("kBSConfigurationSetupComplete_RemovedBase").
#include "engines/configuration/bs_configuration.h"

#include <cstdint>

// -6705 for a bad context or one without a group. Claims task state 1 (a
// failure, -6709 while another task runs, is returned and nothing is
// queued), queues the write on the context's serial queue and posts report
// 12. Task state 0 and report 13 with the write's status at its end.
MXPStatus BSConfiguration_WriteSettingsAsync(BSConfigurationContextRef context);

// Within the engine.

// The pause for the network transition once the device was written.
inline constexpr uint32_t kBSConfiguration_WriteTransitionPauseSecs = 40;

// Tests only: the commit after a device write (BSCommitChanges when null),
// so that a model that cannot take the written settings can be shown.
using BSConfigurationCommitFunction = MXPStatus (*)(BSRef ref);
void _BSConfiguration_SetCommitForTesting(BSConfigurationCommitFunction commit);
