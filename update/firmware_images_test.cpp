/*
 * Exercises path building, signature checks on local files, the synchronous fetch with its cache,
 * and the background download. Generated images are signed with test keys and either written to
 * disk or published on the fixture's test servers. The tests then compare status, bytes and the
 * servers' request logs. The background test records its callbacks in a plain struct while it
 * spins the main loop that delivers them.
 */
#include "update/firmware_images.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace update_test;
using wb::Dictionary;
using wb::Ref;

// The shifted index makes the pattern change every 512 bytes: byte 0 is 0 but byte 512 is 1, so
// blocks that were swapped or repeated would not go unnoticed.
std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i ^ (i >> 9));
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// GoogleTest builds a new fixture, and so a new FeedWorld, for each test. Entries made here share
// product 120 and version 7.9.1, hence one cache path, whatever their location.
class FirmwareImages : public ::testing::Test {
 protected:
  Ref<Dictionary> entry(const std::string& location, bool internal = false) {
    Ref<Dictionary> entry = Dict({{"productID", Int(120)}, {"version", Text("7.9.1")}, {"location", Text(location.c_str())}});
    if (internal) entry->set("internal", wb::Boolean::get(true));
    return entry;
  }
  FeedWorld m_world;
};

TEST(FirmwareFilePath, OnlyAProductNumberAndAPlainVersionEnterThePath) {
  const std::string folder = SoftwareUpdateUtilities_CopyCacheFolderPath();
  EXPECT_EQ(SoftwareUpdateUtilities_CopyFirmwareFilePath(Int(120).get(), "7.9.1"), folder + "/120/7.9.1.basebinary");
  EXPECT_EQ(SoftwareUpdateUtilities_CopyFirmwareFilePath(Int(120).get(), ""), folder + "/120/");
  EXPECT_EQ(SoftwareUpdateUtilities_CopyFirmwareFilePath(Int(120).get(), nullptr), folder + "/120/");
  // The plain "7.9.1" above passes, so it is the pair of dots or the separator that gets these
  // refused.
  for (const char* version : {"../7.9", "7/9", "7\\9", "..", "x..y"}) {
    SCOPED_TRACE(version);
    EXPECT_EQ(SoftwareUpdateUtilities_CopyFirmwareFilePath(Int(120).get(), version), "");
  }
  // Text("120") fails although its digits are right, because the ID has to be a number value.
  for (const wb::ValuePtr& product : {Text("120"), Text("../x"), Int(0), Int(-3), wb::ValuePtr(wb::MakeReal(1.5))}) {
    EXPECT_EQ(SoftwareUpdateUtilities_CopyFirmwareFilePath(product.get(), "7.9.1"), "");
  }
}

TEST_F(FirmwareImages, ChosenFileNeedsItsOwnSignatureBeside) {
  const std::string path = SoftwareUpdateUtilities_CopyCacheFolderPath() + "/chosen/image.basebinary";
  const std::vector<uint8_t> image = Image(10000);
  WriteFile(path, image);
  Ref<wb::Data> data;
  EXPECT_EQ(SoftwareUpdateUtilities_VerifyFirmwareFile(path, &data), kMXPStatus_NotFound);
  // Image(9999) equals the first 9999 bytes of the image, so this checks that a signature over all
  // but the last byte is refused.
  WriteFile(path + ".signature", TestSigningKey::Shared(0).sign(Image(9999)));
  EXPECT_EQ(SoftwareUpdateUtilities_VerifyFirmwareFile(path, &data), kMXPStatus_LoginFailed);
  // Now the signed bytes are right and only the key is wrong.
  WriteFile(path + ".signature", TestSigningKey::Shared(kForeignKey).sign(image));
  EXPECT_EQ(SoftwareUpdateUtilities_VerifyFirmwareFile(path, &data), kMXPStatus_LoginFailed);
  // None of the three failures so far may have put anything into the output.
  EXPECT_FALSE(data);
  WriteFile(path + ".signature", TestSigningKey::Shared(2).sign(image));
  ASSERT_EQ(SoftwareUpdateUtilities_VerifyFirmwareFile(path, &data), kMXPStatus_NoError);
  EXPECT_EQ(data->vector(), image);
  EXPECT_EQ(SoftwareUpdateUtilities_VerifyFirmwareFile("", &data), kMXPStatus_BadArgument);
}

