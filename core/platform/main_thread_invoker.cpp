/*
 * Defines the single log category that all instantiations of the invoker share.
 */
#include "core/platform/main_thread_invoker.h"

WB_LOG_CATEGORY_DEFINE(main_thread_invoker, "main_thread_invoker", kLogLevelOff, 0);
