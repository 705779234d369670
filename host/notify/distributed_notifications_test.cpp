/*
 * Runs notification centers against a private bus daemon instead of the user's session bus. The
 * cases cover two centers in one process, a foreign sender, a second process, the end of the
 * daemon, and the fallback without a bus. The second process runs one of the helper cases, whose
 * DISABLED_ prefix keeps them out of a plain run, and it gets its bus address or file paths
 * through environment variables. A helper prints a line when it is ready, and the test waits for
 * that line before it goes on.
 */
#include "host/notify/distributed_notifications.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/syslog/system_log.h"
#include "testing/host_test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wb {
namespace {

using testing_support::HelperProcess;
using testing_support::Inbox;
using testing_support::PrivateSessionBus;

// Mixes a string, a boolean, a negative integer, a real number, raw bytes and a nested array, so
// that comparing the copy with it checks each of these kinds.
Ref<Dictionary> SampleUserInfo() {
  Ref<Dictionary> info = Dictionary::create();
  info->set("LogUtils.config", MakeString("wifi_utils:level=info"));
  info->set("LogUtils.persistent", MakeBoolean(true));
  Ref<Array> list = Array::create();
  list->append(MakeNumber(-7));
  list->append(MakeReal(2.5));
  // The data starts with a zero byte, so its length of 3 is given explicitly; read as a C string
  // it would be empty.
  list->append(MakeData("\0\1\2", 3));
  info->set("list", list);
  return info;
}

class DistributedNotificationsTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so the bodies can use the address unchecked.
  void SetUp() override { ASSERT_FALSE(m_bus.address().empty()) << "dbus-daemon did not start"; }
  PrivateSessionBus m_bus;
};

// Both centers live in this process but have connections of their own, so what one posts reaches
// the other through the bus.
TEST_F(DistributedNotificationsTest, CentersOnOneBusSeeEachOtherAndThemselves) {
  auto first = DistributedNotificationCenter::Create(m_bus.address());
  auto second = DistributedNotificationCenter::Create(m_bus.address());
  ASSERT_TRUE(first->isDistributed());
  ASSERT_TRUE(second->isDistributed());
  Inbox atFirst, atSecond, other;
  first->addObserver("LogUtils.configChanged", {}, atFirst.callback());
  second->addObserver("LogUtils.configChanged", {}, atSecond.callback());
  second->addObserver("other", {}, other.callback());

  Ref<Dictionary> info = SampleUserInfo();
  ASSERT_EQ(first->post("LogUtils.configChanged", info.get()), kMXPStatus_NoError);
  // Covers the opposite direction, the selection by name and a post without user info in one step.
  ASSERT_EQ(second->post("other", nullptr), kMXPStatus_NoError);
  ASSERT_TRUE(atFirst.waitFor(1));
  ASSERT_TRUE(atSecond.waitFor(1));
  ASSERT_TRUE(other.waitFor(1));
  // The sender's own inbox is held to the same result as the other center's: one copy, equal in
  // content and immutable.
  for (Inbox* inbox : {&atFirst, &atSecond}) {
    std::vector<Notification> got = inbox->received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "LogUtils.configChanged");
    ASSERT_TRUE(got[0].userInfo);
    EXPECT_TRUE(got[0].userInfo->equals(*info));
    EXPECT_FALSE(got[0].userInfo->isMutable());
  }
  EXPECT_FALSE(other.received()[0].userInfo);
}

