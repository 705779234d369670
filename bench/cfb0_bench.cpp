// CFB0 encode and decode of a settings document of about 1 MiB, beside the
// binary property-list format on the same document.
#include "core/values/cfl_binary.h"
#include "host/values/binary_plist.h"
#include "testing/fixtures/settings_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Benchmarks CFB0 and the binary property-list format on one shared document. The inputs build on
// one another as function-local statics: the settings document, its bytes in each format, and the
// document as decoded back from CFB0. Each is made on first use and kept for later benchmarks, so
// a filtered run builds just what it needs. If an encoded or decoded input cannot be made the
// process aborts, whereas a failure inside a timed loop is reported on that benchmark. The final
// benchmark checks that both decoders give equal values before timing them.
const wb::Dictionary& Document() {
  static const wb::Ref<wb::Dictionary> document = wb::testing::MakeLargeSettingsFixture(1 << 20);
  return *document;
}

const wb::Data& EncodedDocument() {
  // The static pointer owns the data value, so the returned reference stays valid for later
  // callers. A function that returns a reference has no way to report failure, hence the abort.
  static const wb::ValuePtr encoded = [] {
    wb::ValuePtr data;
    if (CFLBinary_CreateData(Document(), &data) != kMXPStatus_NoError) std::abort();
    return data;
  }();
  return *encoded->asData();
}

void BM_CFB0Encode(benchmark::State& state) {
  // Fetched before the loop, so building the document on first use is not timed.
  const wb::Dictionary& document = Document();
  for (auto _ : state) {
    // Declared inside the loop, so releasing each result counts as part of the iteration.
    wb::ValuePtr data;
    if (CFLBinary_CreateData(document, &data) != kMXPStatus_NoError) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(data);
  }
  // Throughput is measured in encoded bytes, not in the size of the values in memory. If this call
  // is the first to need the encoded document, it encodes it here, after the timed loop.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(EncodedDocument().size()));
}
BENCHMARK(BM_CFB0Encode)->Unit(benchmark::kMillisecond);

void BM_CFB0Decode(benchmark::State& state) {
  // Forces the encoding to happen before timing starts.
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
  // Four entries: one string, two numbers and one boolean. They are built and encoded once,
  // outside the loop.
  auto small = wb::Dictionary::create();
  small->set("raNm", wb::MakeString("Home Network"));
  small->set("raCh", wb::MakeNumber(149));
  small->set("raWE", wb::MakeBoolean(true));
  small->set("syUT", wb::MakeNumber(86400));
  wb::ValuePtr encoded;
  if (CFLBinary_CreateData(*small, &encoded) != kMXPStatus_NoError) std::abort();
  // Refers into the value held by encoded, which must therefore stay alive until the loop ends.
  const wb::Data& bytes = *encoded->asData();
  for (auto _ : state) {
    wb::ValuePtr value;
    if (CFLBinary_CreateObject(bytes.bytes(), bytes.size(), &value) != kMXPStatus_NoError) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(value);
  }
}
// No unit is set, so the time comes out in the library's default, nanoseconds, rather than the
// milliseconds used for the large document.
BENCHMARK(BM_CFB0DecodeSmall);

// The property-list counterpart of EncodedDocument, also encoded once and then shared.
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
  // Counts property-list bytes, so the MB/s figures of the two formats rest on different sizes.
  // Compare times when judging one format against the other.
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

// The document as CFB0 reads it back (reals without their fraction, dates in
// whole seconds), so that both decoders below produce equal values.
const wb::Value& ComparedDocument() {
  static const wb::ValuePtr document = [] {
    wb::ValuePtr value;
    // Decodes the shared CFB0 bytes once. Whatever the format drops is already gone from the
    // result, so encoding it again loses nothing more.
    if (CFLBinary_CreateObject(EncodedDocument().bytes(), EncodedDocument().size(), &value) != kMXPStatus_NoError) {
      std::abort();
    }
    return value;
  }();
  return *document;
}

// CPU seconds used by the calling thread, so time spent waiting or preempted is left out. For
// example, 2 s and 500,000,000 ns give 2.5. Only differences between two readings on the same
// thread mean anything.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CFB0 decode beside the binary property-list decode of the same values, in
// one process and in turns (the order alternating, so that each follows
// itself as often as the other), each decode with the release of what it
// built timed on the thread's CPU clock. "ratio" is CFB0's total time over
// the property list's; the times are the means per decode.
void BM_CFB0DecodeVsBinaryPlist(benchmark::State& state) {
  const wb::Value& document = ComparedDocument();
  wb::ValuePtr cfb0Data;
  std::vector<uint8_t> plistBytes;
  if (CFLBinary_CreateData(document, &cfb0Data) != kMXPStatus_NoError ||
      wb::PropertyList_WriteBinary(document, &plistBytes) != kMXPStatus_NoError) {
    return state.SkipWithError("encode failed");
  }
  const wb::Data& cfb0 = *cfb0Data->asData();
  // Both lambdas turn a failed decode into a null pointer, which gives them the same form for the
  // check and for timed below.
  auto decodeCFB0 = [&] {
    wb::ValuePtr value;
    MXPStatus status = CFLBinary_CreateObject(cfb0.bytes(), cfb0.size(), &value);
    return status == kMXPStatus_NoError ? value : wb::ValuePtr();
  };
  auto decodePlist = [&] {
    wb::ValuePtr value;
    MXPStatus status = wb::PropertyList_ReadBinary(plistBytes, wb::Mutability::MutableContainers, &value);
    return status == kMXPStatus_NoError ? value : wb::ValuePtr();
  };
  // One untimed decode of each format proves that both do equivalent work; without it the ratio
  // could compare different results.
  wb::ValuePtr a = decodeCFB0(), b = decodePlist();
  if (!a || !b || !a->equals(document) || !b->equals(document)) return state.SkipWithError("values differ");
  // Frees both check results so that they do not occupy memory during the timed decodes.
  a.reset(), b.reset();

  double cfb0Seconds = 0, plistSeconds = 0;
  auto timed = [](auto& decode) {
    const double start = ThreadSeconds();
    // The decoded value is a temporary that dies at the end of this statement, before the clock is
    // read again. Keeping it in a variable would leave its release out of the time.
    benchmark::DoNotOptimize(decode());
    return ThreadSeconds() - start;
  };
  bool cfb0First = true;
  for (auto _ : state) {
    double c, p;
    if (cfb0First) {
      c = timed(decodeCFB0), p = timed(decodePlist);
    } else {
      p = timed(decodePlist), c = timed(decodeCFB0);
    }
    // Swapping the order each time gives the sequence C P, P C, C P, so neither decoder always
    // runs on the caches and heap the other left behind.
    cfb0First = !cfb0First;
    cfb0Seconds += c, plistSeconds += p;
  }
  const double decodes = static_cast<double>(state.iterations());
  // Seconds in total to milliseconds per decode: 0.5 s over 100 iterations gives 5 ms. Each
  // iteration holds one decode of each format, so the same divisor serves both.
  state.counters["cfb0_ms"] = cfb0Seconds / decodes * 1e3;
  state.counters["plist_ms"] = plistSeconds / decodes * 1e3;
  // Below 1 means that CFB0 took less time. It is a ratio of sums, not a mean of the ratios of
  // single turns.
  state.counters["ratio"] = cfb0Seconds / plistSeconds;
}
// The longer minimum time gathers more turns, which steadies the ratio.
BENCHMARK(BM_CFB0DecodeVsBinaryPlist)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
