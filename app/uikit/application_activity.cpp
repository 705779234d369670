/*
 * Turns Qt's application state changes into posts on the default notification center, connecting
 * once for each application object.
 */
#include "app/uikit/application_activity.h"

#include "host/notify/notification_center.h"

#include <QGuiApplication>
#include <QPointer>

void ApplicationActivity_Watch() {
  // The QPointer clears itself when the application object is destroyed, so a later one is
  // connected afresh.
  static QPointer<QGuiApplication> watched;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || watched == app) return;
  watched = app;
  QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                   [](Qt::ApplicationState state) {
                     if (state != Qt::ApplicationActive) {
                       wb::NotificationCenter::Default().post(
                           kWBApplicationWillResignActiveNotification, nullptr, nullptr);
                     }
                   });
}
