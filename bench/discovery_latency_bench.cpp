// How soon the discovery session reports a published base station, beside
// `avahi-browse -r -t -p _wavebox._tcp` on the same avahi-daemon: the time
// from the start of the browse to the session's first browse record, and
// from the spawn of avahi-browse to its first resolved line. The runs
// alternate; the medians are printed. The session is timed twice: in this
// process (from MXPBrowserSession_StartBrowse; the Avahi client connects in
// the first run and stays), and as a fresh process (this program with
// --session-once, from its spawn to its line, as avahi-browse is timed; the
// line carries the child's own time from the start of its browse, which
// tells its browse from its start-up).
// Needs a daemon that publishes "_wavebox._tcp": run it by hand through
//   scripts/dnssd-integration --bench build/dev/bench/discovery_latency_bench [runs]
#include "device/discovery/mxp_browser_session.h"
#include "host/notify/notification_center.h"
#include "host/runtime/bounded_test_wait.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using BenchClock = std::chrono::steady_clock;

constexpr char kAdded[] = "bench.discovery.added";
constexpr char kRemoved[] = "bench.discovery.removed";
constexpr std::chrono::seconds kBound{10};

double _Milliseconds(BenchClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Starts a session and runs the main loop until its first added record.
// The time from the start of the browse to it, or -1 when none came.
double _SessionFirstRecord(std::string* outName) {
  bool found = false;
  auto token = wb::NotificationCenter::Default().addObserver(kAdded, nullptr, Executor(), [&](const wb::Notification& note) {
    if (found) return;
    found = true;
    const wb::Value* name = note.userInfo ? note.userInfo->get("name") : nullptr;
    if (outName && name && name->asString()) *outName = name->asString()->str();
  });
  MXPBrowserSessionRef session = nullptr;
  double elapsed = -1;
  if (MXPBrowserSession_Create(kAdded, kRemoved, nullptr, &session) == kMXPStatus_NoError) {
    const BenchClock::time_point started = BenchClock::now();
    if (MXPBrowserSession_StartBrowse(session, nullptr) == kMXPStatus_NoError &&
        SpinMainLoopUntil([&] { return found; }, kBound)) {
      elapsed = _Milliseconds(BenchClock::now() - started);
    }
    MXPBrowserSession_Release(session);
  }
  wb::NotificationCenter::Default().removeObserver(token);
  return elapsed;
}

// Spawns `argv` and reads its output until a line that begins with
// `prefix`: the time from the spawn to that line, or -1, and the line's
// first bytes. The program is ended and waited for.
double _FirstLine(const std::vector<const char*>& argv, char prefix, std::string* outLine = nullptr) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  pid_t pid = -1;
  const BenchClock::time_point started = BenchClock::now();
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  double elapsed = -1;
  std::string pending;
  bool atLineStart = true;
  while (spawned == 0 && elapsed < 0) {
    const auto left = kBound - (BenchClock::now() - started);
    if (left <= BenchClock::duration::zero()) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    const BenchClock::time_point at = BenchClock::now();
    for (ssize_t i = 0; i < n && elapsed < 0; ++i) {
      if (atLineStart && buffer[i] == prefix) {
        elapsed = _Milliseconds(at - started);
        if (outLine) outLine->assign(buffer + i, static_cast<size_t>(n - i));
      }
      atLineStart = buffer[i] == '\n';
    }
  }
  close(fds[0]);
  if (spawned == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  return elapsed;
}

double _Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? -1 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && strcmp(argv[1], "--session-once") == 0) {
    std::string name;
    const double browse = _SessionFirstRecord(&name);
    if (browse < 0) return 1;
    std::printf("=%.2f %s\n", browse, name.c_str());
    std::fflush(stdout);
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  std::vector<double> inProcess, freshProcess, freshBrowse, reference;
  std::printf("run  session in process  session fresh process (its browse)  avahi-browse -r  (ms)\n");
  for (int run = 1; run <= runs; ++run) {
    const double ours = _SessionFirstRecord(nullptr);
    std::string line;
    const double fresh = _FirstLine({argv[0], "--session-once"}, '=', &line);
    const double freshOwn = fresh < 0 ? -1 : atof(line.c_str() + 1);
    const double theirs = _FirstLine({"avahi-browse", "-r", "-t", "-p", "_wavebox._tcp"}, '=');
    std::printf("%3d  %18.2f  %21.2f (%8.2f)  %15.2f\n", run, ours, fresh, freshOwn, theirs);
    if (ours < 0 || fresh < 0 || theirs < 0) {
      std::fprintf(stderr, "### discovery_latency_bench: run %d found nothing within %lld s\n", run,
                   static_cast<long long>(kBound.count()));
      return 1;
    }
    inProcess.push_back(ours);
    freshProcess.push_back(fresh);
    freshBrowse.push_back(freshOwn);
    reference.push_back(theirs);
  }
  const double anchor = _Median(reference);
  std::printf("median of %d: session in process %.2f ms, session fresh process %.2f ms (its browse %.2f ms), "
              "avahi-browse -r %.2f ms\n",
              runs, _Median(inProcess), _Median(freshProcess), _Median(freshBrowse), anchor);
  std::printf("session minus avahi-browse -r: in process %+.2f ms, fresh process %+.2f ms\n",
              _Median(inProcess) - anchor, _Median(freshProcess) - anchor);
  return 0;
}
