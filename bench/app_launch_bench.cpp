// Cold launch of the program: wavebox-utility started as a new process
// (fork and exec) under the offscreen platform, timed to its first painted
// main window and, with a saved topology in its fresh home, to that topology
// drawn; beside the anchor app_launch_anchor (a Qt Widgets program showing
// one window) launched the same way, in turns. "Painted" is the first flush
// of a top-level window that Qt's painting log reports on standard error;
// "drawn" is the first flush after the layer manager has logged every saved
// base station entering the picture. The ratios are the program's time per
// anchor time.
//
// Nothing the program does may reach a network: the benchmark moves itself
// into a network namespace of its own first (as root, or in a user
// namespace of its own), every launch has no system bus and no session bus,
// and each round starts from a fresh home. Run by hand:
//   build/dev/bench/app_launch_bench
// With WB_LAUNCH_BENCH_TRACE set, every line a launch writes (but Qt's
// painting log) goes to standard error with the milliseconds to its arrival.
#include "bench/paired_timing.h"
#include "topology/engine/topo_archive.h"
#include "topology/nodes/topo_connection_node.h"
#include "topology/nodes/topo_tree.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFlushLine[] = "qt.widgets.painting: Flushing QRegion(";
constexpr char kStartUpLine[] = "[general] system version ";
constexpr std::chrono::seconds kLaunchBound{10};
constexpr int kRounds = 10;
constexpr int kSavedStations = 8;

// Writes `text` to the file at `path`; false when it cannot.
bool _WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Moves this process, and so every launch, into a network namespace of its
// own with no interface up; false, with the reason, when none can be made.
bool _EnterOwnNetworkNamespace(std::string* why) {
  static int entered = -1;
  static std::string reason;
  if (entered < 0) {
    entered = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
    if (!entered) {
      // Not root: a user namespace of its own may make one.
      const uid_t uid = getuid();
      const gid_t gid = getgid();
      entered = unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && _WriteFile("/proc/self/setgroups", "deny") &&
                _WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                _WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
      if (!entered) reason = std::string("no network namespace can be made here: ") + std::strerror(errno);
    }
  }
  *why = reason;
  return entered == 1;
}

// Base-station nodes make their setup controllers on the main thread: an
// application object keeps them from logging a failure while the seed is made.
void _EnsureApplication() {
  static int argc = 1;
  static char name[] = "app_launch_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

std::string _SeededStationName(int index) { return "Saved Base " + std::to_string(index + 1); }

// The saved topology of the network the program starts on in an empty
// namespace (no interface chosen yet, so hash 0): kSavedStations base
// stations, wired and wireless, two levels below the first one.
bool _WriteSavedTopology() {
  TopoInfo topo;
  topo.interfaceName = kTopoPlaceholderInterface;
  topo.displayName = kTopoPlaceholderInterface;
  topo.internetNode = TopoInternetNode::create();
  topo.internetNode->setInterface(kTopoPlaceholderInterface);
  topo.baseStationNodes.emplace();
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> stations;
  for (int i = 0; i < kSavedStations; ++i) {
    char mac[18];
    std::snprintf(mac, sizeof(mac), "02:5B:00:00:00:%02X", i + 1);
    wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
    record->set("raMA", wb::MakeString(mac));
    record->set("waMA", wb::MakeString(mac));
    record->set("syWV", wb::MakeNumber(120));
    record->set("syVs", wb::MakeString("7.9.1"));
    record->set("name", wb::MakeString(_SeededStationName(i).c_str()));
    auto station = TopoWaveboxDeviceNode::create();
    station->setInfo(record.get());
    station->setInterface(kTopoPlaceholderInterface);
    const TopoNodePtr parent = i == 0 ? TopoNodePtr(topo.internetNode) : TopoNodePtr(stations[(i - 1) / 3]);
    attachChildDeviceToParentWithConnectionMedium(station, parent,
                                                  i % 2 ? kTopoConnectionMedium_WiFi : kTopoConnectionMedium_Ethernet);
    (*topo.baseStationNodes)[station->deviceIdentifier()] = station;
    stations.push_back(station);
  }
  std::string path;
  return TopoArchive_CopyFilePath(kTopoPlaceholderInterface, 0, &path) &&
         TopoArchive_Write(path, topo, 0, std::string(), 0) == kMXPStatus_NoError;
}

std::string _TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] ? tmp : "/tmp";
}

