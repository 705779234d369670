#pragma once
// Progress reports: a worker posts a selector, a status and an optional
// parameter; the report is queued to the main thread in posting order and
// handed there to the progress callback registered in the assistant context
// at delivery time. Reports of a context released before delivery are
// dropped. Posting never blocks and returns nothing; any thread may post.
#include "engines/assistant/bs_assistant.h"
#include "host/values/value.h"

#include <cstdint>

// One numbering shared by every engine; the recommendation engine gives 12
// to 16 meanings of its own.
enum eBSConfigurationProgressSelector : uint32_t {
  eBSConfigurationProgressSelector_ScanStart = 1,
  eBSConfigurationProgressSelector_ScanComplete = 2,
  eBSConfigurationProgressSelector_BrowseStart = 3,
  eBSConfigurationProgressSelector_BrowseComplete = 4,
  eBSConfigurationProgressSelector_JoinStart = 5,
  eBSConfigurationProgressSelector_JoinComplete = 6,
  eBSConfigurationProgressSelector_WaitForBaseStart = 7,
  eBSConfigurationProgressSelector_WaitForBaseComplete = 8,
  eBSConfigurationProgressSelector_DirectedScanStart = 9,
  eBSConfigurationProgressSelector_DirectedScanComplete = 10,
  eBSConfigurationProgressSelector_BusyStateChanged = 11,
  eBSConfigurationProgressSelector_Start = 12,
  eBSConfigurationProgressSelector_Complete = 13,
  eBSConfigurationProgressSelector_ExaminingNewBase = 14,
  eBSConfigurationProgressSelector_AutoGuessStart = 15,
  eBSConfigurationProgressSelector_ReadStart = 16,
  eBSConfigurationProgressSelector_ReadComplete = 17,
  eBSConfigurationProgressSelector_WriteStart = 18,
  eBSConfigurationProgressSelector_WriteComplete = 19,
  eBSConfigurationProgressSelector_VerifyConnectionStart = 20,
  eBSConfigurationProgressSelector_VerifyConnectionComplete = 21,
  eBSConfigurationProgressSelector_PluginConnectionStart = 22,
  eBSConfigurationProgressSelector_PluginConnectionComplete = 23,
  eBSConfigurationProgressSelector_AdditionalConfigurationDone = 24,
  eBSConfigurationProgressSelector_RPCStart = 25,
  eBSConfigurationProgressSelector_RPCComplete = 26,
  eBSConfigurationProgressSelector_TaskStart = 27,
  eBSConfigurationProgressSelector_TaskComplete = 28,
  eBSConfigurationProgressSelector_FirmwareUploadProgress = 29,
  eBSConfigurationProgressSelector_DiskTaskProgress = 30,
  eBSConfigurationProgressSelector_MonitoringStateChanged = 31,
  eBSConfigurationProgressSelector_SettingChanged = 32,
  eBSConfigurationProgressSelector_SettingsCommitted = 34,
  eBSConfigurationProgressSelector_MonitoringMessage = 133,
};

// Keys of the parameter dictionary the callback receives.
inline constexpr char kBSAssistantProgressKey_DictionaryParameter[] = "BSAssistantProgressKey_DictionaryParameter";
inline constexpr char kBSAssistantProgressKey_StringParameter[] = "BSAssistantProgressKey_StringParameter";
inline constexpr char kBSAssistantProgressKey_NumberParameter[] = "kBSAssistantProgressKey_NumberParameter";

// Keys of a queued report.
inline constexpr char kProgressParam_ProgressSelector[] = "kProgressParam_ProgressSelector";
inline constexpr char kProgressParam_OSStatus[] = "kProgressParam_OSStatus";
inline constexpr char kProgressParam_DictionaryParam[] = "kProgressParam_DictionaryParam";

// Posted on the default notification center right after report 11 reached
// the callback; its user info is the report's parameters plus
// kProgressParam_OSStatus.
inline constexpr char kBSAssistant_BusyStateChangeNotification[] = "com.vanto.wavebox.assistant.BusyStateChange";

// Nothing is built without a good context and a registered progress callback.
// A null dictionary or string posts a report without parameters.
void BSAssistant_ProgressWithDictionary(AssistantContextRef context, uint32_t selector, MXPStatus status,
                                        const wb::Dictionary* dictionary);
void BSAssistant_ProgressWithString(AssistantContextRef context, uint32_t selector, MXPStatus status,
                                    const wb::String* string);
void BSAssistant_ProgressWithNumber(AssistantContextRef context, uint32_t selector, MXPStatus status,
                                    int64_t number);
void BSAssistant_ProgressWithNumberAndDictionary(AssistantContextRef context, uint32_t selector, int64_t number,
                                                 MXPStatus status, const wb::Dictionary* dictionary);
