/*
 * Clears the menu before adding its disabled item, so repeated calls never stack items; null does
 * nothing.
 */
#include "app/mainwindow/new_devices_menu_interim.h"

#include <QMenu>

void NewDevicesMenu_interim(QMenu* menu) {
  if (menu == nullptr) return;
  menu->clear();
  menu->addAction(QObject::tr("no new devices"))->setEnabled(false);
}
