#pragma once
// Preparing a setup for its write, by the settings mode, once the setup
// options are in the target's model: a new network's connection is
// verified; a joining device's network password is settled; a restored or
// replaced configuration is imported; a source base station that the new
// one extends or replaces is read, its cabling swapped, reconfigured, and
// its settings carried into the target. And, for a replacement, restoring
// the old base station once the new one was written. Workers only: each
// blocks on the devices and on the context's assistant (joins, searches,
// questions, pauses) and ends with -6723 when the engine is cancelled.
// Passwords stay out of every log line.
#include "engines/configuration/bs_configuration.h"
#include "host/values/value.h"

#include <cstdint>

// The result key of report 13 after a replaced base station was restored
// to its factory defaults: the source base record.
inline constexpr char kBSConfigurationSetupComplete_RemovedBase[] = "kBSConfigurationSetupComplete_RemovedBase";

// The preparation of `mode` (every mode but 0; a mode without one gives
// -6735). -6705 for a bad context. The first failure.
MXPStatus _BSConfiguration_PrepareSetupMode(BSConfigurationContextRef context, uint32_t mode);

// Modes 3 and 4: the target is found again (joining its network if need
// be); mode 3 switches to the device's restore profile when it holds one
// ("syFl" 0x20000), else, as mode 4 always, imports the configuration
// options' change-log file ("path"; -6728 without) into the model. -6705
// without configuration options where they are needed.
MXPStatus _BSConfiguration_PrepareRestore(BSConfigurationContextRef context, uint32_t mode);

// Mode 2: a secured network's password is settled when the keychain and the
// model do not agree on it: asked of the user with the host's Wi-Fi off,
// else the password the host joined the network with (the user may be asked
// for it). A streaming product without its audio cable asks for it.
MXPStatus _BSConfiguration_PrepareJoin(BSConfigurationContextRef context);

// Modes 6, 7, 8, 9 and 12: the source is read (not in mode 12; in 6 to 8
// only without source settings), its WAN cable moved to the new base
// station (replace family), DWDS and its access-control default entry
// opened for the new base station's radios (mode 6), its settings carried
// into the target (not in mode 12), and the source written with its changes
// (mode 6). Mode 12 then verifies the connection as mode 1 does.
MXPStatus _BSConfiguration_PrepareSource(BSConfigurationContextRef context, uint32_t mode);

// Mode 9, once the target was written: the source is restored to factory
// defaults; `outResult` gets {"kBSConfigurationSetupComplete_RemovedBase" =
// the source base record} on success. The status, only logged by the write.
MXPStatus _BSConfiguration_RestoreReplacedSource(BSConfigurationContextRef context,
                                                 wb::Ref<wb::Dictionary>* outResult);
