// Reading a large DNS-SD TXT record as any host on the link may send one: the
// item readers of host/dnssd and the discovery session's decoding into a
// browse record, at 9 KiB and 64 KiB. Run by hand: build/dev/bench/dnssd_txt_bench
#include "device/discovery/mxp_browse_record_txt.h"
#include "host/dnssd/txt_record.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// `size` bytes of items: with `empty`, items of no bytes (the most items a
// record can hold); else items of four-character keys, every tenth one a key
// the property table decodes (a last short item pads the rest).
std::string _LargeRecord(size_t size, bool empty) {
  if (empty) return std::string(size, '\0');
  static const char* const known[] = {"syNm=Base", "syVs=7.9.1", "syDs=Base Station V7.9.1", "syFl=12"};
  std::string record;
  for (size_t i = 0; record.size() < size; ++i) {
    char item[32];
    int n = i % 10 == 0 ? std::snprintf(item, sizeof(item), "%s", known[(i / 10) % 4])
                        : std::snprintf(item, sizeof(item), "k%03zu=%zu", i % 1000, i);
    if (record.size() + 1 + static_cast<size_t>(n) > size) n = static_cast<int>(size - record.size() - 1);
    record += static_cast<char>(n);
    record.append(item, static_cast<size_t>(n));
  }
  return record;
}

// Arguments: the record's size and whether its items are empty.
void _Sizes(benchmark::internal::Benchmark* b) {
  for (int empty : {0, 1}) {
    for (int size : {9 << 10, 64 << 10}) b->Args({size, empty});
  }
  b->Unit(benchmark::kMillisecond);
}

void BM_TXTRecordDecodeBrowseRecord(benchmark::State& state) {
  const std::string record = _LargeRecord(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  for (auto _ : state) {
    wb::Ref<wb::Dictionary> decoded = MXPBrowseRecord_CreateDecodedTXT(bytes, record.size());
    benchmark::DoNotOptimize(decoded.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_TXTRecordDecodeBrowseRecord)->Apply(_Sizes);

void BM_TXTRecordReadItems(benchmark::State& state) {
  const std::string record = _LargeRecord(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  for (auto _ : state) {
    size_t count = TXTRecord_GetCount(bytes, record.size());
    size_t length = 0;
    benchmark::DoNotOptimize(TXTRecord_GetValue(bytes, record.size(), "none", &length));
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_TXTRecordReadItems)->Apply(_Sizes);

}  // namespace
