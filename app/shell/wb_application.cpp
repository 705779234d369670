/*
 * Brings the whole program up, runs its main loop and takes it down again. A start that carries a
 * URL first offers it to a running program and ends if that succeeds. Otherwise the back ends and
 * layer services are installed once, the main window is built and shown, preferences are checked,
 * and a socket is opened for URLs from later starts. The order matters: services are registered
 * before the window that relies on them is created, and the finalizers run only after the loop has
 * returned.
 */
#include "app/shell/wb_application.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_topo_window.h"
#include "app/mainwindow/wb_topo_window_controller.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/shell/launch_update_check.h"
#include "app/shell/launch_value_transformers.h"
#include "app/shell/topology_update_services.h"
#include "app/shell/url_transport.h"
#include "app/shell/wb_preferences_controller.h"
#include "app/mainwindow/wb_preferences_window_service.h"
#include "app/mainwindow/wb_about_box_controller.h"
#include "app/topoview/net_topo_manager.h"
#include "app/uikit/desktop_seams.h"
#include "app/topoview/net_topo_mini_static_layout.h"
#include "app/uikit/uikit_images.h"
#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/platform/system_version.h"
#include "core/platform/user_contact_names.h"
#include "device/bsref/bs_device_services.h"
#include "device/bsref/bsref.h"
#include "document/formatters/formatter_validator.h"
#include "document/records/monitoring_prefs_record.h"
#include "document/sheets/wb_disk_task_controller.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_small_summary_popover_services.h"
#include "app/mainwindow/wb_device_popover_services.h"
#include "host/dnssd/dnssd_backend.h"
#include "host/keychain/keychain_backend.h"
#include "host/netconfig/netconfig_store.h"
#include "host/syslog/system_log.h"
#include "host/wifi/wifi_service.h"
#include "settings/settings_table.h"
#include "topology/engine/topo_discovery.h"
#include "topology/engine/topo_software_update.h"
#include "update/image_store.h"
#include "update/settings_override.h"
#include "update/wb_data_cache.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QSocketNotifier>
#include <QStyleFactory>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(app_shell, "app_shell", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;
using wb::Value;

// The module names whose levels the "Logging" preference may set; an entry under another name is
// ignored.
const char* const kWBApplication_LogModules[] = {
    "mxp_software_update", "mxp_browser", "assistant_controller", "assistant_private", "autoguess_controller",
    "autoguess_misc", "sbs_engine", "base_station_utilities", "basestation_api", "basestation_core",
    "setup_controller", "AsyncConnection", "HailnetBrowser", "bs_config", "icmp_utils", "image_store",
    "layer_bubble", "layer_progress", "network_info", "net_topo_layout", "net_topo_layout_connections",
    "net_topo_layout_tree", "net_topo_manager", "net_topo_object", "net_topo_object_wavebox",
    "net_topo_object_client_device", "net_topo_object_client_sonacast", "net_topo_object_connection",
    "net_topo_object_layout", "net_topo_object_tree", "net_topo_static", "net_topo_tap", "quartz_utils",
    "table_manager_apis", "table_manager_cell", "table_manager_misc", "topo_clients", "topo_controller_common",
    "topo_controller_misc", "topo_misc", "topo_node_connection", "topo_node_device", "topo_node_device_wavebox",
    "topo_node_device_client", "topo_node_device_client_sonacast", "topo_node", "topo_node_settings", "topo_tree",
    "topo_tree_construction", "topo_view", "wifi_comm_shim", "wifi_wlanshim", "wifi_utils", "document",
    "model_base", "model_data", "model_general", "model_internet", "model_wireless", "model_network",
    "model_sonacast", "model_smallsummary", "controller_smallsummary", "controller_internet", "networklink",
    "keychainwrapper", "mxp_client", "data_cache", "wps_ui", "software_update_utilities",
};
// Derived from the array, so a new module name needs no second edit.
const size_t kWBApplication_LogModuleCount = sizeof(kWBApplication_LogModules) / sizeof(kWBApplication_LogModules[0]);

