// The system-log sink's cost per line written to the system logger, beside
// its anchor: the same line formatted into a buffer. Where no logger listens
// the sink drops the line; where one listens, run with a drained socket:
//   system_log_bench --benchmark_filter=Listening
#include "host/syslog/system_log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kLine[] = "dnssd avahi: no reconfirm in Avahi; record New._airport._tcp.local. type 16";

void BM_FormatLineAnchor(benchmark::State& state) {
  char buffer[512];
  int i = 0;
  for (auto _ : state) {
    const int n = std::snprintf(buffer, sizeof(buffer), "<14>Dec 27 12:00:00 %s[%d]: [%s] %s %d",
                                kSystemLogSubsystem, 4242, kSystemLogCategory, kLine, ++i);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatLineAnchor);

// To the system's logger, or to none where the machine has none.
void BM_SystemLogWrite(benchmark::State& state) {
  for (auto _ : state) SystemLog_Write(SystemLogType::Info, kLine);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SystemLogWrite);

// To a logger of the benchmark's own that a thread drains.
void BM_SystemLogWriteListening(benchmark::State& state) {
  char directory[] = "/tmp/wb_syslog_bench_XXXXXX";
  if (!mkdtemp(directory)) {
    state.SkipWithError("no directory");
    return;
  }
  const std::string path = std::string(directory) + "/log";
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    state.SkipWithError("no listener");
    return;
  }
  timeval bound{0, 100000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    char buffer[2048];
    while (!stop.load()) (void)::recv(fd, buffer, sizeof(buffer), 0);
  });
  SystemLog_SetLoggerPathForTesting(path);
  for (auto _ : state) SystemLog_Write(SystemLogType::Info, kLine);
  state.SetItemsProcessed(state.iterations());
  SystemLog_SetLoggerPathForTesting("");
  stop.store(true);
  drain.join();
  ::close(fd);
  ::unlink(path.c_str());
  ::rmdir(directory);
}
BENCHMARK(BM_SystemLogWriteListening);

}  // namespace
