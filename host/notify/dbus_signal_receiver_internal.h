#pragma once
// The QObject that QtDBus calls when a distributed notification arrives; it
// lives on the distributed center's bus thread and hands each signal to a
// function. Shared only with distributed_notifications.cpp.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace wb {

class DBusSignalReceiver : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const QString& name, const QByteArray& payload)>;
  explicit DBusSignalReceiver(Handler handler) : m_handler(std::move(handler)) {}

 public Q_SLOTS:
  void posted(const QString& name, const QByteArray& payload) { m_handler(name, payload); }

 private:
  Handler m_handler;
};

}  // namespace wb
