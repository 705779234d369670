// Logging and printf engine costs: a disabled log call, an enabled line
// formatted but not written, and the engine against the C library's snprintf
// on standard conversions.
#include "core/log/log.h"
#include "core/log/printf_engine.h"
#include "host/syslog/system_log.h"

#include <cstdio>

#include <benchmark/benchmark.h>

// Times two paths through the logger and then the formatter alone. One category is off and the
// other lets all levels through, with the sink's mask dropping the finished lines. RunCase feeds
// identical formats and arguments to either formatter, so the two series can be compared case by
// case.
WB_LOG_CATEGORY_DEFINE(bench_off, "bench_off", kLogLevelOff, 0x41);
WB_LOG_CATEGORY_DEFINE(bench_on, "bench_on", kLogLevelAll, 0x41);

static void BM_DisabledLogCall(benchmark::State& state) {
  // Done once ahead of the loop, so that its cost stays out of the timing.
  LogCategory_Check(&gLogCategory_bench_off, 0);
  int i = 0;
  for (auto _ : state) {
    WB_LOG(bench_off, kLogLevelInfo, "value %d of %s\n", i, "bench");
    benchmark::DoNotOptimize(++i);
  }
}
BENCHMARK(BM_DisabledLogCall);

static void BM_EnabledLineNotWritten(benchmark::State& state) {
  SystemLogCapture capture;
  capture.setEnabledMask(0);  // formatted, then dropped by the sink
  LogCategory_Check(&gLogCategory_bench_on, 0);
  int i = 0;
  for (auto _ : state) {
    WB_LOG(bench_on, kLogLevelInfo, "value %d of %s\n", i, "bench");
    ++i;
  }
}
BENCHMARK(BM_EnabledLineNotWritten);

namespace {

// The same formats and arguments through either formatter.
template <class Format>
int RunCase(int index, Format format, char* buffer, size_t size) {
  // In standard C case 2 gives "[42        |        ab|    7|0xdeadbeef|  q]": the plus has no
  // effect on an unsigned value. Case 1 needs a 64-bit long.
  switch (index) {
    case 0: return format(buffer, size, "%d", -123456);
    case 1: return format(buffer, size, "id=%d name=%s hex=%08x big=%ld c=%c", -123456, "station", 0xbeefu,
                          1234567890123L, 'z');
    case 2: return format(buffer, size, "[%-10d|%10s|%+5u|%#lx|%3c]", 42, "ab", 7u, 0xdeadbeefUL, 'q');
    case 3: return format(buffer, size, "a literal line of text with a %s in it", "word");
    default: return format(buffer, size, "%5.2f and %u", 3.14159, 99u);
  }
}

// Indexed by the same number as the cases of RunCase, so the order must match.
const char* const kCaseNames[] = {"int", "mixed", "padded", "text", "real"};

template <bool kEngine>
void BM_Standard(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  state.SetLabel(kCaseNames[index]);
  char buffer[256];
  for (auto _ : state) {
    int n;
    if constexpr (kEngine) {
      // The lambda wraps the variadic function so that it can be passed as an object; arguments go
      // by value, and string literals decay to pointers.
      n = RunCase(index, [](char* b, size_t s, const char* f, auto... a) { return SNPrintFExt(b, s, f, a...); },
                  buffer, sizeof(buffer));
    } else {
      n = RunCase(index, [](char* b, size_t s, const char* f, auto... a) { return std::snprintf(b, s, f, a...); },
                  buffer, sizeof(buffer));
    }
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}

}  // namespace

// A new case needs its name above and a higher upper bound in both registrations.
BENCHMARK_TEMPLATE(BM_Standard, true)->Name("BM_Engine")->DenseRange(0, 4);
BENCHMARK_TEMPLATE(BM_Standard, false)->Name("BM_Glibc")->DenseRange(0, 4);
