// Fuzzes control strings as they arrive from outside the program (the
// distributed notification, the preference): parsing, pattern matching,
// level texts, flags and outputs. Outside text never opens a file, so the
// fuzzer cannot reach the file system through it.
#include "core/log/log.h"
#include "core/log/log_internal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

WB_LOG_CATEGORY_DEFINE(fuzz_first, "fuzz_first", 1000, 0x41);
WB_LOG_CATEGORY_DEFINE(FuzzSecond, "FuzzSecond", 65535, 0x21);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  LogUtils_ResetForTesting(false);
  LogCategory_Check(&gLogCategory_fuzz_first, 0);
  {
    LogLockGuard guard;
    LogUtils_ApplyConfigLocked(text.c_str(), LogConfigSource::Outside);
  }
  LogCategory_Check(&gLogCategory_FuzzSecond, 0);
  LogUtils_ParseLevel(text.c_str());
  char* listing = nullptr;
  if (LogUtils_Show(&listing) == 0) std::free(listing);
  return 0;
}
