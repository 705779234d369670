#pragma once
// What the files of AssistantNSViewController share. Main thread only.
#include "host/values/value.h"

#include <QString>

#include <cstdint>

class AssistantUIController;

inline constexpr char kAssistantStringTable[] = "SetupRecommendations";
// A property of the content box's views: true for a view that keeps its
// distance from the box's bottom edge as the box resizes (else from its top).
inline constexpr char kAssistantKeepsBottomDistance[] = "wbKeepsBottomDistance";

// Which question or prompt page is shown.
enum : int32_t {
  kAssistantConfigStep_None = 0,
  kAssistantConfigStep_PlugInEthernet = 1,
  kAssistantConfigStep_PPPoE = 3,
  kAssistantConfigStep_ResetBroadband = 4,
  kAssistantConfigStep_SwapCabling = 5,
  kAssistantConfigStep_Diagnostics = 7,
  kAssistantConfigStep_GuestNetwork = 8,
};

// The text of a key in the current table, or in `table`.
QString AssistantWindow_Text(const char* key);
QString AssistantWindow_TextFromTable(const char* key, const char* table);
// A text of the tables filled with arguments that go in as they stand (a
// null second text: one argument).
QString AssistantWindow_Format(const QString& format, const QString& first, const QString& second = QString());
// An immutable deep copy, or null.
wb::Ref<wb::Dictionary> AssistantWindow_CopyDictionary(const wb::Dictionary* dictionary);
// Certified accessories (kinds 3 and 4) have no topology picture.
inline bool AssistantWindow_IsAccessoryKind(int32_t kind) { return kind == 3 || kind == 4; }
// The unconfigured base station of the machine's recommendation, or null.
const wb::Dictionary* AssistantWindow_UnconfiguredBaseStation(const AssistantUIController* machine);
QString AssistantWindow_QString(const wb::Value* value);
