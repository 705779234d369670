#pragma once
// Connection verification and the configuration prompts of a setup. While a
// setup writes a new base station, these steps check that its WAN port has a
// link, a DHCP lease or a PPPoE offer and the Internet, and ask the user to
// act when it has not (plug in a cable, restart the broadband device, type
// PPPoE credentials, swap cables, plug in an audio cable); after that they
// offer a guest network and sending diagnostics. Every one of them talks to
// the interface through assistant question 1, whose parameters carry a
// configuration question number.
//
// The checks poll the device's "syFl" first and then leave it to the
// system-flag monitor, which answers the pending question as soon as the
// device reports the flag; the Internet check re-checks on a 1-second timer
// that answers the same way. The first answer of a question wins.
//
// Threads: every step runs on the configuration context's serial queue
// (workers only: questions block). Each step holds one question context for
// its whole run; its monitor and timer are stopped before it returns.
// PPPoE credentials and results dictionaries appear in no log line.
#include "device/bsref/bsref.h"
#include "engines/assistant/bs_assistant.h"
#include "engines/configuration/bs_configuration.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// Configuration question numbers ("kBSAssistantCallback_Configuration_UIConfigSelector").
enum eBSConfigurationUIConfigSelector : int32_t {
  eBSConfigurationUIConfigSelector_PlugInEthernetCable = 1,   // the WAN port has no link
  eBSConfigurationUIConfigSelector_DHCPOrPPPoESeen = 2,       // no lease and no offer: restart the broadband device
  eBSConfigurationUIConfigSelector_PPPoECredentials = 3,
  eBSConfigurationUIConfigSelector_InternetCheckFailed = 4,   // restart the broadband device
  eBSConfigurationUIConfigSelector_SwapCabling = 5,           // between the source and the new base station
  eBSConfigurationUIConfigSelector_PlugInAudioCable = 6,
  eBSConfigurationUIConfigSelector_DiagnosticsAndUsage = 7,   // a prompt: no connection status
  eBSConfigurationUIConfigSelector_GuestNetwork = 8,          // a prompt: no connection status
};

// Keys of the questions' parameter dictionaries
// ("kBSAssistantCallback_Configuration_UIConfigParamDict").
inline constexpr char kBSConfigurationConnectionStatus_DeviceName[] = "kBSConfigurationConnectionStatus_DeviceName";
inline constexpr char kBSConfigurationSwapCabling_TargetBase[] = "kBSConfigurationSwapCabling_TargetBase";
inline constexpr char kBSConfigurationSwapCabling_SourceBase[] = "kBSConfigurationSwapCabling_SourceBase";
inline constexpr char kBSConfigurationUIConfig_TargetBaseKey[] = "kBSConfigurationUIConfig_TargetBaseKey";
inline constexpr char kBSConfigurationUIConfig_BaseNameKey[] = "kBSConfigurationUIConfig_BaseNameKey";
inline constexpr char kBSConfigurationUIConfig_NetworkameKey[] = "kBSConfigurationUIConfig_NetworkameKey";

// The connection status a question carries while the engine waits for the
// user (numbers 1, 2, 4, 5, 6, and 3 for the PPPoE credentials); never
// returned by a step. 0 is the all-clear.
inline constexpr MXPStatus kBSConfigurationConnectionStatus_Waiting = kMXPStatus_ConnectionFailed;            // -6753
inline constexpr MXPStatus kBSConfigurationConnectionStatus_NeedsCredentials = kMXPStatus_LoginFailed;      // -6754


// The question protocol. -6718 for a bad question context, -6705 when it has
// no parameters.

// Asks question 1 with the number, the connection status and, when given,
// the parameters, and waits. The answer's status when non-zero, else the
// wait's. With `outResults`, the answer's results dictionary is handed out
// whatever the result (none when it has none).
MXPStatus _CopyAndWaitResultsDictFromConnectionStatusUpdate(AssistantCallbackContextRef question, int32_t number,
                                                            MXPStatus connectionStatus, const wb::Dictionary* params,
                                                            wb::Ref<wb::Dictionary>* outResults);
