#pragma once
// Configuration files over handles: settings handles made from a settings
// dictionary or from the bytes of an exported configuration file, the
// import of settings into a handle (from a dictionary or from a change-log
// file), and the export of a handle's settings as file bytes.
//
// Threads: as any handle operation; BSImportFromConfigFile reads a file and
// refuses the main thread.
#include "device/bsref/bsref.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A settings handle over a configuration dictionary (with its "VANTO-CONFIG"
// key) opened as a file; no password or an empty one opens no secure part
// (-16 when the dictionary has one). -4 for a missing out or dictionary.
MXPStatus BSCreateWithSettings(BSRef* outRef, const wb::Dictionary* settings, const char* password);
// BSCreateFromSecuredConfigFileData with the empty password: a file with a
// secure part gives -16.
MXPStatus BSCreateFromConfigFileData(BSRef* outRef, const uint8_t* bytes, size_t length);
// A settings handle over exported file bytes. No password (nullptr) opens
// the file without its secure settings; an empty or wrong one gives -16.
// -4 for a missing out or bytes. On failure nothing is handed out.
MXPStatus BSCreateFromSecuredConfigFileData(BSRef* outRef, const uint8_t* bytes, size_t length,
                                            const char* password);
// Parses file bytes without making a handle; either out may be null.
MXPStatus BSPrepareConfigFileImport(const uint8_t* bytes, size_t length, wb::Ref<wb::Dictionary>* outFile,
                                    bool* outHasSecureProperties);
// Imports the settings as pending changes; `reference` serves the merge of
// radio arrays; a nonzero choice filters out device-specific and read-only
// codes. -4 for a missing handle.
MXPStatus BSImportFromDictionary(BSRef ref, const wb::Dictionary* reference, const wb::Dictionary* settings,
                                 int choice);
// Imports the newest configuration of a change-log file as pending changes:
// only the settings the log holds (it holds no secure one, so the target
// keeps its passwords), opened and normalised on a settings handle of their
// own first. -6705 for a missing handle or path, -6703 on the main thread,
// the file's error, -6728 for a file that is no change log.
MXPStatus BSImportFromConfigFile(BSRef ref, const char* path, int choice);
// The settings as file bytes (current values). -4 for a missing handle or out.
MXPStatus BSCopyConfigFileData(BSRef ref, bool includeSecureProperties, std::vector<uint8_t>* outBytes);
