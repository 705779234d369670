#pragma once
// What the source files of WBSetupController share: their log category and
// the typed reads of property values. Main thread unless said otherwise.
#include "core/log/log.h"
#include "host/values/value.h"

#include <string>

WB_LOG_CATEGORY_EXTERN(setup_controller);

// The string, or null for no value or one of another kind. Any thread.
inline wb::Ref<wb::String> WBSetupController_StringOf(const wb::ValuePtr& value) {
  return wb::Ref<wb::String>::retain(value ? value->asString() : nullptr);
}
