/*
 * Turns lock changes reported by the Secret Service on the session bus into keychain lock and
 * unlock events. SecretServiceWatch_Replace swaps the single watch on the main thread, where the
 * watch also receives its signals and calls the sink. On start the watch subscribes and notes the
 * state of the collections it can read. A later signal makes it read the Locked property again,
 * compare it with the noted state and call the sink only on a difference. The noted states belong
 * to one watch, so a replacement reads them afresh.
 */
#include "host/keychain/secret_service_watch_internal.h"

#include "host/hostlog/host_log.h"
#include "host/runtime/main_loop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

namespace wb {

static constexpr char kServiceName[] = "org.freedesktop.secrets";
static constexpr char kServicePath[] = "/org/freedesktop/secrets";
static constexpr char kServiceInterface[] = "org.freedesktop.Secret.Service";
static constexpr char kCollectionInterface[] = "org.freedesktop.Secret.Collection";
// Property reads block the calling thread, here the main thread, so this bounds the wait for each
// one.
static constexpr int kPropertyTimeoutMs = 2000;

class SecretServiceWatch : public QObject {
  Q_OBJECT

 public:
  explicit SecretServiceWatch(KeychainEventSink sink) : m_sink(std::move(sink)) {}
  // Subscribes and records the present state of every collection.
  bool start();
  void stop();

 public Q_SLOTS:
  void collectionChanged(const QDBusMessage& message);

 private:
  KeychainEventSink m_sink;
  QHash<QString, bool> m_locked;  // collection path -> last state seen
};

// A property of a service object; an invalid variant when it cannot be read.
static QVariant _Property(const QString& path, const char* interface, const char* name) {
  QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, path, "org.freedesktop.DBus.Properties", "Get");
  call << QString(interface) << QString(name);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kPropertyTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().at(0).value<QDBusVariant>().variant();
}

bool SecretServiceWatch::start() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    HostLog_Failure("keychain watch: no session bus");
    return false;
  }
  if (!bus.connect(kServiceName, kServicePath, kServiceInterface, "CollectionChanged", this,
                   SLOT(collectionChanged(QDBusMessage)))) {
    HostLog_Failure("keychain watch: cannot subscribe to collection changes");
    return false;
  }
  // Read after subscribing, so a change made in the meantime still arrives as a signal and is
  // compared with the recorded state. If the list cannot be read it is empty, and the watch starts
  // with no known collections.
  const QVariant collections = _Property(kServicePath, kServiceInterface, "Collections");
  for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(collections)) {
    const QVariant locked = _Property(path.path(), kCollectionInterface, "Locked");
    if (locked.isValid()) m_locked.insert(path.path(), locked.toBool());
  }
  return true;
}

void SecretServiceWatch::stop() {
  QDBusConnection::sessionBus().disconnect(kServiceName, kServicePath, kServiceInterface, "CollectionChanged", this,
                                           SLOT(collectionChanged(QDBusMessage)));
}

void SecretServiceWatch::collectionChanged(const QDBusMessage& message) {
  if (message.arguments().isEmpty()) return;
  const QDBusObjectPath collection = message.arguments().at(0).value<QDBusObjectPath>();
  // The signal names the collection but not what changed, so the state is read again; a change of
  // its label, say, ends without an event.
  const QVariant locked = _Property(collection.path(), kCollectionInterface, "Locked");
  if (!locked.isValid()) return;
  const bool isLocked = locked.toBool();
  // Looked up before the insert, which overwrites the old state. Unlocked to locked gives a lock
  // event, locked to locked gives none, and an unknown collection found unlocked gives none
  // either.
  auto known = m_locked.constFind(collection.path());
  // A collection first seen now counts as having been unlocked before.
  const bool changed = known == m_locked.constEnd() ? isLocked : known.value() != isLocked;
  m_locked.insert(collection.path(), isLocked);
  if (changed) m_sink(isLocked ? kKeychainEvent_Lock : kKeychainEvent_Unlock);
}

static std::mutex gWatchMutex;
static SecretServiceWatch* gWatch = nullptr;  // guarded by gWatchMutex; owned; lives on the main thread

MXPStatus SecretServiceWatch_Replace(KeychainEventSink sink) {
  std::lock_guard<std::mutex> lock(gWatchMutex);
  bool started = true;
  auto onMain = [&] {
    if (gWatch) {
      gWatch->stop();
      delete std::exchange(gWatch, nullptr);
    }
    // An empty sink only ends the old watch; started stays true, so that counts as success.
    if (!sink) return;
    auto watch = std::make_unique<SecretServiceWatch>(std::move(sink));
    // The old watch is already gone, so a failed start leaves none: the unique_ptr deletes the new
    // one and gWatch stays null.
    started = watch->start();
    if (started) gWatch = watch.release();
  };
  if (MainLoop_IsMainThread()) {
    onMain();
  } else if (MXPStatus status = MainLoop_RunAndWait(onMain)) {
    return status;
  }
  return started ? kMXPStatus_NoError : kKeychainStatus_NotAvailable;
}

}  // namespace wb

#include "secret_service_watch.moc"
