/*
 * Holds the single definition behind the extern declaration in the header.
 */
#include "device/basestation/basestation_log.h"

LogCategory gLogCategory_basestation_core = {
    {-1}, kLogLevelOff, nullptr, {0x21}, "basestation_core", "BaseStation", sizeof("BaseStation") - 1, nullptr, nullptr};
