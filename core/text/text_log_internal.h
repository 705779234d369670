#pragma once
// The log category shared by the text parsers of this folder. Parse failures
// of outside text are routine, so they log at verbose level.
#include "core/log/log.h"
#include "host/status.h"

WB_LOG_CATEGORY_EXTERN(text_parse);

// Logs "### <what>: <status>" and returns `status`.
MXPStatus TextParse_Fail(const char* what, MXPStatus status);