// A feed location is fetched over https whatever its scheme, unless the
// entry came from the internal feed; a valid cached image needs no download.
TEST_F(FirmwareImages, HTTPSUnlessInternalAndTheCacheFirst) {
  const std::vector<uint8_t> image = Image(50000);
  m_world.publish(m_world.publicServer, "/fw.basebinary", image);
  m_world.publish(m_world.internalServer, "/fw.basebinary", image, 1);
  Ref<wb::Data> data;
  // The public server is named with the http scheme; the fetch works because the scheme is
  // replaced before the download.
  const std::string httpToPublic = "http://" + m_world.publicServer.hostAndPort() + "/fw.basebinary";
  ASSERT_EQ(SoftwareUpdateUtilities_CopyFirmwareFile(entry(httpToPublic).get(), false, nullptr, nullptr, &data),
            kMXPStatus_NoError);
  EXPECT_EQ(data->vector(), image);
  // The image is requested first, then its signature from the same location with ".signature"
  // added.
  EXPECT_EQ(m_world.publicServer.requestLog(), (std::vector<std::string>{"/fw.basebinary", "/fw.basebinary.signature"}));
  const std::string internal = m_world.internalServer.url("/fw.basebinary");
  EXPECT_NE(SoftwareUpdateUtilities_CopyFirmwareFile(entry(internal).get(), false, nullptr, nullptr, &data),
            kMXPStatus_NoError);  // https against a plain server
  // The TLS handshake fails against the plain server, so no request is ever logged.
  EXPECT_EQ(m_world.internalServer.requestCount("/fw.basebinary"), 0u);
  ASSERT_EQ(SoftwareUpdateUtilities_CopyFirmwareFile(entry(internal, true).get(), false, nullptr, nullptr, &data),
            kMXPStatus_NoError);
  EXPECT_EQ(m_world.internalServer.requestCount("/fw.basebinary"), 1u);
  // Without "://" the rewritten location is empty, which is refused before any request.
  EXPECT_EQ(SoftwareUpdateUtilities_CopyFirmwareFile(entry("no scheme").get(), false, nullptr, nullptr, &data),
            kMXPStatus_BadArgument);

  // Saved, the image answers from the cache.
  m_world.publicServer.clearRequestLog();
  ASSERT_EQ(SoftwareUpdateUtilities_CopyFirmwareFile(entry(httpToPublic).get(), true, nullptr, nullptr, &data),
            kMXPStatus_NoError);
  const std::string cached = SoftwareUpdateUtilities_CopyFirmwareFilePath(Int(120).get(), "7.9.1");
  ASSERT_TRUE(std::filesystem::exists(cached));
  // Verification looks for this file beside the cached image; once it is there, the next call
  // makes no request.
  WriteFile(cached + ".signature", TestSigningKey::Shared(0).sign(image));
  m_world.publicServer.clearRequestLog();
  ASSERT_EQ(SoftwareUpdateUtilities_CopyFirmwareFile(entry(httpToPublic).get(), false, nullptr, nullptr, &data),
            kMXPStatus_NoError);
  EXPECT_EQ(data->vector(), image);
  EXPECT_TRUE(m_world.publicServer.requestLog().empty());
  // A cached image whose signature fails is fetched again.
  WriteFile(cached + ".signature", TestSigningKey::Shared(kForeignKey).sign(image));
  // The signed bytes match but the key is foreign, so the cached copy is passed over. The log was
  // cleared above, so the count of 1 belongs to this call.
  ASSERT_EQ(SoftwareUpdateUtilities_CopyFirmwareFile(entry(httpToPublic).get(), false, nullptr, nullptr, &data),
            kMXPStatus_NoError);
  EXPECT_EQ(m_world.publicServer.requestCount("/fw.basebinary"), 1u);

  Ref<Dictionary> noVersion = Dict({{"productID", Int(120)}, {"location", Text(httpToPublic.c_str())}});
  EXPECT_EQ(SoftwareUpdateUtilities_CopyFirmwareFile(noVersion.get(), false, nullptr, nullptr, &data),
            kMXPStatus_BadArgument);
  m_world.publish(m_world.publicServer, "/fw.basebinary", image, kForeignKey);
  // Removed so that a file found at the end could only have been saved by the call that fails. A
  // foreign signature must stop it before the save.
  std::filesystem::remove(cached);
  EXPECT_EQ(SoftwareUpdateUtilities_CopyFirmwareFile(entry(httpToPublic).get(), true, nullptr, nullptr, &data),
            kMXPStatus_LoginFailed);
  EXPECT_FALSE(std::filesystem::exists(cached));
}

