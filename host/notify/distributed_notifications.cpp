/*
 * Carries notifications between processes as D-Bus signals holding the encoded user info, or
 * delivers them directly when there is no bus. Create() tries the bus once, and Impl::connection
 * then decides which way post() goes. On the bus post() only sends: the signal returns to this
 * process as well, reaches the receiver on the center's thread, and deliver() decodes it for the
 * local NotificationCenter. Without a bus post() calls deliver() itself. Observers are registered
 * with the local center in both cases.
 */
#include "host/notify/distributed_notifications.h"

#include "host/hostlog/host_log.h"
#include "host/notify/dbus_signal_receiver_internal.h"
#include "host/notify/user_info_payload.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <optional>

namespace wb {
namespace {

// Path, interface and member together identify the signal. Sending, listening and the disconnect
// in ~Impl must use the same three, and so must every process that is to take part.
const QString kObjectPath = QStringLiteral("/com/vanto/waveboxutility/DistributedNotifications");
const QString kInterface = QStringLiteral("com.vanto.waveboxutility.DistributedNotifications");
const QString kMember = QStringLiteral("Posted");
// The longest wait for the bus's answer in connect(), which blocks the thread that creates the
// center.
constexpr int kBusRoundTripTimeoutMs = 5000;

// Numbers the connection names. Qt hands back the existing connection for a name already in use,
// so two centers with one name would share it.
std::atomic<int> gConnectionSerial{0};

}  // namespace

// The local center is declared first and so destroyed last, after the receiver whose handler
// delivers into it.
struct DistributedNotificationCenter::Impl {
  NotificationCenter local;
  std::optional<QDBusConnection> connection;  // set while distributed
  QString connectionName;
  std::unique_ptr<QThread> thread;
  std::unique_ptr<DBusSignalReceiver> receiver;  // lives on `thread`; deleted after it stops

  // Stops the signal first, then the thread. wait() blocks until a delivery in progress has
  // returned, so a center must be destroyed on a thread other than its own bus thread.
  ~Impl() {
    if (connection) {
      connection->disconnect(QString(), kObjectPath, kInterface, kMember, receiver.get(),
                             SLOT(posted(QString, QByteArray)));
      // Qt keeps a named connection open while a handle to it exists, so this copy goes before the
      // name is released.
      connection.reset();
      QDBusConnection::disconnectFromBus(connectionName);
    }
    // Needed without a connection too: connect() can fail after it has started the thread.
    if (thread) {
      thread->quit();
      thread->wait();
    }
  }

  // Decodes what a process posted and hands it to this process's observers.
  void deliver(const QString& name, const QByteArray& payload) {
    Ref<Dictionary> userInfo;
    MXPStatus status = UserInfoPayload_Decode(payload, &userInfo);
    // Any program on the bus can send this signal, so bytes that do not decode are ordinary input:
    // they cost one log line and reach no observer.
    if (status != kMXPStatus_NoError) {
      HostLog_Failure("distributed notifications: dropped '%s' with unreadable user info: %d",
                      name.toUtf8().constData(), status);
      return;
    }
    local.post(name.toStdString(), nullptr, std::move(userInfo));
  }

  // Listens for the notification signal on the bus at `address`; on failure
  // returns why, and the center stays local.
  std::optional<std::string> connect(const std::string& address) {
    connectionName = QStringLiteral("wb-distributed-notifications-%1").arg(++gConnectionSerial);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), connectionName);
    if (!bus.isConnected()) {
      std::string reason = bus.lastError().message().toStdString();
      QDBusConnection::disconnectFromBus(connectionName);
      return reason.empty() ? "cannot connect" : reason;
    }
    thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("wb.distributed-notifications"));
    receiver = std::make_unique<DBusSignalReceiver>(
        [this](const QString& name, const QByteArray& payload) { deliver(name, payload); });
    // QtDBus calls a slot on the thread its object lives on. Moving the receiver before it is
    // connected means that posts do not depend on an event loop in the creating thread.
    receiver->moveToThread(thread.get());
    thread->start();
    // The empty service name accepts the signal from any sender on the bus.
    if (!bus.connect(QString(), kObjectPath, kInterface, kMember, receiver.get(), SLOT(posted(QString, QByteArray)))) {
      QDBusConnection::disconnectFromBus(connectionName);
      return "cannot listen for notifications: " + bus.lastError().message().toStdString();
    }
    // The bus handles one connection's messages in order: once it answers, the
    // match rule sent before is in place and no later post can be missed.
    QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    QDBusMessage reply = bus.call(ping, QDBus::Block, kBusRoundTripTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      QDBusConnection::disconnectFromBus(connectionName);
      return "the bus does not answer: " + reply.errorMessage().toStdString();
    }
    // Set only after every step has succeeded, so each failure return above leaves the center
    // local. deliver() may already be running on the thread by now, but it does not read this
    // field.
    connection = bus;
    return std::nullopt;
  }
};

