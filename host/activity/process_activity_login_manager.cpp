// The login manager's idle inhibitor over the system bus.
#include "host/activity/process_activity.h"

#include "host/hostlog/host_log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <map>
#include <mutex>

#include <unistd.h>

namespace wb {
namespace {

constexpr char kLogin1Service[] = "org.freedesktop.login1";
constexpr char kLogin1Path[] = "/org/freedesktop/login1";
constexpr char kLogin1Manager[] = "org.freedesktop.login1.Manager";
// An inhibitor is asked for when a task starts; the bus must answer quickly
// or the task goes on without one.
constexpr int kBusCallTimeoutMs = 2000;

// Keeps one open descriptor per activity, found by its token. The login manager holds the
// inhibitor for as long as a descriptor for it stays open.
class LoginManagerBackend final : public ProcessActivityBackend {
 public:
  explicit LoginManagerBackend(QDBusConnection bus) : m_bus(std::move(bus)) {}
  ~LoginManagerBackend() override {
    std::lock_guard<std::mutex> guard(m_lock);
    // Closes what was never ended. A ProcessActivity holds a reference to its back end, so this
    // cannot run under an activity that is still held.
    for (const auto& [token, fd] : m_locks) ::close(fd);
  }

  uint64_t begin(const std::string& reason) override {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, "Inhibit");
    // The order is fixed by the Inhibit method: what to block, who asks, why, and the mode.
    call << QStringLiteral("idle:sleep") << QStringLiteral("Wavebox Utility") << QString::fromStdString(reason)
         << QStringLiteral("block");
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kBusCallTimeoutMs);
    // A timeout arrives as an error message and takes this path too. On the first begin, the
    // lookup and this call can each wait 2000 ms, about 4000 ms together.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      HostLog_Failure("idle inhibitor refused: %s", reply.errorName().toUtf8().constData());
      return 0;
    }
    const QDBusUnixFileDescriptor given = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
    if (!given.isValid()) {
      HostLog_Failure("idle inhibitor gave no lock");
      return 0;
    }
    // The reply's descriptor object closes its own copy when it is destroyed, so a duplicate is
    // needed to keep the inhibitor after this method returns.
    const int fd = ::dup(given.fileDescriptor());
    if (fd < 0) {
      HostLog_Failure("idle inhibitor lock not kept");
      return 0;
    }
    // Locked only after the bus has answered, so a slow begin does not delay end() on another
    // thread.
    std::lock_guard<std::mutex> guard(m_lock);
    m_locks[++m_lastToken] = fd;
    return m_lastToken;
  }

  void end(uint64_t token) override {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_locks.find(token);
    // A token already ended must not reach close(), since the process may have reused that
    // descriptor number for something else.
    if (found == m_locks.end()) return;
    ::close(found->second);  // closing the lock ends the inhibitor
    m_locks.erase(found);
  }

 private:
  QDBusConnection m_bus;
  std::mutex m_lock;
  uint64_t m_lastToken = 0;           // guarded by m_lock
  std::map<uint64_t, int> m_locks;    // guarded by m_lock; owned descriptors
};

}  // namespace

std::shared_ptr<ProcessActivityBackend> ProcessActivity_CreateLoginManagerBackend() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return nullptr;
  QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "NameHasOwner");
  // Asks the bus itself whether the name has an owner, so the login manager need not answer for
  // its absence to be noticed.
  ask << QString::fromLatin1(kLogin1Service);
  const QDBusMessage reply = bus.call(ask, QDBus::Block, kBusCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
      !reply.arguments().at(0).toBool()) {
    return nullptr;
  }
  return std::make_shared<LoginManagerBackend>(bus);
}

}  // namespace wb
