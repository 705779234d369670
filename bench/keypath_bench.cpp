// Typed key-path reads on a device-sized settings document: paths of one to
// six segments, keys as literals, codes and indexes, leaves converted to
// integers, texts, addresses and versions. Also the builder and the path
// setter on small values, for scale.
#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "core/values/cf_value_at_path.h"
#include "testing/fixtures/settings_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Reads typed values from one settings document that is built on the first call and shared by the
// read benchmarks. A format string holds the path, a colon and the type to convert to;
// placeholders in the path take their keys and indexes from the arguments that follow, in order.
// RunReads repeats a read that has to succeed, while the missing key, the builder and the setter
// run loops of their own because they treat the status differently or need no document.
const wb::Dictionary& Settings() {
  static const wb::Ref<wb::Dictionary> settings = wb::testing::MakeSettingsFixture();
  return *settings;
}

// The read is a template parameter, so the loop calls the lambda directly with no std::function
// between. The status is checked on each pass: a path the fixture lacks stops the benchmark with
// an error, where it would otherwise be timed as a fast failure.
template <class Read>
void RunReads(benchmark::State& state, Read read) {
  for (auto _ : state) {
    const MXPStatus status = read();
    if (status != kMXPStatus_NoError) {
      state.SkipWithError("read failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_ReadTopLevelInt(benchmark::State& state) {
  int32_t value;
  RunReads(state, [&] { return CFDictionaryGetTypedValue(&Settings(), &value, "syPI:int"); });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadTopLevelInt);

void BM_ReadManyKeyInt64(benchmark::State& state) {
  int64_t value;
  RunReads(state, [&] { return CFDictionaryGetTypedValue(&Settings(), &value, "k150:int64"); });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadManyKeyInt64);

void BM_ReadCodeKeyString(benchmark::State& state) {
  wb::String* value;
  // The key arrives as a 32-bit code in the arguments, not as letters in the path.
  RunReads(state, [&] { return CFDictionaryGetTypedValue(&Settings(), &value, "%kC:CFString", 0x73794E6Du); });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadCodeKeyString);

void BM_ReadRadioChannel(benchmark::State& state) {
  int32_t value;
  // The trailing 1 fills [*], so this reads the second radio.
  RunReads(state, [&] { return CFDictionaryGetTypedValue(&Settings(), &value, "WiFi.radios.[*].raCh:int", 1); });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadRadioChannel);

void BM_ReadRadioMACText(benchmark::State& state) {
  // Room for 17 characters of MAC text and the terminator.
  char value[18];
  RunReads(state, [&] { return CFDictionaryGetTypedValue(&Settings(), value, "WiFi.radios.[*].raMA:macStr", 0); });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadRadioMACText);

void BM_ReadGuestNameUTF8(benchmark::State& state) {
  char value[64];
  RunReads(state, [&] {
    // The arguments follow the order of the format: 1 for [*] first, then the buffer size that the
    // * in *utf8 asks for.
    return CFDictionaryGetTypedValue(&Settings(), value, "WiFi.radios.[*].vaps.[0].raNm:*utf8", 1, sizeof(value));
  });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadGuestNameUTF8);

void BM_ReadReservationMAC(benchmark::State& state) {
  uint8_t value[6];
  RunReads(state, [&] { return CFDictionaryGetTypedValue(&Settings(), value, "dhRe.[*].mac:mac", 23); });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadReservationMAC);

void BM_ReadReservationIPv4(benchmark::State& state) {
  uint32_t value;
  // Here 7 fills [*] and the text "ipv4" fills %ks as the key; the ipv4 after the colon is the
  // type, and the two are independent.
  RunReads(state, [&] { return CFDictionaryGetTypedValue(&Settings(), &value, "dhRe.[*].%ks:ipv4", 7, "ipv4"); });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadReservationIPv4);

void BM_ReadClientBool(benchmark::State& state) {
  bool value;
  RunReads(state, [&] { return CFDictionaryGetTypedValue(&Settings(), &value, "clients.[39].wired:bool"); });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadClientBool);

void BM_ReadVersion(benchmark::State& state) {
  uint32_t value;
  RunReads(state, [&] { return CFDictionaryGetTypedValue(&Settings(), &value, "syVs:vers"); });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ReadVersion);

void BM_ReadMissingKey(benchmark::State& state) {
  int32_t value;
  for (auto _ : state) {
    // RunReads would report this read as an error, so the status is only kept from being optimised
    // away.
    benchmark::DoNotOptimize(CFDictionaryGetTypedValue(&Settings(), &value, "WiFi.radios.[0].raXX:int"));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadMissingKey);

void BM_BuildRangeDictionary(benchmark::State& state) {
  for (auto _ : state) {
    wb::ValuePtr value;
    // No separator stands between the pairs: the first value ends with %i, and the key "end"
    // begins right after it.
    if (CFCreateWithFormat(&value, "{begin=%iend=%i}", 5000, 5010) != kMXPStatus_NoError) {
      state.SkipWithError("build failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BuildRangeDictionary);

void BM_SetValueAtPath(benchmark::State& state) {
  // The root outlives the loop, so only the first pass meets an empty dictionary; later ones set a
  // path that is already there.
  auto root = wb::Dictionary::create();
  auto value = wb::MakeNumber(11);
  for (auto _ : state) {
    if (CFSetValueAtPath(root.get(), "WiFi.radios.raCh", value.get()) != kMXPStatus_NoError) {
      state.SkipWithError("set failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SetValueAtPath);

}  // namespace
