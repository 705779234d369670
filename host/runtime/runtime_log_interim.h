#pragma once
// Failure lines ("### ...") of host/runtime until host/ has a log of its own:
// the core's logging sits above this layer and builds on it. Until then they
// go to Qt's message handler (standard error). Any thread.
#include <QtGlobal>

#define WB_RUNTIME_LOG_FAILURE(...) qWarning(__VA_ARGS__)
