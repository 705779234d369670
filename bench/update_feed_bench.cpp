// The update feed and its downloads: verify and parse a 1 MiB feed, merge two
// such feeds, verify a 32 MiB image beside the system library's SHA-1 over
// the same bytes (the anchor, BM_ImageSHA1_Library), fetch a small file on
// loopback and install a 5 MiB product bundle.
#include "host/url/url_loading.h"
#include "testing/http_server/http_test_server.h"
#include "testing/http_server/test_signing_key.h"
#include "update/data_cache_install.h"
#include "update/mxp_software_update.h"
#include "update/mxp_software_update_keys.h"
#include "update/software_update_feed.h"
#include "update/wb_data_cache.h"
#include "host/values/xml_plist.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <openssl/sha.h>
#include <zlib.h>

namespace {

using wb::testing_support::HTTPTestRoute;
using wb::testing_support::HTTPTestServer;
using wb::testing_support::TestSigningKey;

// Puts the test keys in place of the program's key table. The static initializer runs once per
// process, so each benchmark that verifies a signature can call this first, in whatever order or
// selection the benchmarks run.
void InstallKeys() {
  static const bool installed = [] {
    const auto& key = TestSigningKey::Shared(0).publicKeyDER();
    // The order matters to the figures: key 0, which signs the feeds, stands last, and key 1,
    // which signs the image, stands first.
    MXPSoftwareUpdate_SetKeyTable({TestSigningKey::Shared(1).publicKeyDER(), TestSigningKey::Shared(2).publicKeyDER(),
                                   key});
    return true;
  }();
  (void)installed;
}

// A feed of about 1 MiB: program versions and firmware entries from `first`.
wb::Ref<wb::Dictionary> MakeFeed(int first) {
  wb::Ref<wb::Array> firmware = wb::Array::create();
  // Each entry depends on its index alone, so two feeds whose ranges overlap hold equal entries
  // for the shared indexes.
  for (int i = first; i < first + 3600; ++i) {
    wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
    entry->set("productID", wb::MakeNumber(100 + i % 40));
    // Product and version together repeat every 1280 entries: 0 and 1280 both give product 100 and
    // version 7.0.0. The source version, 70000.1 against 71280.1, keeps such entries distinct.
    entry->set("version", wb::MakeString("7." + std::to_string(i % 16) + "." + std::to_string(i / 16 % 16)));
    entry->set("sourceVersion", wb::MakeString(std::to_string(70000 + i) + ".1"));
    entry->set("location", wb::MakeString("https://images.test/firmware/" + std::to_string(i) + ".basebinary"));
    entry->set("sizeInBytes", wb::MakeNumber(16000000 + i));
    firmware->append(entry);
  }
  wb::Ref<wb::Dictionary> program = wb::Dictionary::create();
  program->set("version", wb::MakeString("2.0"));
  // The version list stays empty, so nearly all of the feed's bytes come from the firmware
  // entries.
  program->set("allVersions", wb::Array::create());
  wb::Ref<wb::Dictionary> feed = wb::Dictionary::create();
  feed->set("WaveboxUtility", program);
  feed->set("firmwareUpdates", firmware);
  return feed;
}

// The feed as XML property-list bytes, the form in which it is signed and parsed. The same first
// index gives the same entries, so the benchmarks that pass 0 work on the same feed.
std::vector<uint8_t> FeedBytes(int first) {
  std::vector<uint8_t> bytes;
  wb::PropertyList_WriteXML(*MakeFeed(first), &bytes);
  return bytes;
}

// Feed and signature are made before the loop, so only the check and the parse are timed. The
// signature covers exactly these bytes; serializing again after signing would risk a mismatch.
void BM_VerifyAndParseFeed(benchmark::State& state) {
  InstallKeys();
  const std::vector<uint8_t> bytes = FeedBytes(0);
  const std::vector<uint8_t> signature = TestSigningKey::Shared(0).sign(bytes);  // the third key: the slowest path
  for (auto _ : state) {
    if (MXPSoftwareUpdate_VerifySignature(bytes.data(), uint32_t(bytes.size()), signature.data(), signature.size()) !=
        0) {
      return state.SkipWithError("verify failed");
    }
    // Declared inside the loop so that each turn parses into an empty reference and releases its
    // tree before the next; that release is part of the time.
    wb::ValuePtr feed;
    if (SoftwareUpdateUtilities_ParsePlist(bytes.data(), bytes.size(), wb::Mutability::Immutable, &feed) != 0) {
      return state.SkipWithError("parse failed");
    }
    benchmark::DoNotOptimize(feed.get());
  }
  state.counters["feedBytes"] = double(bytes.size());
}
BENCHMARK(BM_VerifyAndParseFeed)->Unit(benchmark::kMillisecond);

// The two halves apart: the signature alone, and the property-list parse alone.
void BM_VerifyFeedOnly(benchmark::State& state) {
  InstallKeys();
  const std::vector<uint8_t> bytes = FeedBytes(0);
  const std::vector<uint8_t> signature = TestSigningKey::Shared(0).sign(bytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        MXPSoftwareUpdate_VerifySignature(bytes.data(), uint32_t(bytes.size()), signature.data(), signature.size()));
  }
}
BENCHMARK(BM_VerifyFeedOnly)->Unit(benchmark::kMillisecond);

