#pragma once
// Test support for the host services' tests: a one-thread
// serial queue whose executor runs work in order, a bounded wait on a
// condition, a private D-Bus session bus and a helper process made from the
// running test binary.
#include "host/runtime/executor.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace wb::testing_support {

class WorkerQueue {
 public:
  WorkerQueue() : m_thread([this] { run(); }) {}
  ~WorkerQueue() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  Executor executor() {
    return [this](std::function<void()> work) {
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_work.push_back(std::move(work));
      }
      m_wake.notify_all();
    };
  }
  // Waits until everything queued before the call has run; false on time-out.
  bool drain(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    executor()([&] {
      std::lock_guard<std::mutex> lock(doneLock);
      done = true;
      doneSignal.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneLock);
    return doneSignal.wait_for(lock, bound, [&] { return done; });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
      if (m_work.empty()) return;
      std::function<void()> work = std::move(m_work.front());
      m_work.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_work;  // guarded by m_lock
  bool m_stopping = false;                   // guarded by m_lock
  std::thread m_thread;
};

// A flag one thread raises and another waits for, with a bound.
class Latch {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_signal.notify_all();
  }
  bool wait(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_signal.wait_for(lock, bound, [this] { return m_open; });
  }
  bool isOpen() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_open;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_signal;
  bool m_open = false;
};

// A dbus-daemon of the test's own, listening on a socket in a temporary
// folder; stopped when the object goes.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    if (!m_dir.isValid()) return;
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
