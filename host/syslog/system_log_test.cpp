#include "host/syslog/system_log.h"

#include <thread>

#include <gtest/gtest.h>
#include <syslog.h>

TEST(SystemLog, TypesMapToSyslogPriorities) {
  struct {
    SystemLogType type;
    int priority;
    const char* name;
  } cases[] = {{SystemLogType::Debug, LOG_DEBUG, "debug"},
               {SystemLogType::Info, LOG_INFO, "info"},
               {SystemLogType::Default, LOG_NOTICE, "default"},
               {SystemLogType::Error, LOG_ERR, "error"},
               {SystemLogType::Fault, LOG_CRIT, "fault"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SystemLog_Priority(c.type), c.priority);
    EXPECT_STREQ(SystemLog_TypeName(c.type), c.name);
  }
}

TEST(SystemLog, CaptureReadsBackLinesAndTypesWithoutTrailingNewline) {
  SystemLogCapture capture;
  SystemLog_Write(SystemLogType::Error, "### it failed\n");
  SystemLog_Write(SystemLogType::Info, "100%s of text, not a format");
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].type, SystemLogType::Error);
  EXPECT_EQ(lines[0].text, "### it failed");
  EXPECT_EQ(lines[1].type, SystemLogType::Info);
  EXPECT_EQ(lines[1].text, "100%s of text, not a format");
  capture.clear();
  EXPECT_TRUE(capture.lines().empty());
}

TEST(SystemLog, CaptureMaskDisablesAndDropsTypes) {
  SystemLogCapture capture;
  capture.setEnabledMask(1u << static_cast<unsigned>(SystemLogType::Fault));
  EXPECT_TRUE(SystemLog_IsTypeEnabled(SystemLogType::Fault));
  EXPECT_FALSE(SystemLog_IsTypeEnabled(SystemLogType::Debug));
  SystemLog_Write(SystemLogType::Debug, "dropped");
  SystemLog_Write(SystemLogType::Fault, "kept");
  EXPECT_EQ(capture.texts(), std::vector<std::string>{"kept"});
}

TEST(SystemLog, NestedCaptureTakesOverUntilDestroyed) {
  SystemLogCapture outer;
  {
    SystemLogCapture inner;
    SystemLog_Write(SystemLogType::Info, "inner");
    EXPECT_EQ(inner.texts(), std::vector<std::string>{"inner"});
  }
  SystemLog_Write(SystemLogType::Info, "outer");
  EXPECT_EQ(outer.texts(), std::vector<std::string>{"outer"});
}

TEST(SystemLog, ConcurrentWritersAllLand) {
  SystemLogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 250; ++i) SystemLog_Write(SystemLogType::Default, "line");
    });
  }
  EXPECT_TRUE(capture.waitForLines(1000, std::chrono::seconds(10)));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(capture.lines().size(), 1000u);
  EXPECT_FALSE(capture.waitForLines(1001, std::chrono::milliseconds(1)));
}
