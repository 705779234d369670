#pragma once
// Interim until the new and remote devices pop-up lands with the commands,
// addresses and preferences work: the pull-down holds one disabled item,
// "no new devices".
class QMenu;

void NewDevicesMenu_interim(QMenu* menu);