namespace {

// A missing value or one of another type reads as false, so a switch has to be stored as a boolean
// to take effect.
bool _BoolPref(wb::Preferences& prefs, const char* key) {
  wb::ValuePtr value = prefs.copyValue(key);
  return value && value->isBoolean() && value->asBoolean()->value();
}

void _InstallBackEnds(const WBApplicationBackEnds& backEnds) {
  // A null back end is skipped, which leaves the one already in place.
  if (backEnds.wifi) wb::WiFiService_SetShared(backEnds.wifi);
  if (backEnds.netConfig) wb::NetConfigStore_SetShared(backEnds.netConfig);
  if (backEnds.dnssd) DNSSDBackend_Install(backEnds.dnssd);
  if (backEnds.keychain) wb::KeychainBackend_Install(backEnds.keychain);
}

// The services the device and product-data layers ask for, before the Wi-Fi
// module and the localized names are used.
void _RegisterDeviceServices() {
  BSDeviceServices_Register();
  WBDataCache_RegisterProductDataService();
  SettingsOverride_RegisterService();
}

// The registrations the setup, topology and assistant layers leave to the
// program. Where a real implementation replaces an interim, it goes here.
void _RegisterLayerServices() {
  WBDevicePopovers_Register();
  MonitoringPrefsRecord_Register();
  TopologyUpdateServices_Register();
  WBDiskTaskController_Register();
  ImageStore_RegisterAssistantImageService();
  NetTopoMiniStatic_RegisterTopologyLayers();
  WVFormatter_RegisterAssistantFormatters();
  WBApplication_RegisterValueTransformers();
  WBDocumentServices_RegisterDocumentLayer();
  WBSmallSummaryPopover_Register();
  WBPreferencesWindow_Register([](QWidget* over) { WBPreferencesController_Show(over); });
}

// SIGTERM and SIGINT end the main loop as Quit does: the handler only writes
// to a socket the loop watches.
int gQuitSockets[2] = {-1, -1};

// Only async-signal-safe calls are allowed in a signal handler. write() is one and
// QCoreApplication::quit() is not, so the byte carries the request to the main loop.
void _QuitSignalHandler(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(gQuitSockets[0], &byte, 1);
}

void _QuitOnTerminationSignals(QCoreApplication* app) {
  // Without the pair no handlers are installed, and both signals keep the action they had. The
  // close-on-exec flag keeps these descriptors out of programs started by exec.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gQuitSockets) != 0) {
    WB_LOG(app_shell, kLogLevelError, "### termination signals: no socket pair: %d\n", errno);
    return;
  }
  auto* notifier = new QSocketNotifier(gQuitSockets[1], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
    char byte;
    // The byte has to be consumed: the notifier fires for as long as the socket is readable.
    [[maybe_unused]] ssize_t got = ::read(gQuitSockets[1], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = &_QuitSignalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // The handlers go in last, once the sockets and notifier exist, so the handler cannot write to
  // descriptor -1. A signal that comes before the loop runs leaves its byte waiting in the socket.
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int32_t WBApplication_ApplyLoggingDefault(const Value* logging) {
  // Only text to a valid level text reaches a control string.
  Ref<Dictionary> levels = Dictionary::create();
  // A null or non-dictionary setting gives an empty table, which is still passed on below. With
  // entries for "document" and an unlisted name, only "document" can get through, and only if its
  // value is a string that passes the level check.
  if (const Dictionary* table = logging ? logging->asDictionary() : nullptr) {
    for (size_t i = 0; i < kWBApplication_LogModuleCount; ++i) {
      const Value* level = table->get(kWBApplication_LogModules[i]);
      if (level && level->asString() && LogUtils_IsValidLevelString(level->asString()->str().c_str())) {
        levels->set(kWBApplication_LogModules[i], wb::MakeString(level->asString()->str()));
      }
    }
  }
  return LogUtils_ApplyModuleLevels(levels.get(), kWBApplication_LogModules, kWBApplication_LogModuleCount);
}

void WBApplication_CheckPrefs(wb::Preferences& prefs) {
  wb::ValuePtr version = prefs.copyValue("version");
  // The version is rewritten when it is missing, not a number or different in either direction, so
  // a higher stored number is replaced as well.
  if (!version || !version->asNumber() || version->asNumber()->int64Value() != kWBApplication_PrefsVersion) {
    prefs.setValue("version", wb::MakeNumber(kWBApplication_PrefsVersion).get());
  }
  // WBDisabledAppSleep acts as the marker for the other key: NSAppSleepDisabled is touched only
  // when the marker is true, and is otherwise left as it was found.
  if (_BoolPref(prefs, "WBDisabledAppSleep")) {
    prefs.setValue("NSAppSleepDisabled", nullptr);
    prefs.setValue("WBDisabledAppSleep", nullptr);
  }
  prefs.synchronize(prefs.applicationDomain());
}

bool WBApplication_StartLaunchUpdateCheck(wb::Preferences& prefs) {
  if (_BoolPref(prefs, "dontCheckForUpdates")) return false;
  // Detached, so neither the launch nor the exit waits for the check. The preference is read
  // beforehand on the calling thread, and the new thread gets no reference to prefs.
  std::thread(&LaunchUpdateCheck_CheckForWBUpdate).detach();
  return true;
}

QString WBApplication_FindResourceFolder(const QString& executableFolder) {
  // From "/usr/bin" this gives "/usr/share/wavebox-utility". The folder counts as installed only
  // if the settings table file is in it; otherwise the folder fixed at build time is used.
  const QString installed = QDir::cleanPath(executableFolder + QStringLiteral("/../share/wavebox-utility"));
  if (QFileInfo(installed + QStringLiteral("/") + QString::fromUtf8(kSettingsTable_ResourceFile)).isFile()) {
    return installed;
  }
  return QStringLiteral(WB_BUILD_RESOURCE_FOLDER);
}

bool WBApplication_CanQuit(const TopoDiscovery* discovery, const WBConfigureSessionList* sessions) {
  // Either kind of busy work blocks quitting. A null argument means there is nothing of that kind
  // to wait for, so two nulls allow it.
  if (sessions != nullptr && sessions->anyTooBusyToCancel()) return false;
  return !discovery || discovery->numNodesTooBusyToCancel() == 0;
}

void WBApplication_SetUp(const WBApplicationBackEnds& backEnds, wb::Preferences& prefs, const QString& resourceFolder) {
  // Set-up happens once per process; a later call returns at once and its arguments are ignored.
  static bool done = false;
  if (done) return;
  done = true;
  // Back ends come first, so that the services registered next and the modules initialized below
  // find them in place.
  _InstallBackEnds(backEnds);
  _RegisterDeviceServices();
  // Has to precede the localized profile name looked up further down.
  LocString_SetResourceFolder(resourceFolder.toUtf8().constData());
  // An installed tree holds its images; the build keeps its generated ones.
  const QString images = resourceFolder + QStringLiteral("/images");
  // One known image stands for the whole folder. If it is absent, neither image folder is changed.
  if (QFileInfo(images + QStringLiteral("/Wavebox-8.png")).isFile()) {
    ImageStore::setMainBundleFolder(images.toStdString());
    UIKit_SetImageFolder(images);
  }
  // Without the table every setup fails.
  SettingsProtocol_Initialize();
  KeychainWrapper::keychainWrapperInitialize();
  BSSetDefaultProfileName(LocString_FromTable("Profile 1", "WaveboxUtilityDeskel")->str().c_str());
  wb::ValuePtr logging = prefs.copyValue("Logging");
  // Runs even without a stored "Logging" value, in which case no module gets a level from here.
  WBApplication_ApplyLoggingDefault(logging.get());
  _RegisterLayerServices();
  const std::string* osVersion = SystemVersion_CopyCachedProductVersion();
  WB_LOG(app_shell, kLogLevelNotice, "system version %s, resources in %s\n", osVersion ? osVersion->c_str() : "unknown",
         resourceFolder.toUtf8().constData());
}

void WBApplication_SetDarkAppearance(QApplication* app) {
  // Fusion draws its controls from the palette, which native styles may partly ignore.
  app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QColor window(50, 53, 58), base(30, 32, 35), text(230, 230, 230), dim(128, 128, 128);
  QPalette dark;
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, base);
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::ToolTipBase, base);
  dark.setColor(QPalette::ToolTipText, text);
  dark.setColor(QPalette::PlaceholderText, dim);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, window);
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::BrightText, QColor(255, 90, 90));
  // The bevel shades are derived from the window colour, so changing that one moves them all. Its
  // brightest channel is 58: Light comes to about 87, Midlight 73, Mid 46 and Dark 39.
  dark.setColor(QPalette::Light, window.lighter(150));
  dark.setColor(QPalette::Midlight, window.lighter(125));
  dark.setColor(QPalette::Mid, window.darker(125));
  dark.setColor(QPalette::Dark, window.darker(150));
  dark.setColor(QPalette::Shadow, Qt::black);
  dark.setColor(QPalette::Link, QColor(90, 160, 250));
  dark.setColor(QPalette::LinkVisited, QColor(170, 130, 250));
  dark.setColor(QPalette::Highlight, QColor(40, 110, 210));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  // The calls above set a role for every colour group, disabled included, so these overrides have
  // to come after them.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    dark.setColor(QPalette::Disabled, role, dim);
  }
  dark.setColor(QPalette::Disabled, QPalette::Highlight, window.lighter(130));
  app->setPalette(dark);
}

