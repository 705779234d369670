#pragma once
// Runs one item of queued work so that an exception it throws ends at the
// queue, as one log line, and never unwinds through a queue's thread or the
// main loop. Internal to host/runtime.
#include "host/runtime/runtime_log_interim.h"

#include <exception>
#include <functional>

inline void WorkItem_Run(const char* where, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    WB_RUNTIME_LOG_FAILURE("### %s: work threw: %s", where, e.what());
  } catch (...) {
    WB_RUNTIME_LOG_FAILURE("### %s: work threw", where);
  }
}