// Removes the homes that benchmarks which ended early left ("wblaunch<pid>.*"
// of a process that is gone).
void _RemoveHomesOfEndedRuns() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(_TemporaryFolder(), ignored)) {
    const std::string name = entry.path().filename().string();
    int owner = 0;
    if (std::sscanf(name.c_str(), "wblaunch%d.", &owner) != 1 || owner <= 0 || name.find('.') == std::string::npos) {
      continue;
    }
    if (kill(owner, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ignored);
  }
}

// A fresh home for one launch: the program's preferences carry the
// "Logging" default that names each base station entering the picture.
class _LaunchHome {
 public:
  explicit _LaunchHome(bool withSavedTopology) {
    std::string pattern = _TemporaryFolder() + "/wblaunch" + std::to_string(getpid()) + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    m_path = pattern;
    std::filesystem::create_directories(m_path + "/config/wavebox-utility");
    std::filesystem::create_directories(m_path + "/data");
    std::filesystem::create_directories(m_path + "/run");
    std::filesystem::permissions(m_path + "/run", std::filesystem::perms::owner_all);
    m_ready = _WriteFile(m_path + "/config/wavebox-utility/com.vanto.wavebox.waveboxutility.plist",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                         "\t<key>Logging</key>\n\t<dict>\n\t\t<key>net_topo_manager</key>\n"
                         "\t\t<string>trace</string>\n\t</dict>\n</dict>\n</plist>\n");
    if (m_ready && withSavedTopology) {
      // The archive's writer finds its folder as the program does.
      setenv("XDG_DATA_HOME", (m_path + "/data").c_str(), 1);
      m_ready = _WriteSavedTopology();
      unsetenv("XDG_DATA_HOME");
    }
  }
  ~_LaunchHome() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  bool ready() const { return m_ready; }

