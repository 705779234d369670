/*
 * Carries blocking D-Bus calls and signals over one connection with a thread of its own. A call
 * from another thread is queued to the bus thread, which sends it; the reply wakes the caller
 * through a shared PendingReply, and reply, deadline or shutdown, whichever comes first, ends the
 * wait. Signal handlers run on that same thread and so take a direct blocking path. Set-up goes in
 * order: Connect, then listen for each signal, then roundTrip. Shutdown undoes it and answers the
 * calls still waiting.
 */
#include "host/wifi/nm_bus_internal.h"

#include "host/hostlog/host_log.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QThread>

#include <atomic>
#include <mutex>

namespace wb {
namespace {

// The bus library's own bound of a call; the program's clock bounds the
// calls that must end sooner.
constexpr int kBusCallTimeoutMs = 25000;

// QtDBus keeps connections by name for the whole process and hands out the existing one for a name
// in use, so each NMBus needs a name of its own.
std::atomic<int> gConnectionSerial{0};

void _RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qDBusRegisterMetaType<NMSettings>();
    qDBusRegisterMetaType<QByteArrayList>();
  });
}

}  // namespace

struct NMBus::PendingReply {
  std::mutex lock;
  ClockCondition finished;
  bool done = false;   // guarded by lock
  QDBusMessage reply;  // guarded by lock

  void finish(QDBusMessage message) {
    {
      std::lock_guard<std::mutex> guard(lock);
      // The reply and shutdown can both get here; the first one stands and a later message is
      // dropped.
      if (done) return;
      reply = std::move(message);
      done = true;
    }
    finished.notifyAll();
  }
};

std::shared_ptr<NMBus> NMBus::Connect(const std::string& address, NMSignalReceiver::Handler onSignal,
                                      std::string* outReason) {
  _RegisterTypes();
  std::shared_ptr<NMBus> bus(new NMBus());
  bus->m_connectionName = QStringLiteral("wb-wifi-networkmanager-%1").arg(++gConnectionSerial);
  bus->m_connection = QDBusConnection::connectToBus(QString::fromStdString(address), bus->m_connectionName);
  if (!bus->m_connection.isConnected()) {
    std::string reason = bus->m_connection.lastError().message().toStdString();
    if (outReason) *outReason = reason.empty() ? "cannot connect" : reason;
    // The connection closes only when the last handle to it is gone, so the member lets go before
    // the name is removed.
    bus->m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(bus->m_connectionName);
    // Makes the destructor's shutdown return at once; there is no thread or match to undo.
    bus->m_stopped = true;
    return nullptr;
  }
  bus->m_thread = std::make_unique<QThread>();
  bus->m_thread->setObjectName(QStringLiteral("wb.wifi-networkmanager"));
  bus->m_receiver = std::make_unique<NMSignalReceiver>(std::move(onSignal));
  bus->m_receiver->moveToThread(bus->m_thread.get());
  bus->m_thread->start();
  return bus;
}

NMBus::~NMBus() { shutdown(); }

void NMBus::shutdown() {
  if (m_stopped.exchange(true)) return;
  for (const auto& [interface, member] : m_listening) {
    m_connection.disconnect(kNMService, QString(), interface, member, m_receiver.get(),
                            SLOT(received(QDBusMessage)));
  }
  m_connection = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(m_connectionName);
  if (m_thread) {
    m_thread->quit();
    // The receiver may only be deleted once its thread has ended. A thread cannot wait for its own
    // end, so shutdown must not run on the bus thread.
    m_thread->wait();
  }
  // Calls whose replies the stopped thread will not deliver end now.
  std::vector<std::weak_ptr<PendingReply>> pending;
  {
    std::lock_guard<std::mutex> lock(m_pendingLock);
    pending.swap(m_pending);
  }
  for (const auto& weak : pending) {
    if (auto call = weak.lock())
      call->finish(QDBusMessage::createError(QDBusError::Disconnected, QStringLiteral("the service is closing")));
  }
}