// Needs no key table, since nothing is verified here. It parses the same bytes with the same
// mutability as the combined benchmark, so the two can be compared.
void BM_ParseFeedOnly(benchmark::State& state) {
  const std::vector<uint8_t> bytes = FeedBytes(0);
  for (auto _ : state) {
    wb::ValuePtr feed;
    SoftwareUpdateUtilities_ParsePlist(bytes.data(), bytes.size(), wb::Mutability::Immutable, &feed);
    benchmark::DoNotOptimize(feed.get());
  }
}
BENCHMARK(BM_ParseFeedOnly)->Unit(benchmark::kMillisecond);

void BM_MergeFeeds(benchmark::State& state) {
  // The first feed covers indexes 0 to 3599 and the second 1800 to 5399, so 1800 to 3599 appear in
  // both. Both are built once and serve as input to every turn.
  wb::Ref<wb::Dictionary> first = MakeFeed(0), second = MakeFeed(1800);  // half the entries shared
  for (auto _ : state) {
    wb::Ref<wb::Dictionary> merged;
    if (MXPSoftwareUpdate_MergeFeeds(first.get(), second.get(), &merged) != 0) return state.SkipWithError("merge");
    benchmark::DoNotOptimize(merged.get());
  }
}
BENCHMARK(BM_MergeFeeds)->Unit(benchmark::kMillisecond);

// The 32 MiB image is filled on first use and then shared, so the signature check and the plain
// SHA-1 read the same memory and the fill is never timed.
const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> bytes(32u << 20);
    // Multiplication binds before the shift, so each byte is bits 24 to 31 of the product: index 0
    // gives 0x00, 1 gives 0x9E, 2 gives 0x3C. The contents are thus varied yet the same in every
    // run.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 2654435761u >> 24);
    return bytes;
  }();
  return image;
}