  // The launch's whole environment: nothing of the caller's but PATH and the locale.
  std::vector<std::string> environment() const {
    std::vector<std::string> env = {
        "HOME=" + m_path,
        "XDG_CONFIG_HOME=" + m_path + "/config",
        "XDG_DATA_HOME=" + m_path + "/data",
        "XDG_CACHE_HOME=" + m_path + "/cache",
        "XDG_RUNTIME_DIR=" + m_path + "/run",
        "QT_QPA_PLATFORM=offscreen",
        "QT_LOGGING_RULES=qt.widgets.painting.info=true",
        "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent",
    };
    for (const char* name : {"PATH", "LANG", "LC_ALL"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
  }

 private:
  std::string m_path;
  bool m_ready = false;
};

// One process, its standard output and error on one pipe, ended with
// SIGTERM (SIGKILL when it does not end) when this object goes, and with
// SIGKILL when the benchmark ends first.
class _Launch {
 public:
  _Launch(const std::string& executable, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv{const_cast<char*>(executable.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t bench = getpid();
    m_started = Clock::now();
    m_pid = fork();
    if (m_pid == 0) {
      // The launch ends with the benchmark, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != bench) _exit(127);
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      execve(executable.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(fds[1]);
    m_fd = fds[0];
    if (m_pid < 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~_Launch() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      const Clock::time_point bound = Clock::now() + std::chrono::seconds(5);
      int status = 0;
      while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (Clock::now() > bound) {
          kill(m_pid, SIGKILL);
          waitpid(m_pid, &status, 0);
          break;
        }
        drain(50);
      }
    }
    if (m_fd >= 0) close(m_fd);
  }
  _Launch(const _Launch&) = delete;
  _Launch& operator=(const _Launch&) = delete;

  // Milliseconds from the fork to the first line that `done` accepts (it
  // sees each line with the milliseconds to its arrival); -1 when the
  // process ends or the bound passes first (its output then goes to
  // standard error).
  double millisecondsUntil(const std::function<bool(const std::string&, double)>& done) {
    const Clock::time_point bound = m_started + kLaunchBound;
    while (m_fd >= 0 && Clock::now() < bound) {
      for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
        const std::string line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        m_output += line + "\n";
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - m_started).count();
        if (std::getenv("WB_LAUNCH_BENCH_TRACE") != nullptr && line.rfind("qt.widgets.painting: ", 0) != 0) {
          std::fprintf(stderr, "%8.1f %s\n", elapsed, line.c_str());
        }
        if (done(line, elapsed)) return elapsed;
      }
      if (!drain(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(bound - Clock::now()).count()))) {
        break;
      }
    }
    std::fprintf(stderr, "app_launch_bench: no mark within %lld s; the launch wrote:\n%s%s\n",
                 static_cast<long long>(kLaunchBound.count()), m_output.c_str(), m_pending.c_str());
    return -1;
  }

 private:
  // Reads what is there within `timeoutMs`; false at the end of the output.
  bool drain(int timeoutMs) {
    if (m_fd < 0) return false;
    pollfd entry{m_fd, POLLIN, 0};
    if (poll(&entry, 1, std::max(timeoutMs, 0)) <= 0) return true;
    char buffer[65536];
    const ssize_t got = read(m_fd, buffer, sizeof(buffer));
    if (got <= 0) {
      close(m_fd);
      m_fd = -1;
      return false;
    }
    m_pending.append(buffer, static_cast<size_t>(got));
    return true;
  }

  pid_t m_pid = -1;
  int m_fd = -1;
  Clock::time_point m_started;
  std::string m_pending, m_output;
};

bool _IsFlush(const std::string& line) { return line.rfind(kFlushLine, 0) == 0; }

// The first painted window of `executable`, launched from a fresh home;
// `setUpMs` gets when the program's start-up line (the end of its set-up,
// before the window) arrived, when one does.
double _LaunchToFirstPaint(const std::string& executable, const std::vector<std::string>& args,
                           double* setUpMs = nullptr) {
  _LaunchHome home(false);
  if (!home.ready()) return -1;
  _Launch launch(executable, args, home.environment());
  return launch.millisecondsUntil([&](const std::string& line, double elapsed) {
    if (setUpMs != nullptr && line.find(kStartUpLine) != std::string::npos) *setUpMs = elapsed;
    return _IsFlush(line);
  });
}

// The program launched from a fresh home holding a saved topology, to the
// first flush after every saved base station has entered the picture.
double _LaunchToSavedTopologyDrawn() {
  _LaunchHome home(true);
  if (!home.ready()) return -1;
  std::set<std::string> waiting;
  for (int i = 0; i < kSavedStations; ++i) waiting.insert("node '" + _SeededStationName(i) + "' enters the picture");
  _Launch launch(WB_APP_EXECUTABLE, {"--log-to-stderr"}, home.environment());
  return launch.millisecondsUntil([&](const std::string& line, double) {
    if (waiting.empty()) return _IsFlush(line);
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (line.find(*it) != std::string::npos) {
        waiting.erase(it);
        break;
      }
    }
    return false;
  });
}

// Runs the program's side and the anchor's in turns, the anchor first in
// every other turn, and reports the medians.
void _RunPairedLaunches(benchmark::State& state, const std::function<double()>& program) {
  std::string why;
  if (!_EnterOwnNetworkNamespace(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  _EnsureApplication();
  _RemoveHomesOfEndedRuns();
  PairedTimingTurns turns;
  int turn = 0;
  for (auto _ : state) {
    double time = -1, anchor = -1;
    if (turn++ % 2 == 0) {
      time = program();
      anchor = _LaunchToFirstPaint(WB_APP_LAUNCH_ANCHOR, {});
    } else {
      anchor = _LaunchToFirstPaint(WB_APP_LAUNCH_ANCHOR, {});
      time = program();
    }
    if (time < 0 || anchor < 0) {
      state.SkipWithError("a launch did not reach its mark");
      return;
    }
    turns.add(time, anchor);
  }
  state.counters["launch_ms"] = turns.timeMedian();
  state.counters["anchor_ms"] = turns.anchorMedian();
  state.counters["launch_per_anchor"] = turns.ratioMedian();
}

void BM_LaunchToFirstPaintedWindowBesideAnchor(benchmark::State& state) {
  std::vector<double> setUps;
  _RunPairedLaunches(state, [&] {
    double setUp = -1;
    const double painted = _LaunchToFirstPaint(WB_APP_EXECUTABLE, {"--log-to-stderr"}, &setUp);
    setUps.push_back(setUp);
    return painted;
  });
  state.counters["set_up_done_ms"] = PairedTiming_Median(setUps);
}
BENCHMARK(BM_LaunchToFirstPaintedWindowBesideAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRounds);

void BM_LaunchToSavedTopologyDrawnBesideAnchor(benchmark::State& state) {
  _RunPairedLaunches(state, _LaunchToSavedTopologyDrawn);
}
BENCHMARK(BM_LaunchToSavedTopologyDrawnBesideAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRounds);

}  // namespace
