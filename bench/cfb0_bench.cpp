// CFB0 encode and decode of a settings document of about 1 MiB, beside the
// binary property-list format on the same document.
#include "core/values/cfl_binary.h"
#include "host/values/binary_plist.h"
#include "testing/fixtures/settings_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

const wb::Dictionary& Document() {
  static const wb::Ref<wb::Dictionary> document = wb::testing::MakeLargeSettingsFixture(1 << 20);
  return *document;
}

const wb::Data& EncodedDocument() {
  static const wb::ValuePtr encoded = [] {
    wb::ValuePtr data;
    if (CFLBinary_CreateData(Document(), &data) != kMXPStatus_NoError) std::abort();
    return data;
  }();
  return *encoded->asData();
}

void BM_CFB0Encode(benchmark::State& state) {
  const wb::Dictionary& document = Document();
  for (auto _ : state) {
    wb::ValuePtr data;
    if (CFLBinary_CreateData(document, &data) != kMXPStatus_NoError) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(EncodedDocument().size()));
}
BENCHMARK(BM_CFB0Encode)->Unit(benchmark::kMillisecond);

void BM_CFB0Decode(benchmark::State& state) {
  const wb::Data& encoded = EncodedDocument();
  for (auto _ : state) {
    wb::ValuePtr value;
    if (CFLBinary_CreateObject(encoded.bytes(), encoded.size(), &value) != kMXPStatus_NoError) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(encoded.size()));
}
BENCHMARK(BM_CFB0Decode)->Unit(benchmark::kMillisecond);

// A message-sized value: the cost of one decode beside the bytes.
void BM_CFB0DecodeSmall(benchmark::State& state) {
  auto small = wb::Dictionary::create();
  small->set("raNm", wb::MakeString("Home Network"));
  small->set("raCh", wb::MakeNumber(149));
  small->set("raWE", wb::MakeBoolean(true));
  small->set("syUT", wb::MakeNumber(86400));
  wb::ValuePtr encoded;
  if (CFLBinary_CreateData(*small, &encoded) != kMXPStatus_NoError) std::abort();
  const wb::Data& bytes = *encoded->asData();
  for (auto _ : state) {
    wb::ValuePtr value;
    if (CFLBinary_CreateObject(bytes.bytes(), bytes.size(), &value) != kMXPStatus_NoError) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_CFB0DecodeSmall);

const std::vector<uint8_t>& BinaryDocument() {
  static const std::vector<uint8_t> encoded = [] {
    std::vector<uint8_t> bytes;
    if (wb::PropertyList_WriteBinary(Document(), &bytes) != kMXPStatus_NoError) std::abort();
    return bytes;
  }();
  return encoded;
}

void BM_BinaryPlistEncode(benchmark::State& state) {
  const wb::Dictionary& document = Document();
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    if (wb::PropertyList_WriteBinary(document, &bytes) != kMXPStatus_NoError) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BinaryDocument().size()));
}
BENCHMARK(BM_BinaryPlistEncode)->Unit(benchmark::kMillisecond);

void BM_BinaryPlistDecode(benchmark::State& state) {
  const std::vector<uint8_t>& encoded = BinaryDocument();
  for (auto _ : state) {
    wb::ValuePtr value;
    if (wb::PropertyList_ReadBinary(encoded, wb::Mutability::MutableContainers, &value) != kMXPStatus_NoError) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(encoded.size()));
}
BENCHMARK(BM_BinaryPlistDecode)->Unit(benchmark::kMillisecond);

}  // namespace
