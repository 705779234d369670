#pragma once
// Log forms of the dictionaries the engines exchange with the interface:
// every secret (a property the descriptor table marks as secure text, a
// password key of the questions, setup options or step dictionaries, the
// whole results dictionary of a configuration question) is replaced, at any
// depth, so that a log line never carries one. Any thread.
#include "host/values/value.h"

// The text that stands in for a secret.
inline constexpr char kAssistantRedaction_Mask[] = "<redacted>";

enum : uint32_t {
  kAssistantRedaction_Default = 0,
  // "BSAssistantCallback_String" holds a password (questions 13 to 15).
  kAssistantRedaction_StringIsSecret = 1,
};

// True when a value stored under `key` is a secret.
bool AssistantRedaction_IsSecretKey(const wb::Value* key, uint32_t options);

// A copy of `value` with every secret replaced by kAssistantRedaction_Mask;
// shares what holds no secret. Null for null.
wb::ValuePtr AssistantRedaction_CopyForLog(const wb::Value* value, uint32_t options);

// The options for the parameters and answer of a question selector.
uint32_t AssistantRedaction_OptionsForQuestion(int32_t selector);
