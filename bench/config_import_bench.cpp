// Opening a configuration file as a device model, as the import fuzz target
// does for every input: making a model (which loads every default), parsing
// and importing the seed file with its secure part, and the memory a file
// with one large data value takes to read and write again. Run by hand:
//   build/dev/bench/config_import_bench
//   build/dev/bench/config_import_bench --benchmark_filter=LargeData   (alone: its peak_rss_mib is the process's)
#include "device/basestation/basestation.h"
#include "host/values/xml_plist.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

void BM_NewModel(benchmark::State& state) {
  for (auto _ : state) {
    BaseStation model;
    benchmark::DoNotOptimize(&model);
  }
}
BENCHMARK(BM_NewModel)->Unit(benchmark::kMicrosecond);

// The fuzz target's seed with the right password; its first byte picks the password.
std::vector<uint8_t> _SeedFile() {
  std::ifstream file(WB_SOURCE_DIR "/device/basestation/testdata/basestation_import_config_fuzz/secure_right_password",
                     std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!bytes.empty()) bytes.erase(bytes.begin());
  return bytes;
}

void BM_ImportConfigFile(benchmark::State& state) {
  const std::vector<uint8_t> bytes = _SeedFile();
  for (auto _ : state) {
    BaseStation model;
    if (model.ImportConfigData(bytes, true, "base-pass") != kMXPStatus_NoError) {
      state.SkipWithError("import failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ImportConfigFile)->Unit(benchmark::kMicrosecond);

void BM_ReadAndWriteLargeData(benchmark::State& state) {
  const size_t dataBytes = static_cast<size_t>(state.range(0)) << 20;
  std::vector<uint8_t> document;
  {
    wb::Ref<wb::Dictionary> file = wb::Dictionary::create();
    file->set("data", wb::Data::create(std::vector<uint8_t>(dataBytes, 0x5A)));
    if (wb::PropertyList_WriteXML(*file, &document) != kMXPStatus_NoError) state.SkipWithError("write failed");
  }
  for (auto _ : state) {
    wb::ValuePtr value;
    std::vector<uint8_t> again;
    if (wb::PropertyList_ReadXML(document, wb::Mutability::Immutable, &value) != kMXPStatus_NoError ||
        wb::PropertyList_WriteXML(*value, &again) != kMXPStatus_NoError) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["document_mib"] = static_cast<double>(document.size()) / (1 << 20);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_ReadAndWriteLargeData)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
