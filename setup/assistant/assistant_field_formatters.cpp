/*
 * Forwards each request for a field's formatter to one registered function pointer, and answers
 * false with a log line while none is registered.
 */
#include "setup/assistant/assistant_field_formatters.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_DEFINE(assistant_formatters, "assistant_formatters", kLogLevelNotice, 0);

namespace {

AssistantFieldFormatterAttacher gAttacher = nullptr;

}  // namespace

void AssistantFieldFormatters_SetAttacher(AssistantFieldFormatterAttacher attacher) { gAttacher = attacher; }

bool AssistantFieldFormatters_Attach(QLineEdit* field, AssistantFieldFormatter kind) {
  if (!gAttacher) {
    WB_LOG(assistant_formatters, kLogLevelNotice, "### no field formatters registered: field %d unguarded\n",
           static_cast<int>(kind));
    return false;
  }
  // A null field gives false without reaching the attacher.
  return field && gAttacher(field, kind);
}