// Filled by the two callbacks below. They run on the main thread, which is also the thread that
// spins the loop and reads the record, so there is no lock.
struct AsyncRecord {
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  // Starts true and is and-ed with each call, so a single call off the main thread leaves it false
  // for good.
  bool progressOnMain = true;
  bool progressAfterCompletion = false;
  bool done = false;
  MXPStatus status = 1;
  size_t size = 0;
  URLCancelTokenRef cancel;
  // Zero means never cancel; otherwise the received byte count from which progress calls cancel.
  uint64_t cancelAt = 0;
};

void RecordProgress(uint64_t received, uint64_t expected, void* context) {
  auto* record = static_cast<AsyncRecord*>(context);
  record->progressOnMain = record->progressOnMain && MainLoop_IsMainThread();
  record->progressAfterCompletion = record->progressAfterCompletion || record->done;
  record->progress.emplace_back(received, expected);
  if (record->cancelAt && received >= record->cancelAt) record->cancel->cancel();
}

void RecordCompletion(MXPStatus status, Ref<wb::Data>* data, void* context) {
  auto* record = static_cast<AsyncRecord*>(context);
  record->status = status;
  // Reads the size without taking the image over, so the image is released after the callback
  // returns. A failure arrives as an empty Ref and is recorded as size 0.
  record->size = data && *data ? (*data)->size() : 0;
  record->done = true;
}

// In the background: progress in steps on the main thread, all before the
// completion; a cancel midway ends with -6723 and keeps nothing.
TEST_F(FirmwareImages, BackgroundDownloadReportsProgressAndCancels) {
  HTTPTestRoute throttled;
  throttled.throttleBytes = 128 * 1024;
  // 4194304 bytes in pieces of 131072 make 32 pieces, and 32 pauses of 40 ms make 1280 ms, long
  // enough for several progress blocks to run midway.
  throttled.throttlePause = std::chrono::milliseconds(40);  // 4 MiB in about 1.3 s
  m_world.publish(m_world.publicServer, "/big.basebinary", Image(4 << 20), 0, throttled);
  Ref<Dictionary> big = entry(m_world.publicServer.url("/big.basebinary"));
  AsyncRecord record;
  ASSERT_EQ(SoftwareUpdateUtilities_DownloadFirmwareAsync(big.get(), false, RecordProgress, RecordCompletion, &record),
            kMXPStatus_NoError);
  // The posted callbacks run only while this thread turns the main loop, so simply waiting would
  // never see the record done.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return record.done; }, std::chrono::seconds(30)));
  EXPECT_EQ(record.status, kMXPStatus_NoError);
  EXPECT_EQ(record.size, 4u << 20);
  EXPECT_TRUE(record.progressOnMain);
  EXPECT_FALSE(record.progressAfterCompletion);
  ASSERT_GE(record.progress.size(), 3u);
  // A block reports the latest sample at the time it runs, so the test asks only that the first
  // report is below the full size, not for an exact count.
  EXPECT_LT(record.progress.front().first, 4u << 20);
  EXPECT_EQ(record.progress.back(), std::make_pair(uint64_t{4} << 20, uint64_t{4} << 20));

  AsyncRecord cancelled;
  // 524288 bytes are one eighth of the image, so most of the download is still to come when the
  // cancel is made.
  cancelled.cancelAt = 512 * 1024;
  // Saving is on here, so that an image kept in spite of the cancel would show in the folder check
  // below.
  ASSERT_EQ(SoftwareUpdateUtilities_DownloadFirmwareAsync(big.get(), true, RecordProgress, RecordCompletion,
                                                          &cancelled, &cancelled.cancel),
            kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return cancelled.done; }, std::chrono::seconds(30)));
  EXPECT_EQ(cancelled.status, kMXPStatus_Cancelled);
  EXPECT_EQ(cancelled.size, 0u);
  // A null version gives the product's folder. It may be absent or empty, as the first download
  // did not save.
  const std::string folder = SoftwareUpdateUtilities_CopyFirmwareFilePath(Int(120).get(), nullptr);
  EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

}  // namespace
