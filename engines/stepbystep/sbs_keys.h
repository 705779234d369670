#pragma once
// Keys and values of the dictionaries the step-by-step engine, its pages and
// the assistant exchange:
//   - the parameter dictionary of a step (what a page is shown with),
//   - the answer dictionary of a page (what the user chose; the same names),
//   - the result dictionary of a finished dialogue,
// with the selector choices and configuration choices they carry, the keys
// of the engine's cache and the warnings it shows. The keys of the step
// question itself (kBSAssistantCallbackKey_SBS_*) belong to the question
// exchange and live in engines/assistant/bs_assistant_callback.h.
//
// The answer and result dictionaries hold passwords (the *Password keys, and
// the answer under kSBSKey_Result_ConfigurationOptions): they reach a log
// line only through AssistantRedaction_CopyForLog.
#include <cstdint>

// Step parameter dictionary. Every value is optional unless the step needs it.
inline constexpr char kSBSKey_Step[] = "kSBSKey_Step";  // integer: the step (eSBSStep)
inline constexpr char kSBSKey_Mode[] = "kSBSKey_Mode";  // integer: kSBSMode_*
inline constexpr char kSBSKey_TargetBase[] = "kSBSKey_TargetBase";  // browse record of the new base station
// Scan record of a new device known only from a scan (recommendation pages only).
inline constexpr char kSBSKey_TargetNetwork[] = "kSBSKey_TargetNetwork";
// Array of four-character strings: the new base station's capability codes.
inline constexpr char kSBSKey_TargetBaseFeatures[] = "kSBSKey_TargetBaseFeatures";
// Integer: the choice shown as selected and, in an answer, the choice made.
inline constexpr char kSBSKey_SelectorChoice[] = "kSBSKey_SelectorChoice";
// String: the recommendation the recommendation engine proposed (step 1).
inline constexpr char kSBSKey_AutoGuessRecommendation[] = "kSBSKey_AutoGuessRecommendation";
// Dictionary: the suggestion to restore a previous configuration (steps 1, 16).
inline constexpr char kSBSKey_RestoreRecommendation[] = "kSBSKey_RestoreRecommendation";
inline constexpr char kSBSKey_NetworkScanRecordList[] = "kSBSKey_NetworkScanRecordList";  // steps 7, 9, 11
inline constexpr char kSBSKey_BrowseRecordList[] = "kSBSKey_BrowseRecordList";            // steps 6, 8, 15
inline constexpr char kSBSKey_SourceNetwork[] = "kSBSKey_SourceNetwork";  // scan record chosen or preselected
inline constexpr char kSBSKey_SourceBase[] = "kSBSKey_SourceBase";        // browse record chosen or preselected
// Array of change-log entries to choose from (step 12).
inline constexpr char kSBSKey_PreviousConfigurationList[] = "kSBSKey_PreviousConfigurationList";
// String: the stored password of the chosen network (step 9); in an answer,
// the password of the network to create.
inline constexpr char kSBSKey_NetworkPassword[] = "kSBSKey_NetworkPassword";
inline constexpr char kSBSKey_BaseName[] = "kSBSKey_BaseName";
inline constexpr char kSBSKey_NetworkName[] = "kSBSKey_NetworkName";

// Answer dictionary: the keys above, and these.
inline constexpr char kSBSKey_SourceConfiguration[] = "kSBSKey_SourceConfiguration";  // change-log entry (step 12)
inline constexpr char kSBSKey_BasePassword[] = "kSBSKey_BasePassword";
inline constexpr char kSBSKey_DiskSharing_Password[] = "kSBSKey_DiskSharing_Password";
inline constexpr char kSBSKey_SonacastPassword[] = "kSBSKey_SonacastPassword";
inline constexpr char kSBSKey_GuestNetwork_On[] = "kSBSKey_GuestNetwork_On";              // Boolean
inline constexpr char kSBSKey_GuestNetwork_Name[] = "kSBSKey_GuestNetwork_Name";          // string, when on
inline constexpr char kSBSKey_GuestNetwork_Security[] = "kSBSKey_GuestNetwork_Security";  // integer, when on
inline constexpr char kSBSKey_GuestNetwork_Password[] = "kSBSKey_GuestNetwork_Password";  // string, when secured