TEST_F(DistributedNotificationsTest, UnreadablePayloadFromAnotherProgramIsDropped) {
  auto center = DistributedNotificationCenter::Create(m_bus.address());
  ASSERT_TRUE(center->isDistributed());
  Inbox inbox;
  // The empty name observes everything, so the bad notification would show up here if it were
  // delivered.
  center->addObserver("", {}, inbox.callback());

  // A plain QtDBus connection is used because a center encodes its payload itself and could not
  // send these bytes.
  QDBusConnection foreign = QDBusConnection::connectToBus(QString::fromStdString(m_bus.address()), "foreign");
  ASSERT_TRUE(foreign.isConnected());
  // Path, interface and member must equal the constants of the implementation. Otherwise the
  // receiver never sees the signal and no line about a dropped post is logged.
  QDBusMessage bad = QDBusMessage::createSignal("/com/vanto/waveboxutility/DistributedNotifications",
                                                "com.vanto.waveboxutility.DistributedNotifications", "Posted");
  // Two control bytes and the seven letters of "garbage" make the 9.
  bad << QStringLiteral("bad") << QByteArray("\x01\x02garbage", 9);
  SystemLogCapture log;
  ASSERT_TRUE(foreign.send(bad));
  // Messages from one sender arrive in order: the good post comes after the bad one.
  ASSERT_EQ(center->post("good", nullptr), kMXPStatus_NoError);
  ASSERT_TRUE(inbox.waitFor(1));
  const std::vector<std::string> errors = log.texts();
  QDBusConnection::disconnectFromBus("foreign");
  std::vector<Notification> got = inbox.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "good");
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves the status number at the end of the
  // line open.
  EXPECT_EQ(errors[0].rfind("### distributed notifications: dropped 'bad'", 0), 0u) << errors[0];
}

TEST_F(DistributedNotificationsTest, TwoProcessesSeeEachOthersPosts) {
  auto center = DistributedNotificationCenter::Create(m_bus.address());
  ASSERT_TRUE(center->isDistributed());
  Inbox pongs;
  // Added before the helper starts, so its answer cannot arrive unobserved.
  center->addObserver("test.pong", {}, pongs.callback());

  QProcessEnvironment environment;
  environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(m_bus.address()));
  environment.insert("WB_TEST_NOTIFY_HELPER", "1");
  HelperProcess helper("DistributedNotificationsHelper.DISABLED_AnswersPing", environment);
  // The helper prints this after adding its observer. The bus does not keep signals for later
  // listeners, so an earlier ping would be lost.
  ASSERT_TRUE(helper.waitForLine("helper-ready"));

  Ref<Dictionary> info = SampleUserInfo();
  ASSERT_EQ(center->post("test.ping", info.get()), kMXPStatus_NoError);
  ASSERT_TRUE(pongs.waitFor(1));
  std::vector<Notification> got = pongs.received();
  ASSERT_TRUE(got[0].userInfo);
  const Value* echoed = got[0].userInfo->get("echo");
  ASSERT_NE(echoed, nullptr);
  // The user info has been encoded and decoded twice by now, the second time nested in the reply,
  // and must still equal the original.
  EXPECT_TRUE(echoed->equals(*info));
  const Value* pid = got[0].userInfo->get("pid");
  ASSERT_NE(pid, nullptr);
  // This process sees its own posts as well; a different process id shows that the answer came
  // from the helper.
  EXPECT_NE(pid->asNumber()->int64Value(), int64_t(::getpid()));
  // Makes the helper's own expectations count as part of this test.
  EXPECT_TRUE(helper.waitForSuccess());
}

// A test killed midway (a sanitizer abort, a time-out) takes the bus daemon
// it started with it.
TEST(DistributedNotificationsBus, DaemonEndsWithTheTestThatStartedIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcessEnvironment environment;
  environment.insert("WB_TEST_BUS_PID_FILE", dir.filePath("pid"));
  environment.insert("WB_TEST_BUS_PARENT", dir.path());  // the killed helper's bus folder goes with `dir`
  pid_t daemon = 0;
  {
    HelperProcess helper("DistributedNotificationsHelper.DISABLED_HoldsABus", environment);
    ASSERT_TRUE(helper.waitForLine("bus-ready"));
    QFile file(dir.filePath("pid"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    daemon = static_cast<pid_t>(file.readAll().trimmed().toLongLong());
  }  // the helper is killed here
  // Text that is not a number converts to 0, so this also guards the calls below against a bad id.
  ASSERT_GT(daemon, 0);
  EXPECT_EQ(QDir(dir.path()).entryList({"bus-*"}, QDir::Dirs).size(), 1);  // removed with `dir`
  // The daemon was started by the helper, so waitpid is no use here. A pidfd works for a process
  // that is not a child, and it becomes readable when that process ends.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, daemon, 0));
  if (process < 0) {
    EXPECT_EQ(errno, ESRCH);  // already gone
    return;
  }
  pollfd ended = {process, POLLIN, 0};
  // A result of 1 means that the one descriptor became ready, so the daemon ended within ten
  // seconds.
  const bool gone = Clock_Poll(&ended, 1, Clock_DeadlineAfter(std::chrono::seconds(10))) == 1;
  close(process);
  // Keeps a failed run from leaving the daemon behind.
  if (!gone) kill(daemon, SIGKILL);
  EXPECT_TRUE(gone) << "dbus-daemon " << daemon << " outlived the test that started it";
}

// Runs in the helper process: starts a bus, names its daemon and waits to be killed.
TEST(DistributedNotificationsHelper, DISABLED_HoldsABus) {
  const char* pidFile = std::getenv("WB_TEST_BUS_PID_FILE");
  const char* parent = std::getenv("WB_TEST_BUS_PARENT");
  ASSERT_NE(pidFile, nullptr);
  ASSERT_NE(parent, nullptr);
  PrivateSessionBus bus(QString::fromUtf8(parent));
  ASSERT_FALSE(bus.address().empty());
  QFile file(QString::fromUtf8(pidFile));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::number(bus.pid()));
  // The file is closed before the ready line is printed, because the test reads the id as soon as
  // it sees that line.
  file.close();
  std::printf("bus-ready\n");
  // Output to a pipe is buffered, so without the flush the line would stay here while the test
  // waits for it.
  std::fflush(stdout);
  char byte;
  // read() blocks while the pipe is open and returns 0 once the other end is closed, which ends
  // the loop.
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }  // until the test closes the pipe or kills this process
}

