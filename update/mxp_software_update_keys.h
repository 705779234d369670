#pragma once
// The three public keys that sign the update feed, tried first to third. The
// packager supplies them as a build resource (the WB_UPDATE_PUBLIC_KEYS file:
// three 294-byte DER keys, one after another); a build without it has none,
// and then nothing verifies. Tests install a table of their own. Any thread
// may call.
#include <array>
#include <cstdint>
#include <vector>

using MXPSoftwareUpdateKeyTable = std::array<std::vector<uint8_t>, 3>;

MXPSoftwareUpdateKeyTable MXPSoftwareUpdate_CopyKeyTable();
// Replaces the table for the rest of the process (tests).
void MXPSoftwareUpdate_SetKeyTable(const MXPSoftwareUpdateKeyTable& keys);
// Puts back the keys of the build.
void MXPSoftwareUpdate_RestoreBuiltInKeys();
