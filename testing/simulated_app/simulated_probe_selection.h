#pragma once
// The password road of the simulated run's probe (--probe-password): the
// station whose password must be typed is clicked, its password popover
// shows, Enter Password brings the password sheet, the probe types the
// station's password and presses OK, and the station is then read and its
// summary popover follows. Each poll moves the road on by what the program
// shows; the probe goes on with the summary's Edit once it is done. Test
// peer only; main thread.
#include <QString>
#include <QStringList>

class WBTopologyViewController;
class NetTopoWaveboxDeviceLayer;

class SimulatedPasswordRoad {
 public:
  enum class State { Waiting, Done, Failed };
  explicit SimulatedPasswordRoad(QString password) : m_password(std::move(password)) {}
  // One step, as far as the program lets it go now; `failure` says what
  // went wrong once Failed.
  State poll(WBTopologyViewController* controller, NetTopoWaveboxDeviceLayer* station);
  QString failure() const { return m_failure; }
  // What the road saw, one line each: "password-popover: shown",
  // "password-sheet: shown", "password-read: <read status>".
  QStringList seen() const { return m_seen; }

 private:
  enum class Step { PasswordPopover, PasswordSheet, Read };
  QString m_password;
  Step m_step = Step::PasswordPopover;
  QString m_failure;
  QStringList m_seen;
};