bool NMBus::listen(const QString& interface, const QString& member) {
  if (m_connection.connect(kNMService, QString(), interface, member, m_receiver.get(),
                           SLOT(received(QDBusMessage)))) {
    // Kept so that shutdown can remove the same match. No lock guards the list, so listening
    // belongs to set-up, before other threads use the bus.
    m_listening.emplace_back(interface, member);
    return true;
  }
  HostLog_Failure("Wi-Fi (NetworkManager): cannot listen for %s.%s: %s", interface.toUtf8().constData(),
                  member.toUtf8().constData(), m_connection.lastError().message().toUtf8().constData());
  return false;
}

bool NMBus::roundTrip() {
  // The bus handles one connection's messages in order: once it answers, the
  // match rules sent before are in place.
  QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
  return m_connection.call(ping, QDBus::Block, kBusCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool NMBus::onBusThread() const { return QThread::currentThread() == m_thread.get(); }

QDBusMessage NMBus::call(const QString& path, const QString& interface, const QString& member,
                         const QList<QVariant>& arguments, MonotonicTime deadline) {
  QDBusMessage message = QDBusMessage::createMethodCall(kNMService, path, interface, member);
  message.setArguments(arguments);
  // Signal handlers call on the bus thread, whose event loop delivers the
  // replies of the others: they block in the bus library instead.
  if (onBusThread()) return m_connection.call(message, QDBus::Block, kBusCallTimeoutMs);
  auto pending = std::make_shared<PendingReply>();
  {
    std::lock_guard<std::mutex> lock(m_pendingLock);
    // Ended calls leave expired entries behind; clearing them here keeps the list from growing
    // with every call made.
    std::erase_if(m_pending, [](const auto& weak) { return weak.expired(); });
    m_pending.push_back(pending);
  }
  // Checked after the call is registered: shutdown sets the flag before it takes the list, so a
  // call either is in the list that shutdown ends or sees the flag here. With the check first, a
  // call could slip in between and wait with nobody left to end it.
  if (m_stopped) return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("the service is closing"));
  QDBusConnection connection = m_connection;
  NMSignalReceiver* receiver = m_receiver.get();
  // The watcher must be made on the thread that handles its signal. The lambda shares `pending`,
  // so a reply that comes after the caller has given up still has a place to go.
  QMetaObject::invokeMethod(
      receiver,
      [connection, message, pending, receiver] {
        auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(message, kBusCallTimeoutMs), receiver);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver, [pending, watcher] {
          pending->finish(watcher->reply());
          watcher->deleteLater();
        });
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(pending->lock);
  // The deadline ends only the wait. The request is not withdrawn and may still take effect in
  // NetworkManager.
  if (!pending->finished.waitUntil(lock, deadline, [&] { return pending->done; }))
    return message.createErrorReply(kNMTimedOutError, QStringLiteral("no answer in time"));
  return pending->reply;
}

std::optional<QVariantMap> NMBus::properties(const QString& path, const QString& interface) {
  QDBusMessage reply = call(path, kDBusPropertiesInterface, QStringLiteral("GetAll"), {interface});
  if (reply.type() != QDBusMessage::ReplyMessage) {
    HostLog_Failure("Wi-Fi (NetworkManager): properties of %s: %s", path.toUtf8().constData(),
                    reply.errorMessage().toUtf8().constData());
    return std::nullopt;
  }
  const QList<QVariant> arguments = reply.arguments();
  // A dictionary arrives still packed as a QDBusArgument; its signature is compared before
  // unpacking because the cast reports no mismatch.
  if (arguments.size() != 1 || !arguments[0].canConvert<QDBusArgument>() ||
      arguments[0].value<QDBusArgument>().currentSignature() != QStringLiteral("a{sv}")) {
    HostLog_Failure("Wi-Fi (NetworkManager): properties of %s: a reply of the wrong type",
                    path.toUtf8().constData());
    return std::nullopt;
  }
  return qdbus_cast<QVariantMap>(arguments[0]);
}

std::optional<QVariant> NMBus::property(const QString& path, const QString& interface, const QString& name) {
  QDBusMessage reply = call(path, kDBusPropertiesInterface, QStringLiteral("Get"), {interface, name});
  // Get wraps the value in a variant, which is taken off below. Unlike in `properties`, a failure
  // is not logged.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
      !reply.arguments()[0].canConvert<QDBusVariant>())
    return std::nullopt;
  return reply.arguments()[0].value<QDBusVariant>().variant();
}

}  // namespace wb
