#pragma once
// The one receiver of every NOTIFY signal and destruction that key-path
// observations follow; shared by key_value_observing.cpp and its test only.
#include <QObject>

class KeyValueSignalRelay : public QObject {
  Q_OBJECT
 public slots:
  // A NOTIFY signal of a property some observation follows.
  void propertyChanged();
  void objectDestroyed(QObject* object);
};
