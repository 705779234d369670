/*
 * Holds a single opener, built on first use so that registering works at any start-up point;
 * registering again replaces it.
 */
#include "app/mainwindow/wb_preferences_window_service.h"

#include <QWidget>

namespace {
std::function<void(QWidget*)>& _Opener() {
  static std::function<void(QWidget*)> opener;
  return opener;
}
}  // namespace

void WBPreferencesWindow_Register(std::function<void(QWidget* over)> show) { _Opener() = std::move(show); }

bool WBPreferencesWindow_Show(QWidget* over) {
  if (!_Opener()) return false;
  _Opener()(over);
  return true;
}
