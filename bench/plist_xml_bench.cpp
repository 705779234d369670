// Encode and decode of settings documents in the XML property-list format.
// Decoding runs beside two anchors over the same bytes, in turns:
//   BM_PlistXMLDecodeVsPlistlib   /usr/bin/python3's plistlib.loads, timed
//                                 inside Python (python_per_reader: the aim
//                                 is at least 7);
//   BM_PlistXMLDecodeVsTokenPass  a bare QXmlStreamReader pass over every
//                                 token (reader_per_token_pass: at most 1.5).
// Documents of about 39 KB, 1.9 MB and 30 MB (the argument picks one).
// Run by hand: build/dev/bench/plist_xml_bench
#include "bench/paired_timing.h"
#include "host/values/xml_plist.h"
#include "testing/fixtures/settings_fixture.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Clients of the settings fixture (two radios) whose XML form is about
// 39 KB, 1.9 MB and 30 MB.
constexpr size_t kFixtureClients[] = {36, 4100, 65000};
// Paired rounds per size, within one benchmark iteration.
constexpr int kRounds[] = {200, 20, 5};

const std::vector<uint8_t>& _Document(size_t sizeIndex) {
  static std::vector<uint8_t> documents[std::size(kFixtureClients)];
  std::vector<uint8_t>& document = documents[sizeIndex];
  if (document.empty()) {
    const auto fixture = wb::testing::MakeSettingsFixture(2, kFixtureClients[sizeIndex]);
    if (wb::PropertyList_WriteXML(*fixture, &document) != kMXPStatus_NoError) std::abort();
  }
  return document;
}

bool _Read(const std::vector<uint8_t>& document, wb::Mutability mutability = wb::Mutability::Immutable) {
  wb::ValuePtr value;
  const bool read = wb::PropertyList_ReadXML(document, mutability, &value) == kMXPStatus_NoError;
  benchmark::DoNotOptimize(value.get());
  return read;
}

// Every token of the document, nothing built: what the previous reader paid
// before it made a single value.
bool _TokenPass(const std::vector<uint8_t>& document) {
  QXmlStreamReader xml(QByteArray::fromRawData(reinterpret_cast<const char*>(document.data()),
                                               static_cast<qsizetype>(document.size())));
  xml.setNamespaceProcessing(false);
  size_t tokens = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    ++tokens;
  }
  benchmark::DoNotOptimize(tokens);
  return !xml.hasError();
}

// plistlib in a Python process of its own: each line on its input times one
// plistlib.loads of the file and answers with the milliseconds it took.
class _Plistlib {
 public:
  explicit _Plistlib(const std::vector<uint8_t>& document) {
    const QString path = m_dir.filePath(QStringLiteral("document.plist"));
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
    static const char kScript[] =
        "import plistlib, sys, time\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "for _ in sys.stdin:\n"
        "    begin = time.perf_counter()\n"
        "    plistlib.loads(data, fmt=plistlib.FMT_XML)\n"
        "    print((time.perf_counter() - begin) * 1000, flush=True)\n";
    m_python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
  }
  ~_Plistlib() {
    m_python.closeWriteChannel();
    if (!m_python.waitForFinished(60000)) m_python.kill();
    m_python.waitForFinished();
  }

  // Milliseconds of one plistlib.loads; -1 on failure.
  double time() {
    m_python.write("\n");
    while (!m_python.canReadLine()) {
      if (!m_python.waitForReadyRead(120000)) return -1;
    }
    bool ok = false;
    const double ms = m_python.readLine().trimmed().toDouble(&ok);
    return ok ? ms : -1;
  }

 private:
  QTemporaryDir m_dir;
  QProcess m_python;
};

void _ReportPaired(benchmark::State& state, const std::vector<double>& readers, const std::vector<double>& anchors,
                   const char* ratioName, bool anchorOverReader, size_t documentBytes) {
  std::vector<double> ratios;
  for (size_t i = 0; i < readers.size(); ++i) {
    ratios.push_back(anchorOverReader ? anchors[i] / readers[i] : readers[i] / anchors[i]);
  }
  state.counters[ratioName] = PairedTiming_Median(ratios);
  state.counters["reader_ms"] = PairedTiming_Median(readers);
  state.counters["anchor_ms"] = PairedTiming_Median(anchors);
  state.counters["document_bytes"] = static_cast<double>(documentBytes);
}

void BM_PlistXMLDecodeVsPlistlib(benchmark::State& state) {
  const std::vector<uint8_t>& document = _Document(static_cast<size_t>(state.range(0)));
  _Plistlib plistlib(document);
  std::vector<double> readers, anchors;
  for (auto _ : state) {
    for (int round = 0; round < kRounds[state.range(0)]; ++round) {
      const double anchor = plistlib.time();
      const double reader = PairedTiming_Milliseconds([&] { return _Read(document); });
      if (anchor < 0 || reader < 0) return state.SkipWithError("a side failed");
      anchors.push_back(anchor);
      readers.push_back(reader);
    }
  }
  _ReportPaired(state, readers, anchors, "python_per_reader", true, document.size());
}
BENCHMARK(BM_PlistXMLDecodeVsPlistlib)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlistXMLDecodeVsTokenPass(benchmark::State& state) {
  const std::vector<uint8_t>& document = _Document(static_cast<size_t>(state.range(0)));
  std::vector<double> readers, anchors;
  for (auto _ : state) {
    for (int round = 0; round < 2 * kRounds[state.range(0)]; ++round) {
      const double anchor = PairedTiming_Milliseconds([&] { return _TokenPass(document); });
      const double reader = PairedTiming_Milliseconds([&] { return _Read(document); });
      if (anchor < 0 || reader < 0) return state.SkipWithError("a side failed");
      anchors.push_back(anchor);
      readers.push_back(reader);
    }
  }
  _ReportPaired(state, readers, anchors, "reader_per_token_pass", false, document.size());
}
BENCHMARK(BM_PlistXMLDecodeVsTokenPass)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlistXMLEncode(benchmark::State& state) {
  const auto fixture = wb::testing::MakeSettingsFixture(2, kFixtureClients[1]);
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
  const std::vector<uint8_t>& document = _Document(1);
  const auto mutability = static_cast<wb::Mutability>(state.range(0));
  for (auto _ : state) {
    if (!_Read(document, mutability)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_PlistXMLDecode)
    ->Arg(static_cast<int>(wb::Mutability::Immutable))
    ->Arg(static_cast<int>(wb::Mutability::MutableContainersAndLeaves))
    ->Unit(benchmark::kMillisecond);

}  // namespace
