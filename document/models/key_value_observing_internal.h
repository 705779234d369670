#pragma once
// The receivers of every NOTIFY signal and destruction that key-path
// observations follow: a few relays, each taking the signals of the objects
// whose address falls to it, since finding the sender of a signal walks every
// connection into its receiver. Shared by key_value_observing.cpp and its
// test only.
#include <QObject>

class KeyValueSignalRelay : public QObject {
  Q_OBJECT
 public slots:
  // A NOTIFY signal of a property some observation follows.
  void propertyChanged();
  void objectDestroyed(QObject* object);
};
