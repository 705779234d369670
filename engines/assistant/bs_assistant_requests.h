#pragma once
// The requests through which the engines reach the host's Wi-Fi, the
// keychain, the user and the DNS-SD browse. Each runs on an engine's worker
// and blocks it until it has an answer: most are one question
// (bs_assistant_callback.h), some combine questions with the waits of
// bs_assistant_waits.h, a few loop around those. -6718 means a bad assistant
// context and -6705 a missing required argument throughout; values handed
// out by the Copy forms are the caller's. Workers only (questions and waits
// refuse the main thread).
#include "engines/assistant/bs_assistant.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// Keychain kinds of the password questions.
inline constexpr char kBSAssistant_KeychainBaseStationType[] = "keychainBaseStationType";
inline constexpr char kBSAssistant_KeychainNetworkType[] = "keychainNetworkType";

// Sleeps on the program's clock: 0 at the end (at once for 0 seconds),
// -6723 as soon as the context is cancelled or released (or is bad).
MXPStatus BSAssistant_SleepSecs(AssistantContextRef context, uint32_t seconds);

// Questions (each one question context, posted and waited for).

// Question 12: the configuration change logs, of one device (its MAC
// address) or all, covering `keys` when given. -6728 without logs in the answer.
MXPStatus BSAssistant_CopyConfigurationChangeLogs(AssistantContextRef context, const wb::String* macAddress,
                                                  const wb::Array* keys, wb::Ref<wb::Array>* outLogs);
// Question 9: the current network's name and BSSID (each out optional, not
// both null). The answer's status as it stands (-6727 on no network).
MXPStatus BSAssistant_CopyCurrentNetworkAssociationInfo(AssistantContextRef context, wb::Ref<wb::String>* outName,
                                                        wb::Ref<wb::String>* outBSSID);
// True when the host's current network is named exactly `name`.
bool BSAssistant_IsAssociatedToNetworkNamedAndCopyCurrentNetworkName(AssistantContextRef context,
                                                                    const wb::String* name,
                                                                    wb::Ref<wb::String>* outCurrentName);
// Question 10 with a link-change wait: 0 once the host is on no network
// (at once when question 9 then finds it on none), -6722 after 60 seconds.
MXPStatus _DisassociateNetwork(AssistantContextRef context);
// Question 11.
MXPStatus BSAssistant_ClearScanCache(AssistantContextRef context);
// Question 8, judged by its records alone: -6727 for none.
MXPStatus BSAssistant_CopyScanForNetworks(AssistantContextRef context, bool flag, wb::Ref<wb::Array>* outRecords);
// Question 7: the record of the browse record's device, else the first of
// that name in the band (1 2.4 GHz, 2 5 GHz, 3 either). -6727 when none.
MXPStatus BSAssistant_CopyDirectedScanForNetwork(AssistantContextRef context, const wb::String* name,
                                                 const wb::Dictionary* browseRecord, int32_t retries, int32_t band,
                                                 wb::Ref<wb::Dictionary>* outRecord);
// Question 14. Kind "keychainBaseStationType": `item` is a browse record;
// any other kind: a scan record.
MXPStatus BSAssistant_CopyGetKeychainPassword(AssistantContextRef context, const char* kind,
                                              const wb::Dictionary* item, wb::Ref<wb::String>* outPassword);
// Question 15.
MXPStatus BSAssistant_SetKeychainPassword(AssistantContextRef context, const char* kind, const wb::String* account,
                                          const wb::String* deviceName, const wb::String* password);
// Question 13. A remember choice in the answer becomes the context's
// keychain choice of that kind.
MXPStatus BSAssistant_CopyAskUserForPassword(AssistantContextRef context, const char* kind,
                                             const wb::String* deviceName, wb::Ref<wb::String>* outPassword);
// Question 3: 0 when the user confirmed. Every argument but the two keys may be null.
MXPStatus BSAssistant_WarnUser(AssistantContextRef context, const wb::String* promptKey,
                               const wb::String* promptParam1, const wb::String* promptParam2,
                               const wb::String* messageKey, const wb::String* messageParam1,
                               const wb::String* messageParam2, const wb::String* okKey,
                               const wb::String* cancelKey);
// Question 2: the answer's status.
MXPStatus _JoinNetwork(AssistantContextRef context, const wb::Dictionary* scanRecord, const wb::String* password,
                       int32_t rememberChoice);

