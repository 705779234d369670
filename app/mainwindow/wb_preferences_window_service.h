#pragma once
// How the Preferences command reaches the preferences window: the window
// (WBPreferencesController) belongs to the application shell, which sits
// above app/mainwindow and registers its opener at start-up. Main thread
// only.
#include <functional>

class QWidget;

// `show` opens the window over the given one (null: the screen); an empty
// function unregisters it.
void WBPreferencesWindow_Register(std::function<void(QWidget* over)> show);
// The Preferences command: opens the window once registered; false when
// nothing is registered.
bool WBPreferencesWindow_Show(QWidget* over);