// The all-clear: question 1 with the number and connection status 0, posted
// synchronously (the worker waits until the interface has been told, not for
// an answer). The post's status.
MXPStatus _SendAndNoWaitResultsDictFromConnectionStatusUpdate(AssistantCallbackContextRef question, int32_t number);
// A prompt (7, 8): question 1 with the number and the parameters, no
// connection status; waits. A non-zero answer, else a non-zero wait status,
// is returned without results; else 0 and the results when the answer has
// some (none otherwise).
MXPStatus _CopyAndWaitResultsDictFromUIConfigPrompt(AssistantCallbackContextRef question, int32_t number,
                                                    const wb::Dictionary* params, wb::Ref<wb::Dictionary>* outResults);

// The steps. -6705 for a bad context or a missing handle or record
// throughout.

// Waits until the device's "syFl" has a bit of `mask`: question 1 and one
// poll for the WAN link (0x200), question 2 and eight polls 1 s apart for
// any other mask; then the system-flag monitor while the question shows.
// The all-clear once the flag is seen. 0 when seen, else the answer (-6757
// a skip, -6769 back, -6771 or -6723 cancel) or the failure.
MXPStatus _VerifyConnectionWithSystemFlags(BSConfigurationContextRef context, BSRef ref, uint32_t mask);
// Verifies a new base station's WAN link, DHCP lease or PPPoE offer and the
// Internet, between reports 20 and 21. -6735 for a device without "SySt" or
// "AMon". A device whose WAN link is there and whose "waNI" is ignored is
// not verified (0, no reports). The record found after joining its network
// is handed out (none when the given one served) and used from there on.
// A skip of any check ends with 0.
MXPStatus _VerifyConnections(BSConfigurationContextRef context, BSRef ref, const wb::Dictionary* record,
                             wb::Ref<wb::Dictionary>* outRecord);
// Asks for PPPoE credentials (question 3) and imports the results, marking
// "bsIC" 2. The answer's status (0 or -6757 when the results were taken).
MXPStatus _VerifyPPPoEConnection(BSConfigurationContextRef context, BSRef ref, const wb::String* deviceName);
// No device checks PPPoE credentials: -6735 for a good context.
MXPStatus _VerifyPPPoECredentials(BSConfigurationContextRef context);
// Imports non-empty results into the model (no import choice) and sets
// "bsIC" to 2 when that worked. Nothing for a missing handle or results.
void _ImportPPPoESettings(BSRef ref, const wb::Dictionary* results);
// The device's Internet check ("mxpd.checkConnection"); when it fails,
// question 4 while a 1-second timer re-checks and answers 0 once the check
// succeeds. The all-clear after a 0.
MXPStatus _VerifyInternetConnection(BSConfigurationContextRef context, BSRef ref);
// The timer's handler: under the question context's lock, one check of the
// device in its device slot; a good one answers the pending question with 0.
// Nothing for a released context, one without a device, or a question that
// is not pending.
void __InternetCheckTimerFiredCallback(AssistantCallbackContextRef question);
// Cabling between the source and the new base station (question 5), between
// reports 20 and 21. -6727 without the target's name; -6757 without asking
// when the target's WAN link is up already.
MXPStatus _SwapConnections(BSConfigurationContextRef context);
// The audio cable (flag 0x80, question 6), between reports 22 and 23; -6757
// without asking when it is plugged in already.
MXPStatus _PluginAudioCabling(BSConfigurationContextRef context);
// The guest network prompt (8: mode 1 chosen by the user, "GstN", NAT on)
// and the diagnostics prompt (7: "AnSt"); their answers go into the model.
// -6728 for a diagnostics answer without results.
MXPStatus _ShowAdditionalConfigurationUI(BSConfigurationContextRef context);
