/*
 * Starts threads through the function under test and has each read its own name back from the
 * system, which shows the cut that was applied.
 */
#include "core/platform/named_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <pthread.h>

static std::string NameOfThreadRunning(const std::string& name) {
  std::promise<std::string> seen;
  auto future = seen.get_future();
  EXPECT_EQ(NamedThread_Detach(name, [&seen] {
              char buffer[32] = {};
              pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
              seen.set_value(buffer);
            }),
            kMXPStatus_NoError);
  // A detached thread cannot be joined, so the future is the only signal that it ran; the bound
  // keeps a failure from hanging the test.
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "<timed out>";
  return future.get();
}

TEST(NamedThread, CarriesItsNameCutToTheSystemLimit) {
  EXPECT_EQ(NameOfThreadRunning("scanWorker"), "scanWorker");
  EXPECT_EQ(NameOfThreadRunning("performInstallOfFirmware:"), "performInstallO");
  // A cut never splits a character: 14 ASCII bytes and a 2-byte character.
  EXPECT_EQ(NameOfThreadRunning("abcdefghijklmn\xc3\xa9"), "abcdefghijklmn");
}
