// Encode and decode of a ~1 MiB settings document in the XML property-list
// format. Run by hand: build/dev/bench/plist_xml_bench
#include "host/values/xml_plist.h"
#include "testing/fixtures/settings_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

const wb::Ref<wb::Dictionary>& _Fixture() {
  static const wb::Ref<wb::Dictionary> fixture = wb::testing::MakeLargeSettingsFixture(1 << 20);
  return fixture;
}

const std::vector<uint8_t>& _Document() {
  static const std::vector<uint8_t> document = [] {
    std::vector<uint8_t> bytes;
    if (wb::PropertyList_WriteXML(*_Fixture(), &bytes) != kMXPStatus_NoError) std::abort();
    return bytes;
  }();
  return document;
}

void BM_PlistXMLEncode(benchmark::State& state) {
  const wb::Ref<wb::Dictionary>& fixture = _Fixture();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    if (wb::PropertyList_WriteXML(*fixture, &out) != kMXPStatus_NoError) state.SkipWithError("write failed");
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlistXMLEncode)->Unit(benchmark::kMillisecond);

void BM_PlistXMLDecode(benchmark::State& state) {
  const std::vector<uint8_t>& document = _Document();
  const auto mutability = static_cast<wb::Mutability>(state.range(0));
  for (auto _ : state) {
    wb::ValuePtr value;
    if (wb::PropertyList_ReadXML(document, mutability, &value) != kMXPStatus_NoError) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(value.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_PlistXMLDecode)
    ->Arg(static_cast<int>(wb::Mutability::Immutable))
    ->Arg(static_cast<int>(wb::Mutability::MutableContainersAndLeaves))
    ->Unit(benchmark::kMillisecond);

}  // namespace
