/*
 * Sets up and tears down the private surroundings of one simulated run. begin() sweeps leftovers
 * from the temporary directory, makes a fresh folder, points the XDG variables into it and then
 * installs process-wide replacements for network and activity services. A failure to make the
 * folder returns before any of these are changed. The destructor clears the look-up hooks, frees
 * the fakes and deletes the folder last.
 */
#include "testing/simulated_app/run_isolation.h"

#include "core/log/log.h"
#include "core/net/socket_address.h"
#include "host/activity/process_activity.h"
#include "host/netreach/network_reachability.h"
#include "host/url/url_loading_fake.h"
#include "testing/icmp_recording/recording_icmp_backend.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(simulated_run, "simulated_run", kLogLevelNotice, 0);

namespace wb::testing {

SimulatedRunIsolation::SimulatedRunIsolation() = default;

SimulatedRunIsolation::~SimulatedRunIsolation() {
  NeighborTable_SetLookups({});
  NetworkReachability_SetResolver(nullptr);
  m_urls.reset();
  m_icmp.reset();
  // The check matters: a QDir of an empty path means the current directory, which would be deleted
  // if begin() had failed or never run.
  if (!m_folder.empty()) QDir(QString::fromStdString(m_folder)).removeRecursively();
}

namespace {

constexpr char kFolderPrefix[] = "wavebox-utility-simulated-";

// Folders "<prefix><pid>-XXXXXX" of runs that were killed before they could remove theirs.
void _RemoveFoldersOfEndedRuns(const QString& parent) {
  const QStringList folders = QDir(parent).entryList({QString::fromLatin1(kFolderPrefix) + QStringLiteral("*")},
                                                     QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : folders) {
    bool isNumber = false;
    // sizeof counts the terminating NUL, hence the 1 taken off;
    // "wavebox-utility-simulated-4711-Ab12Cd" yields 4711.
    const qint64 pid = name.mid(static_cast<qsizetype>(sizeof(kFolderPrefix) - 1)).section('-', 0, 0).toLongLong(&isNumber);
    // A live process has a /proc entry, so folders of concurrent runs stay, as do names without a
    // positive number.
    if (!isNumber || pid <= 0 || QDir(QStringLiteral("/proc/%1").arg(pid)).exists()) continue;
    QDir(parent + QStringLiteral("/") + name).removeRecursively();
  }
}

}  // namespace

MXPStatus SimulatedRunIsolation::begin() {
  _RemoveFoldersOfEndedRuns(QDir::tempPath());
  // mkdtemp overwrites the X's in place, so the string must be writable.
  std::string pattern = QDir::tempPath().toStdString() + "/" + kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    // Saved at once, since later calls may change errno.
    const MXPStatus status = errno;
    WB_LOG(simulated_run, kLogLevelError, "### no folder for the run in %s: %#m\n", QDir::tempPath().toUtf8().constData(),
           status);
    return status;
  }
  m_folder = pattern;
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const std::string path = m_folder + "/" + variable;
    QDir().mkpath(QString::fromStdString(path));
    ::setenv(variable, path.c_str(), 1);
  }
  m_icmp = std::make_unique<RecordingICMPBackend>();
  m_urls = std::make_unique<URLLoadingFake>();
  NetworkReachability_SetResolver([](const std::string&, std::vector<sockaddr_storage>*) { return kMXPStatus_NotFound; });
  const NeighborTableLookup none = [](const uint8_t*, Ref<Array>*) { return kMXPStatus_NotFound; };
  NeighborTable_SetLookups({none, none});
  ProcessActivity_SetBackend(std::make_shared<ProcessActivityFake>());
  return kMXPStatus_NoError;
}

}  // namespace wb::testing