// Joins.

// Joins the network and waits for the link (60 s), then for an IPv6 address
// that is no longer tentative. On -16 with `prompt` the user is asked for
// the password and the join runs again with it; a typed password is stored
// when the save-Wi-Fi-password choice is on and it differs from `password`.
// Reports 5 and 6.
MXPStatus BSAssistant_JoinNetworkWithPasswordPrompt(AssistantContextRef context, const wb::Dictionary* scanRecord,
                                                    const wb::String* password, bool remember, bool prompt);
// The same; after a join that succeeded `outPassword` (optional) gets the
// password the network took (none for an open one): `password`, or the one
// the user typed.
MXPStatus BSAssistant_JoinNetworkWithPasswordPromptCopyingPassword(AssistantContextRef context,
                                                                   const wb::Dictionary* scanRecord,
                                                                   const wb::String* password, bool remember,
                                                                   bool prompt, wb::Ref<wb::String>* outPassword);
// Scans for the name and joins it: 21 attempts 6 s apart while waiting for
// the network to appear (then -6727), 3 otherwise; -3905 and -6727 of a join
// lead to the next attempt.
MXPStatus BSAssistant_JoinNetworkNameWithPasswordPrompt(AssistantContextRef context, const wb::String* name,
                                                        const wb::String* password, bool waitForNetwork,
                                                        bool prompt);
// Joins the scan record's network unless the host is on it, then finds the
// base station whose MAC is the joined BSSID (60 s).
MXPStatus BSAssistant_JoinNetworkAndBrowseForTheBaseStation(AssistantContextRef context,
                                                            const wb::Dictionary* scanRecord, bool unused,
                                                            wb::Ref<wb::Dictionary>* outRecord);

// Browses.

// Joins the record's Wi-Fi network when the host is not on it, then finds
// the device again (120 s with `longSearch`, else 60 s). A record seen
// through no Wi-Fi and without "connectionTypes", or one already on the
// host's network without them, gives 0 and no record.
MXPStatus BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded(
    AssistantContextRef context, const wb::Dictionary* record, bool changedSeedRequired, bool longSearch,
    bool prompt, wb::Ref<wb::String>* outCurrentName, wb::Ref<wb::Dictionary>* outRecord);
// Finds the device of the template's "raMA" within the limit; with
// `changedSeedRequired` its record must not repeat the template's "hlSd".
// Reports 7 and 8. -6727 when it is not found.
MXPStatus BSAssistant_CopyBrowseInfoForBase(AssistantContextRef context, const wb::String* displayName,
                                            const wb::Dictionary* browseTemplate, bool changedSeedRequired,
                                            int32_t limitSeconds, wb::Ref<wb::Dictionary>* outRecord);
// Every base station seen in "local." within the limit. Reports 3 and 4.
MXPStatus BSAssistant_CopyBrowsedDevices(AssistantContextRef context, int32_t limitSeconds,
                                         wb::Ref<wb::Array>* outRecords);
MXPStatus BSAssistant_CopyBrowsedDeviceWithMACAddress(AssistantContextRef context, const wb::String* macAddress,
                                                      int32_t limitSeconds, wb::Ref<wb::Dictionary>* outRecord);
// Browse rounds of limit / rounds seconds (3 rounds with a stop MAC, else 1)
// with 5-s pauses, until the deadline. A seed is required of the stop record
// until five rounds ended with a duplicate.
MXPStatus _CopyBrowsedDevicesWithTimeout(AssistantContextRef context, const wb::String* stopMAC,
                                         const wb::Value* seed, bool everyDomain, int32_t limitSeconds,
                                         wb::Ref<wb::Array>* outRecords);
// Directed scans, 6 s apart, until the network is gone (0) or for 21 rounds (0).
MXPStatus BSAssistant_ScanForNetworkUntilBaseNOTFound(AssistantContextRef context, const wb::String* name,
                                                      const wb::Dictionary* browseRecord);

// Readers of a settings "WiFi" dictionary and of capability lists.

// Each out optional, at least one given (-6705).
MXPStatus BSAssistant_CopyRadioSummary(const wb::Dictionary* wifi, uint32_t* outMode, wb::Ref<wb::String>* outName,
                                       bool* outGuest, bool* outWDS);
// Whether the big-endian 32-bit codes of `list` include `code`.
bool BSAssistant_CodeListContainsCode(const wb::Data* list, uint32_t code);
