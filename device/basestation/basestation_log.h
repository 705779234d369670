#pragma once
// The device model's log category ("basestation_core", label "BaseStation").
#include "core/log/log.h"

WB_LOG_CATEGORY_EXTERN(basestation_core);
