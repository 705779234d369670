/*
 * Checks the log sink from two sides: what an installed capture reads back, and what leaves it as
 * datagrams to a local socket or as a copy on descriptor 2. The capture tests need no logger at
 * all, since a capture takes the lines first. The socket tests bind a listener of their own, point
 * the sink at it and read the entries in the order they were written. The logger path, the copy
 * switch and the syslog mask belong to the whole process, so a test that changes one puts it back
 * before it ends.
 */
#include "host/syslog/system_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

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
    // Names the row in a failure message, since all rows share the same two expectations.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SystemLog_Priority(c.type), c.priority);
    EXPECT_STREQ(SystemLog_TypeName(c.type), c.name);
  }
}

TEST(SystemLog, CaptureReadsBackLinesAndTypesWithoutTrailingNewline) {
  SystemLogCapture capture;
  SystemLog_Write(SystemLogType::Error, "### it failed\n");
  // Used as a format, the "%s" would read an argument that was never passed. The exact comparison
  // below shows that the text is stored as it came.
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
  // Fault is the fifth enumerator, value 4, so the mask is 1 << 4 = 0x10. Debug is bit 0 and
  // therefore off.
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
    // The inner scope ends before "outer" is written, so the destructor has to put the outer
    // capture back. The outer one then holds exactly one line, which also shows that "inner" was
    // not delivered to both.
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
  // Four threads write 250 lines each, 1000 in all. Waiting before the join lets the wait run
  // against writers that may still be appending.
  EXPECT_TRUE(capture.waitForLines(1000, std::chrono::seconds(10)));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(capture.lines().size(), 1000u);
  EXPECT_FALSE(capture.waitForLines(1001, std::chrono::milliseconds(1)));
}

// The copy goes to file descriptor 2, so the test points it at a pipe.
TEST(SystemLog, CopyToStandardErrorCarriesEachLineOnlyWhileOn) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
  // Keeps the real standard error reachable under another descriptor while descriptor 2 refers to
  // the pipe.
  const int savedStderr = dup(STDERR_FILENO);
  ASSERT_GE(savedStderr, 0);
  ASSERT_EQ(dup2(pipeFds[1], STDERR_FILENO), STDERR_FILENO);
  // The write end stays open, so an empty pipe never reads as end of file. The loop ends because
  // the non-blocking read fails instead of waiting.
  auto drain = [&] {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(got));
    return text;
  };

  SystemLog_SetCopyToStandardError(true);
  SystemLog_Write(SystemLogType::Error, "### copied line\n");
  const std::string copied = drain();
  SystemLog_SetCopyToStandardError(false);
  SystemLog_Write(SystemLogType::Error, "### not copied line");
  const std::string after = drain();

  // Descriptor 2 goes back before the read end closes; otherwise later writes to standard error
  // would go to a pipe without a reader.
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  close(pipeFds[0]);
  close(pipeFds[1]);
  EXPECT_NE(copied.find("### copied line"), std::string::npos) << copied;
  EXPECT_EQ(after.find("not copied"), std::string::npos) << after;
}

namespace {

// A logger's datagram socket bound in a fresh directory; the sink is pointed
// at it while the listener lives.
class ListeningLogger {
 public:
  ListeningLogger() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/wb_syslog_XXXXXX";
    if (mkdtemp(pattern)) m_directory = pattern;
    m_path = m_directory + "/log";
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", m_path.c_str());
    m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    // Without this bound an entry that never comes would hang the test in receive(); with it the
    // call ends after five seconds.
    timeval bound{5, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    // Comes after the bind, so the socket already exists when the next line makes the sink
    // connect.
    SystemLog_SetLoggerPathForTesting(m_path);
  }
  ~ListeningLogger() {
    // Turns the sink away from this socket before the socket is closed and its path removed.
    SystemLog_SetLoggerPathForTesting("");
    if (m_fd >= 0) ::close(m_fd);
    // rmdir removes empty directories only, so the socket file goes first. If a test has unlinked
    // it already, this second call just fails.
    unlinkPath();
    ::rmdir(m_directory.c_str());
  }
  bool bound() const { return m_bound; }
  void unlinkPath() { ::unlink(m_path.c_str()); }
  // The next entry, or "<none>" within the receive bound.
  std::string receive() {
    char buffer[2048];
    // A datagram socket hands over one datagram per call, so two entries never run together in one
    // result.
    const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
    return n < 0 ? std::string("<none>") : std::string(buffer, static_cast<size_t>(n));
  }

 private:
  std::string m_directory;
  std::string m_path;
  int m_fd = -1;
  bool m_bound = false;
};

}  // namespace

TEST(SystemLog, LinesReachTheLoggerInItsLocalForm) {
  ListeningLogger logger;
  ASSERT_TRUE(logger.bound());
  SystemLog_Write(SystemLogType::Error, "### it failed\n");
  SystemLog_Write(SystemLogType::Debug, "100%s of text, not a format");
  // The part of an entry after its time stamp. The time varies, so the checks search for this text
  // instead of comparing whole entries.
  const std::string tail = std::string(" ") + kSystemLogSubsystem + "[" + std::to_string(::getpid()) + "]: [" +
                           kSystemLogCategory + "] ";
  const std::string error = logger.receive();
  // The number is the facility times 8 plus the severity: user is 1 and err is 3, so 1 * 8 + 3 =
  // 11. The debug line has severity 7 and gives 15.
  EXPECT_EQ(error.rfind("<11>", 0), 0u) << error;  // user facility, err
  EXPECT_NE(error.find(tail + "### it failed"), std::string::npos) << error;
  EXPECT_NE(error.back(), '\n');
  const std::string debug = logger.receive();
  EXPECT_EQ(debug.rfind("<15>", 0), 0u) << debug;
  EXPECT_NE(debug.find(tail + "100%s of text, not a format"), std::string::npos) << debug;
}

// The connection opened by the first line carries the later ones: they
// arrive although the logger's path is gone meanwhile, which a connection
// made per line could not reach.
TEST(SystemLog, OneConnectionCarriesEveryLine) {
  ListeningLogger logger;
  ASSERT_TRUE(logger.bound());
  SystemLog_Write(SystemLogType::Info, "first");
  EXPECT_NE(logger.receive().find("first"), std::string::npos);
  logger.unlinkPath();
  SystemLog_Write(SystemLogType::Info, "second");
  EXPECT_NE(logger.receive().find("second"), std::string::npos);
}

TEST(SystemLog, TheProcessMaskStillDropsLines) {
  ListeningLogger logger;
  ASSERT_TRUE(logger.bound());
  // LOG_UPTO(LOG_NOTICE) lets severities 0 to 5 through. Default maps to notice, 5, and passes;
  // Debug is 7 and does not.
  const int previous = setlogmask(LOG_UPTO(LOG_NOTICE));
  SystemLog_Write(SystemLogType::Debug, "dropped");
  SystemLog_Write(SystemLogType::Default, "kept");
  setlogmask(previous);
  // Entries arrive in order, so a Debug line that slipped through would be received first and fail
  // this check.
  EXPECT_NE(logger.receive().find("kept"), std::string::npos);
}
