#pragma once
// Test support for the host services' tests: an inbox of notifications, a
// private D-Bus session bus and a helper process made from the running test
// binary. All wait on events with a bound; none sleeps. The processes they
// start end with the test.
#include "host/notify/notification_center.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace wb::testing_support {

// Collects the notifications one observer gets, from any thread.
class Inbox {
 public:
  NotificationCallback callback() {
    return [this](const Notification& n) {
      std::lock_guard<std::mutex> lock(m_lock);
      m_received.push_back(n);
      m_arrived.notify_all();
    };
  }
  // Waits until `count` notifications have arrived.
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_arrived.wait_for(lock, std::chrono::seconds(20), [&] { return m_received.size() >= count; });
  }
  std::vector<Notification> received() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_arrived;
  std::vector<Notification> m_received;
};

// Makes the process `process` starts end with the thread that starts it (a
// parent-death signal), so that a test killed midway (a sanitizer abort, a
// time-out) leaves nothing of it running. Start such helpers from a thread
// that lives as long as they should, as the test's main thread does.
inline void EndWithStartingThread(QProcess& process) {
  const pid_t parent = getpid();
  process.setChildProcessModifier([parent] {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent ended before the signal was set
  });
}

// A dbus-daemon of the test's own, listening on a socket in a temporary
// folder (in `parent` when given); stopped when the object goes, and with the
// test if it is killed.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const QString& parent = QDir::tempPath())
      : m_dir(parent + QStringLiteral("/bus-XXXXXX")) {
    if (!m_dir.isValid()) return;
    EndWithStartingThread(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:path=") + m_dir.path() + QStringLiteral("/bus")});
    if (!m_daemon.waitForStarted(10000)) return;
    QByteArray out;
    while (!out.contains('\n') && m_daemon.waitForReadyRead(10000)) out += m_daemon.readAllStandardOutput();
    m_address = out.trimmed().toStdString();
  }
  ~PrivateSessionBus() {
    if (m_daemon.state() != QProcess::NotRunning) {
      m_daemon.terminate();
      if (!m_daemon.waitForFinished(10000)) m_daemon.kill();
      m_daemon.waitForFinished(10000);
    }
  }
  // Empty when the daemon did not start.
  const std::string& address() const { return m_address; }
  // The daemon's process id; 0 when it did not start.
  qint64 pid() const { return m_daemon.processId(); }

 private:
  QTemporaryDir m_dir;
  QProcess m_daemon;
  std::string m_address;
};

// The running test binary started again to run one disabled helper test,
// with extra environment variables. Its standard output is read line by line.
class HelperProcess {
 public:
  HelperProcess(const QString& helperTest, const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithStartingThread(m_process);
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + helperTest});
  }
  ~HelperProcess() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(10000);
    }
  }
  // Waits for the helper to print `line`; false on time-out or exit.
  bool waitForLine(const QByteArray& line, int boundMs = 20000) {
    for (;;) {
      while (m_process.canReadLine()) {
        if (m_process.readLine().trimmed() == line) return true;
      }
      if (!m_process.waitForReadyRead(boundMs)) return false;
    }
  }
  // Waits for the helper to end; true when it ended with exit code 0.
  bool waitForSuccess(int boundMs = 20000) {
    return m_process.waitForFinished(boundMs) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
  }

 private:
  QProcess m_process;
};

}  // namespace wb::testing_support