int WBApplication_Run(int argc, char** argv, const WBApplicationBackEndsFactory& makeBackEnds) {
  // Scanned before anything else, so that log lines from the earliest steps are copied too.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--log-to-stderr") == 0) SystemLog_SetCopyToStandardError(true);
  }
  // Writing to a socket whose other end has closed then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("wavebox-utility"));
  // Needs the application object, which becomes the notifier's parent.
  _QuitOnTerminationSignals(&app);
  wb::Preferences& prefs = wb::Preferences::Standard();
  // A URL for a program that already runs goes to it, and this start ends.
  const std::string launchURL = URLTransport_URLFromArguments(argc, argv);
  // The same path serves both roles: this start tries it as a client now and listens on it later
  // if it stays.
  const QString urlSocket = URLTransport_SocketPath(QString::fromStdString(prefs.folder()));
  // A failed hand-over, whether nobody listens or no answer comes in time, is not an error: this
  // start carries on as the full program and handles the URL itself.
  if (!launchURL.empty() && URLTransport_HandToRunningProgram(urlSocket, launchURL)) {
    WB_LOG(app_shell, kLogLevelNotice, "URL handed to the running program\n");
    return 0;
  }
  // The factory is called only once this start is known to stay, so one that merely passes on its
  // URL creates no back ends.
  const WBApplicationBackEnds backEnds = makeBackEnds ? makeBackEnds() : WBApplicationBackEnds();
  WBApplication_SetUp(backEnds, prefs, WBApplication_FindResourceFolder(QCoreApplication::applicationDirPath()));
  UIModifiers_RecordAtLaunch();
  WaveboxUtilityDeskelAppDelegate& appDelegate = WaveboxUtilityDeskelAppDelegate_Shared();
  // The launching URL comes before the launch, so it arms auto-quit.
  if (!launchURL.empty()) appDelegate.getUrl(launchURL);
  // Created after set-up, which registered the services and initialized the settings table.
  std::unique_ptr<WBTopoWindowController> mainWindow(WBTopoWindowController_Create(nullptr));
  WBTopologyViewController* topology = mainWindow->topologyViewController();
  // The manager and its discoverer are looked up at each call, because either may be null at one
  // moment and present at another.
  auto canQuit = [topology, &appDelegate] {
    NetTopoManager* manager = topology ? topology->topoManager() : nullptr;
    return WBApplication_CanQuit(manager ? manager->topoDiscoverer() : nullptr, &appDelegate.configSessions());
  };
  mainWindow->window()->setQuitGuard(canQuit);
  WaveboxUtilityDeskelAppDelegate::URLAssistantSteps urlSteps;
  // The same test guards a quit from the window and one that follows a URL, so neither interrupts
  // work that is too busy to cancel.
  urlSteps.canQuit = canQuit;
  appDelegate.setURLAssistantSteps(std::move(urlSteps));
  // Follows both the launching URL and the steps it may use. URLs from the socket arrive after
  // this call and so do not arm auto-quit.
  appDelegate.armURLActionAutoQuit();
  mainWindow->window()->autosaveFrameIn(&prefs);
  appDelegate.awakeFromNib(mainWindow->window(), prefs);
  WBAboutBoxController_InstallCommand(appDelegate);
  appDelegate.watchApplicationState(&app);
  mainWindow->show();
  WBApplication_CheckPrefs(prefs);
  WBApplication_StartLaunchUpdateCheck(prefs);
  // Windows here are never gathered into tabs, so there is no tabbing to turn off.
  WBApplication_SetDarkAppearance(&app);
  // Later URLs: from later starts of the program.
  URLTransportServer urls([&appDelegate](const std::string& url) { appDelegate.getUrl(url); });
  // The result is not needed: listen() logs its own failure, and the program runs on without
  // receiving later URLs.
  urls.listen(urlSocket);
  const int result = app.exec();
  // These undo the initializations made during set-up. The early return above comes before set-up,
  // so it has nothing to finalize.
  SettingsProtocol_Finalize();
  KeychainWrapper::keychainWrapperFinalize();
  UserContactNames_Release();
  return result;
}
