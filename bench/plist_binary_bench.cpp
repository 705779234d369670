// Encode and decode of a settings document of about 1 MiB in the binary
// property-list format; bytes processed are the encoded bytes.
#include "host/values/binary_plist.h"
#include "testing/fixtures/settings_fixture.h"

#include <benchmark/benchmark.h>

namespace {

const wb::Ref<wb::Dictionary>& _Document() {
  static const wb::Ref<wb::Dictionary> document = wb::testing::MakeLargeSettingsFixture(1 << 20);
  return document;
}

const std::vector<uint8_t>& _Encoded() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    if (wb::PropertyList_WriteBinary(*_Document(), &out) != kMXPStatus_NoError) std::abort();
    return out;
  }();
  return bytes;
}

void BM_BinaryPlistEncode(benchmark::State& state) {
  const auto& document = _Document();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (wb::PropertyList_WriteBinary(*document, &out) != kMXPStatus_NoError) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_BinaryPlistEncode)->Unit(benchmark::kMillisecond);

void BM_BinaryPlistDecode(benchmark::State& state) {
  const auto& bytes = _Encoded();
  const auto mutability = static_cast<wb::Mutability>(state.range(0));
  for (auto _ : state) {
    wb::ValuePtr value;
    if (wb::PropertyList_ReadBinary(bytes, mutability, &value) != kMXPStatus_NoError) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(value.get());
    // Freeing the decoded document is the value model's cost, not the reader's.
    state.PauseTiming();
    value.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
// 0: immutable, 1: mutable containers, 2: mutable containers and leaves.
BENCHMARK(BM_BinaryPlistDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
