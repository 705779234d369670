#pragma once
// The program's entry and launch: the one start-up sequence both executables
// (wavebox-utility and the simulated run) go through. WBApplication_Run makes
// the QApplication, then the back ends through the factory it is given,
// installs them as the shared ones, registers the services the layers below
// leave to the program, applies the "Logging" default, does the launch
// housekeeping and shows the main window.
// Main thread only.
#include "host/prefs/preferences.h"
#include "host/values/value.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

class DNSSDBackend;
class QApplication;
class TopoDiscovery;
class WBConfigureSessionList;
class QWidget;
namespace wb {
class KeychainBackend;
class NetConfigStore;
class WiFiService;
}

// The host back ends the program runs over. A null member leaves the
// layer's own default in place.
struct WBApplicationBackEnds {
  std::shared_ptr<wb::WiFiService> wifi;
  std::shared_ptr<wb::NetConfigStore> netConfig;
  DNSSDBackend* dnssd = nullptr;        // not owned; lives until the process ends
  wb::KeychainBackend* keychain = nullptr;  // not owned; lives until the process ends
};

// The modules the "Logging" default may name, in table order.
extern const char* const kWBApplication_LogModules[];
extern const size_t kWBApplication_LogModuleCount;

// The version the launch writes into the "version" default.
inline constexpr int kWBApplication_PrefsVersion = 1536;

// Makes the back ends the program runs over. Called once, after the
// QApplication exists and the log's copy to standard error is on, so that
// back ends may use Qt's event loop and their start-up lines reach the
// terminal.
using WBApplicationBackEndsFactory = std::function<WBApplicationBackEnds()>;

// Runs the program: returns the main loop's result. `argv` may hold
// "--log-to-stderr", which copies the system log to standard error, and a
// "wvconfig:" or "wvupdate:" URL, handled before the launch (or handed to
// the program already running, which ends this start at once).
int WBApplication_Run(int argc, char** argv, const WBApplicationBackEndsFactory& makeBackEnds);

// The start-up duties of WBApplication_Run before the window, in order,
// each once per process (a second call does nothing): back ends, service
// registrations, resources, the settings table, the default profile name and
// the module log levels from `prefs`' "Logging". Needs a QApplication.
void WBApplication_SetUp(const WBApplicationBackEnds& backEnds, wb::Preferences& prefs, const QString& resourceFolder);

// Sets every module of the table: the level the "Logging" value names for it
// (a dictionary of module name to level text, the name matched exactly), or
// "off". Entries that are not text to a valid level text are dropped before
// any control string is made. Returns the status of applying them.
int32_t WBApplication_ApplyLoggingDefault(const wb::Value* logging);

// The launch's user-defaults housekeeping: "version" becomes 1536; a set
// "WBDisabledAppSleep" is removed. Then the domain is synchronised.
void WBApplication_CheckPrefs(wb::Preferences& prefs);

// Unless "dontCheckForUpdates" is set, starts the launch-time update check
// (app/shell/launch_update_check.h) on a new detached thread. Returns
// whether it started one.
bool WBApplication_StartLaunchUpdateCheck(wb::Preferences& prefs);

// The program's dark appearance: the Fusion style under a dark palette,
// for every window.
void WBApplication_SetDarkAppearance(QApplication* app);

// The folder of the program's resources (string tables, "Settings_Table",
// images, forms): "../share/wavebox-utility" beside `executableFolder` when
// it is there, else the build tree's resources.
QString WBApplication_FindResourceFolder(const QString& executableFolder);

// Whether the program may quit now: no node of `discovery` (null: none) and
// no configure session of `sessions` (null: none) is too busy to cancel.
bool WBApplication_CanQuit(const TopoDiscovery* discovery, const WBConfigureSessionList* sessions = nullptr);