// Result dictionary of a configuration step.
inline constexpr char kSBSKey_Result_ConfigurationChoice[] = "kSBSKey_Result_ConfigurationChoice";  // kSBSConfigChoice_*
// The answer dictionary of the configuration page.
inline constexpr char kSBSKey_Result_ConfigurationOptions[] = "kSBSKey_Result_ConfigurationOptions";
inline constexpr char kSBSKey_Result_TargetBase[] = "kSBSKey_Result_TargetBase";
// The target's settings as read, reduced to the keys it supports.
inline constexpr char kSBSKey_Result_TargetBaseSettings[] = "kSBSKey_Result_TargetBaseSettings";
inline constexpr char kSBSKey_Result_SourceBase[] = "kSBSKey_Result_SourceBase";        // choices 1, 2, 3, 5
inline constexpr char kSBSKey_Result_SourceNetwork[] = "kSBSKey_Result_SourceNetwork";  // choice 4
inline constexpr char kSBSKey_Result_ConfigChangeLogDict[] = "kSBSKey_Result_ConfigChangeLogDict";  // choices 6, 7

// The engine's cache of lists gathered during a run.
inline constexpr char kSBSCacheKey_ScanRecordsMerged[] = "kSBSCacheKey_ScanRecordsMerged";
inline constexpr char kSBSCacheKey_ScanRecordsUnmerged[] = "kSBSCacheKey_ScanRecordsUnmerged";
// A dictionary: name of the host's network -> array of browse records.
inline constexpr char kSBSCacheKey_BrowseRecords[] = "kSBSCacheKey_BrowseRecords";
inline constexpr char kSBSCacheKey_TargetRemoteBrowseRecords[] = "kSBSCacheKey_TargetRemoteBrowseRecords";
// Reserved: the cache refuses it.
inline constexpr char kSBSCacheKey_BaseSettings[] = "kSBSCacheKey_BaseSettings";

// Warnings the steps show when a search finds nothing.
inline constexpr char kAskUserWarning_Prompt[] = "kAskUserWarning_Prompt";
// Takes the network's name as argument.
inline constexpr char kAskUserWarning_NoBaseStationsFound_OnNetwork[] = "kAskUserWarning_NoBaseStationsFound_OnNetwork";
inline constexpr char kAskUserWarning_NoBaseStationsFound_OnEthernet[] =
    "kAskUserWarning_NoBaseStationsFound_OnEthernet";

// The step number of the question that tells the interface to drop the step
// question it holds for the current page.
inline constexpr int32_t kSBSQuestionStep_ResetContext = 117;

// kSBSKey_Mode.
enum : int32_t {
  kSBSMode_StepByStep = 1,      // a page of the step-by-step dialogue
  kSBSMode_Recommendation = 2,  // the first page of a recommendation, shown by the assistant
};

// kSBSKey_SelectorChoice, by the step that offers it.
enum : int32_t {
  // Step 1.
  kSBSSelectorChoice_Create = 100,  // the default
  kSBSSelectorChoice_Extend = 200,
  kSBSSelectorChoice_Replace = 300,
  kSBSSelectorChoice_Restore = 400,
  // Step 2: create, replacing a base station that cannot hand over its configuration.
  kSBSSelectorChoice_CreateReplacingUnconfigurableProduct = 101,  // product ID 3 or 102
  kSBSSelectorChoice_CreateReplacingOldFirmware = 102,            // firmware older than 7.3.1
  // Step 4.
  kSBSSelectorChoice_ExtendWirelessly = 210,
  kSBSSelectorChoice_ExtendOverEthernet = 220,
  // Steps 7 and 8: the default; step 8 then offers only base stations that can extend.
  kSBSSelectorChoice_ExtendNetwork = 211,
  // Step 8: join the maker's network as a client.
  kSBSSelectorChoice_ExtendJoinVanto = 212,
  // Step 10.
  kSBSSelectorChoice_ReplaceWiFiBaseStation = 310,
  kSBSSelectorChoice_ReplaceWithPreviousConfiguration = 320,
  kSBSSelectorChoice_ReplaceOtherRouter = 330,  // a router of another maker, on Ethernet
  // Step 15: what becomes of the replaced base station (text key suffix).
  kSBSSelectorChoice_ReplacedBaseExtends = 311,         // "Extend"
  kSBSSelectorChoice_ReplacedBaseJoins = 312,           // "Join"
  kSBSSelectorChoice_ReplacedBaseRestored = 313,        // "Restore"; the default
  kSBSSelectorChoice_ReplacedBaseUnconfigurable = 314,  // "Unconfigurable"
};

// kSBSKey_Result_ConfigurationChoice: what the setup does.
enum : int32_t {
  kSBSConfigChoice_Create = 1,                // steps 2, 14
  kSBSConfigChoice_ExtendOverEthernet = 2,    // step 6, or 8 when the chosen base is wired to the new one
  kSBSConfigChoice_ExtendWirelessly = 3,      // step 8
  kSBSConfigChoice_JoinNetwork = 4,           // step 9
  kSBSConfigChoice_Replace = 5,               // step 15
  kSBSConfigChoice_ReplaceConfiguration = 6,  // step 12
  kSBSConfigChoice_Restore = 7,               // step 16
};
