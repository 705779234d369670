#pragma once
// Runs one item of queued work so that an exception it throws ends at the
// queue, as one log line, and never unwinds through a queue's thread or the
// main loop. Internal to host/runtime.
#include "host/hostlog/host_log.h"

#include <exception>
#include <functional>

inline void WorkItem_Run(const char* where, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    HostLog_Failure("%s: work threw: %s", where, e.what());
  } catch (...) {
    HostLog_Failure("%s: work threw", where);
  }
}