void BM_VerifyImage_Program(benchmark::State& state) {
  InstallKeys();
  const std::vector<uint8_t>& image = Image();
  const std::vector<uint8_t> signature = TestSigningKey::Shared(1).sign(image);
  for (auto _ : state) {
    if (MXPSoftwareUpdate_VerifySignature(image.data(), uint32_t(image.size()), signature.data(), signature.size()) !=
        0) {
      return state.SkipWithError("verify failed");
    }
  }
  // Reported as throughput, as in the SHA-1 anchor, so the cost beyond hashing shows as the gap
  // between the two rates.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_VerifyImage_Program)->Unit(benchmark::kMillisecond);

void BM_ImageSHA1_Library(benchmark::State& state) {
  const std::vector<uint8_t>& image = Image();
  unsigned char digest[SHA_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA1(image.data(), image.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_ImageSHA1_Library)->Unit(benchmark::kMillisecond);

void BM_FetchSmallFileOnLoopback(benchmark::State& state) {
  // The server is started once and outlives the loop, so its startup is not in the figure.
  HTTPTestServer server;
  server.setRoute("/small", HTTPTestRoute::Body(std::vector<uint8_t>(2048, 'x')));
  URLRequest request;
  request.url = server.url("/small");
  for (auto _ : state) {
    URLResponse response;
    // The length is checked as well as the status, so a short or error body ends the run instead
    // of counting as a fast fetch.
    if (URLLoading_Load(request, &response) != 0 || response.body.size() != 2048) return state.SkipWithError("fetch");
  }
}
BENCHMARK(BM_FetchSmallFileOnLoopback)->Unit(benchmark::kMillisecond);

// A stored ZIP archive of the files, written here byte by byte.
std::vector<uint8_t> StoredArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  // The file records go straight to the output while the matching directory records gather in a
  // second buffer, which is appended once all files are written.
  std::vector<uint8_t> out, directory;
  // ZIP numbers are little-endian, low byte first: 0x04034b50 comes out as 50 4B 03 04. Higher
  // bits are cut off, so name lengths and the file count must stay below 65536.
  auto put16 = [](std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
  auto put32 = [&](std::vector<uint8_t>& v, uint32_t x) { put16(v, x & 0xFFFF); put16(v, x >> 16); };
  for (const auto& [name, data] : files) {
    const uint32_t crc = uint32_t(crc32(0, data.data(), uInt(data.size())));
    // Must be taken before the header is written, because the directory entry points at the start
    // of the header. The first file gets 0.
    const uint32_t offset = uint32_t(out.size());
    put32(out, 0x04034b50); put16(out, 10); put16(out, 0); put16(out, 0); put32(out, 0);
    // The size is written twice, as packed and unpacked size, which are equal because stored data
    // is not compressed.
    put32(out, crc); put32(out, uint32_t(data.size())); put32(out, uint32_t(data.size()));
    put16(out, uint32_t(name.size())); put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    put32(directory, 0x02014b50); put16(directory, 20); put16(directory, 10); put16(directory, 0);
    put16(directory, 0); put32(directory, 0); put32(directory, crc); put32(directory, uint32_t(data.size()));
    put32(directory, uint32_t(data.size())); put16(directory, uint32_t(name.size())); put16(directory, 0);
    put16(directory, 0); put16(directory, 0); put16(directory, 0); put32(directory, 0); put32(directory, offset);
    directory.insert(directory.end(), name.begin(), name.end());
  }
  // Taken before the directory is appended, since the end record must say where the directory
  // starts.
  const uint32_t directoryOffset = uint32_t(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  put32(out, 0x06054b50); put16(out, 0); put16(out, 0); put16(out, uint32_t(files.size()));
  put16(out, uint32_t(files.size())); put32(out, uint32_t(directory.size())); put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

void BM_InstallBundle(benchmark::State& state) {
  // A writable array, because mkdtemp replaces the X characters in place; each run of the function
  // gets a folder of its own.
  char home[] = "/tmp/update-bench-XXXXXX";
  if (!mkdtemp(home)) return state.SkipWithError("no temporary folder");
  // Set before the first cache path is asked for, so that the bundles land in the temporary folder
  // and not in the user's own cache.
  setenv("XDG_CACHE_HOME", home, 1);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  std::vector<uint8_t> info;
  wb::Ref<wb::Dictionary> infoPlist = wb::Dictionary::create();
  infoPlist->set("CFBundleVersion", wb::MakeString("1.0"));
  wb::PropertyList_WriteXML(*infoPlist, &info);
  files.push_back({"Info.plist", info});
  // Twenty pictures of 256 KiB make the 5 MiB; each is filled with its own index, so their
  // checksums differ.
  for (int i = 0; i < 20; ++i) {
    files.push_back({"Resources/Images/picture-" + std::to_string(i) + ".png", std::vector<uint8_t>(256 * 1024, uint8_t(i))});
  }
  wb::Ref<wb::Data> archive = wb::Data::create(StoredArchive(files));
  wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
  entry->set("productID", wb::MakeNumber(150));
  entry->set("version", wb::MakeString("1.0"));
  for (auto _ : state) {
    state.PauseTiming();
    // Removes the previous turn's bundle, untimed, so that every turn installs afresh. The number
    // must match the entry's productID, or the old bundle would stay in place.
    std::filesystem::remove_all(WBDataCache_CopyBundlePath(150));
    state.ResumeTiming();
    if (WBDataCache_SaveCacheBundleWithArchive(entry.get(), archive.get()) != 0) return state.SkipWithError("install");
  }
  state.counters["archiveBytes"] = double(archive->size());
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_InstallBundle)->Unit(benchmark::kMillisecond);

}  // namespace