// Runs in the helper process: answers one "test.ping" with a "test.pong"
// that carries the ping's user info and this process's id.
TEST(DistributedNotificationsHelper, DISABLED_AnswersPing) {
  // Fails at once when someone runs the disabled tests by hand without the variable.
  ASSERT_NE(std::getenv("WB_TEST_NOTIFY_HELPER"), nullptr);
  // The empty address makes the center use the bus address that the parent put into the
  // environment.
  auto center = DistributedNotificationCenter::Create(std::string());
  ASSERT_TRUE(center->isDistributed());
  TestLatch answered;
  center->addObserver("test.ping", {}, [&](const Notification& n) {
    Ref<Dictionary> reply = Dictionary::create();
    reply->set("echo", n.userInfo);
    reply->set("pid", MakeNumber(::getpid()));
    // Posts before counting down: once the latch opens, the main thread may return and destroy the
    // center.
    EXPECT_EQ(center->post("test.pong", reply.get()), kMXPStatus_NoError);
    answered.countDown();
  });
  std::printf("helper-ready\n");
  std::fflush(stdout);
  EXPECT_TRUE(answered.waitFor(1));
}

TEST(DistributedNotificationsWithoutBus, DeliverInThisProcessWithOneLogLine) {
  struct {
    const char* label;
    const char* address;  // nullptr: unset the variable
  } cases[] = {{"unset", nullptr}, {"unreachable", "unix:path=/nonexistent/wb-test-bus"}};
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because a later setenv may invalidate the text that getenv returned. Afterwards the
  // pointer serves only to tell whether the variable was set.
  const std::string savedAddress = saved ? saved : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.address) ::setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    SystemLogCapture log;
    auto center = DistributedNotificationCenter::Create(std::string());
    Ref<Dictionary> info = SampleUserInfo();
    std::thread::id deliveredOn;
    Ref<Dictionary> seen;
    // The callback writes plain locals without a lock, which works because a local center calls it
    // on this thread, inside post().
    center->addObserver("n", {}, [&](const Notification& n) {
      deliveredOn = std::this_thread::get_id();
      seen = n.userInfo;
    });
    EXPECT_EQ(center->post("n", info.get()), kMXPStatus_NoError);
    EXPECT_EQ(center->post("", nullptr), kMXPStatus_BadArgument);
    EXPECT_FALSE(center->isDistributed());
    const std::vector<SystemLogCapture::Line> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);  // the fallback, then the post without a name
    EXPECT_EQ(lines[0].type, SystemLogType::Error);
    // Only the beginning is compared, since the reason in parentheses differs between the two
    // cases.
    EXPECT_EQ(lines[0].text.rfind("### distributed notifications: no session bus", 0), 0u) << lines[0].text;
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->equals(*info));
    // The dictionary passed in is mutable, so this shows that observers get a decoded copy even
    // without a bus.
    EXPECT_FALSE(seen->isMutable());
  }
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace wb