DistributedNotificationCenter::DistributedNotificationCenter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
DistributedNotificationCenter::~DistributedNotificationCenter() = default;

// The first call connects and may block for the bus's answer. The language runs the initializer of
// the static once, even when several threads get here together.
DistributedNotificationCenter& DistributedNotificationCenter::Default() {
  // Never destroyed: observers such as the logging module's stay for the
  // whole process.
  static DistributedNotificationCenter* center = Create(std::string()).release();
  return *center;
}

// A missing bus does not fail the creation: the caller still gets a working local center and can
// ask isDistributed(). With no address at all connect() is not called, so no thread starts.
std::unique_ptr<DistributedNotificationCenter> DistributedNotificationCenter::Create(const std::string& busAddress) {
  auto impl = std::make_unique<Impl>();
  std::string address = busAddress;
  if (address.empty()) {
    const char* fromEnvironment = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (fromEnvironment) address = fromEnvironment;
  }
  std::optional<std::string> failure =
      address.empty() ? std::optional<std::string>("DBUS_SESSION_BUS_ADDRESS is not set") : impl->connect(address);
  if (failure) {
    HostLog_Failure("distributed notifications: no session bus (%s); delivering in this process only",
                    failure->c_str());
  }
  return std::unique_ptr<DistributedNotificationCenter>(new DistributedNotificationCenter(std::move(impl)));
}

bool DistributedNotificationCenter::isDistributed() const { return m_impl->connection.has_value(); }

NotificationObserverToken DistributedNotificationCenter::addObserver(std::string_view name, Executor executor,
                                                                     NotificationCallback callback) {
  return m_impl->local.addObserver(name, nullptr, std::move(executor), std::move(callback));
}

void DistributedNotificationCenter::removeObserver(NotificationObserverToken token) {
  m_impl->local.removeObserver(token);
}

// Over the bus, success means that the message was accepted for sending, not that an observer has
// run. A local center returns only after deliver() has.
MXPStatus DistributedNotificationCenter::post(std::string_view name, const Dictionary* userInfo) {
  if (name.empty()) {
    HostLog_Failure("distributed notifications: post without a name");
    return kMXPStatus_BadArgument;
  }
  QByteArray payload;
  MXPStatus status = UserInfoPayload_Encode(userInfo, &payload);
  if (status != kMXPStatus_NoError) {
    // The name is a string_view and need not end in a null byte, so its length is passed along
    // with it.
    HostLog_Failure("distributed notifications: cannot encode the user info of '%.*s': %d", int(name.size()),
                    name.data(), status);
    return status;
  }
  const QString qName = QString::fromUtf8(name.data(), qsizetype(name.size()));
  if (!m_impl->connection) {
    // Local observers get the same decoded copy that a bus round trip gives.
    m_impl->deliver(qName, payload);
    return kMXPStatus_NoError;
  }
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kInterface, kMember);
  signal << qName << payload;
  if (!m_impl->connection->send(signal)) {
    HostLog_Failure("distributed notifications: the bus refused '%.*s': %s", int(name.size()), name.data(),
                    m_impl->connection->lastError().message().toUtf8().constData());
    return kMXPStatus_ConnectionFailed;
  }
  return kMXPStatus_NoError;
}

}  // namespace wb
