#pragma once
// One connection to the system bus for the NetworkManager back end: blocking
// method calls to "org.freedesktop.NetworkManager" from any thread, bounded
// by the program's clock where the caller gives a deadline, and the service's
// signals, received on one thread of this connection's own. Shared only with
// the back end's files and its tests.
#include "host/runtime/clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QThread;

namespace wb {

inline const QString kNMService = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString kNMPath = QStringLiteral("/org/freedesktop/NetworkManager");
inline const QString kNMSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
inline const QString kNMInterface = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString kNMSettingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
inline const QString kNMConnectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
inline const QString kNMDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
inline const QString kNMWirelessInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
inline const QString kNMAccessPointInterface =
    QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
inline const QString kNMActiveInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
inline const QString kDBusPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A connection's settings: setting name -> property -> value (a{sa{sv}}).
using NMSettings = QMap<QString, QVariantMap>;

// Receives the signals the bus connection listens for, on the bus thread.
class NMSignalReceiver : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const QDBusMessage& message)>;
  explicit NMSignalReceiver(Handler handler) : m_handler(std::move(handler)) {}

 public Q_SLOTS:
  void received(const QDBusMessage& message) { m_handler(message); }

 private:
  Handler m_handler;
};

class NMBus {
 public:
  // Connects to the bus at `address`; null with the reason when it cannot.
  // `onSignal` runs on the bus thread for every signal listened for.
  static std::shared_ptr<NMBus> Connect(const std::string& address, NMSignalReceiver::Handler onSignal,
                                        std::string* outReason);
  ~NMBus();
  NMBus(const NMBus&) = delete;
  NMBus& operator=(const NMBus&) = delete;

  // Listens for `member` of `interface` from NetworkManager, any object.
  // The match is in place once `roundTrip` returns.
  bool listen(const QString& interface, const QString& member);
  bool roundTrip();

  // Calls NetworkManager and waits for the reply: until `deadline` on the
  // program's clock (a reply made of an error "wb.TimedOut" then), and in any
  // case no longer than the bus library's own time-out.
  QDBusMessage call(const QString& path, const QString& interface, const QString& member,
                    const QList<QVariant>& arguments = {},
                    MonotonicTime deadline = kClockDistantFuture);
  // All properties of `interface` of the object; nothing on an error reply
  // (logged) or a reply of the wrong type.
  std::optional<QVariantMap> properties(const QString& path, const QString& interface);
  // One property; nothing when the object has no such property or on error.
  std::optional<QVariant> property(const QString& path, const QString& interface,
                                   const QString& name);

  bool onBusThread() const;
  // Stops the signals and the bus thread; later calls fail at once. Not on
  // the bus thread.
  void shutdown();

 private:
  NMBus() = default;

  QDBusConnection m_connection{QString()};
  QString m_connectionName;
  std::unique_ptr<QThread> m_thread;
  std::unique_ptr<NMSignalReceiver> m_receiver;  // lives on m_thread; deleted after it stops
  struct PendingReply;
  std::atomic<bool> m_stopped{false};
  std::mutex m_pendingLock;
  std::vector<std::weak_ptr<PendingReply>> m_pending;  // guarded by m_pendingLock; calls waiting
  std::vector<std::pair<QString, QString>> m_listening;  // interface and member; set up before use
};

inline const QString kNMTimedOutError = QStringLiteral("wb.TimedOut");

}  // namespace wb

Q_DECLARE_METATYPE(wb::NMSettings)
