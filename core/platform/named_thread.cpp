/*
 * Starts a detached thread that names itself before running the work, and turns a failed start
 * into a logged status instead of an exception.
 */
#include "core/platform/named_thread.h"

#include "core/log/log.h"
#include "core/text/name_text.h"

#include <pthread.h>
#include <system_error>
#include <thread>

WB_LOG_CATEGORY_DEFINE(named_thread, "named_thread", kLogLevelOff, 0);

// The kernel limits thread names to 15 bytes; cut on a character boundary.
static std::string _ThreadNameFor(const std::string& name) {
  return name.substr(0, UTF8_TruncatedLength(name.data(), name.size(), 15));
}

MXPStatus NamedThread_Detach(const std::string& name, std::function<void()> work) {
  std::string threadName = _ThreadNameFor(name);
  try {
    // The closure owns both the name and the work, since the thread may outlive this call and the
    // caller's arguments.
    std::thread thread([threadName, work = std::move(work)] {
      pthread_setname_np(pthread_self(), threadName.c_str());
      work();
    });
    thread.detach();
  } catch (const std::system_error& error) {
    WB_LOG(named_thread, kLogLevelError, "### start thread %s: %s\n", threadName.c_str(), error.what());
    return kMXPStatus_NoMemory;
  }
  return kMXPStatus_NoError;
}
