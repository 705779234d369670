/*
 * Checks file reading with real files in a temporary folder: sizes around the chunk length, a
 * stream that starts midway, system error numbers and the size limit. The last test covers the two
 * ways of getting UTF-8 text from a string value, one lending a pointer and one copying.
 */
#include "core/values/file_data.h"

#include "core/values/cf_string_utf8.h"
#include "core/values/values_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using wb::testing::ScopedTempDir;
using wb::testing::WriteFileBytes;

TEST(FileDataTest, ReadsFilesWholeAcrossChunkBoundaries) {
  ScopedTempDir dir;
  // Empty, one byte, exactly one chunk, one byte more, and 300,000, which is two full chunks and
  // 37,856 bytes.
  for (size_t size : {size_t{0}, size_t{1}, size_t{128 * 1024}, size_t{128 * 1024 + 1}, size_t{300000}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // i * 31 alone repeats every 256 bytes, so all chunks would look alike; the i / 1000 term
    // makes a swapped or repeated chunk show.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + i / 1000);
    std::string path = dir.file("f" + std::to_string(size));
    WriteFileBytes(path, bytes);
    wb::ValuePtr data;
    ASSERT_EQ(CFDataCreateWithFilePath(path.c_str(), &data), kMXPStatus_NoError);
    ASSERT_TRUE(data && data->isData());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->asData()->bytes()), data->asData()->size()), bytes);
  }
}

TEST(FileDataTest, ReadsAnOpenStreamFromItsPositionAndLeavesItOpen) {
  ScopedTempDir dir;
  std::string path = dir.file("s");
  WriteFileBytes(path, "headerbody");
  FILE* stream = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(stream);
  // Skips the 6 bytes of "header", so only "body" is left to read.
  ASSERT_EQ(std::fseek(stream, 6, SEEK_SET), 0);
  wb::ValuePtr data;
  ASSERT_EQ(CFDataCreateWithFile(stream, &data), kMXPStatus_NoError);
  EXPECT_EQ(data->asData()->vector(), (std::vector<uint8_t>{'b', 'o', 'd', 'y'}));
  EXPECT_EQ(std::fseek(stream, 0, SEEK_SET), 0);  // still open
  std::fclose(stream);
}

TEST(FileDataTest, FailuresGiveTheSystemErrorNumber) {
  ScopedTempDir dir;
  wb::ValuePtr data;
  EXPECT_EQ(CFDataCreateWithFilePath(dir.file("missing").c_str(), &data), ENOENT);
  // On Linux a directory opens for reading and only the read fails, so this reaches the stream's
  // error check rather than the open's.
  EXPECT_EQ(CFDataCreateWithFilePath(dir.path().c_str(), &data), EISDIR);
  EXPECT_EQ(CFDataCreateWithFilePath(nullptr, &data), kMXPStatus_BadPath);
  EXPECT_FALSE(data);
}

TEST(FileDataTest, RefusesMoreThanTheLimitWithoutReadingToTheEnd) {
  ScopedTempDir dir;
  // The largest size accepted and the smallest refused.
  for (size_t size : {kFileDataMaxSize, kFileDataMaxSize + 1}) {
    SCOPED_TRACE(size);
    const std::string path = dir.file("sparse");
    WriteFileBytes(path, "");
    std::filesystem::resize_file(path, size);  // sparse: no disk blocks
    wb::ValuePtr data;
    const MXPStatus status = CFDataCreateWithFilePath(path.c_str(), &data);
    ASSERT_EQ(status, size > kFileDataMaxSize ? kMXPStatus_TooLarge : kMXPStatus_NoError);
    EXPECT_EQ(data ? data->asData()->size() : 0, size > kFileDataMaxSize ? 0 : size);
  }
  wb::ValuePtr data;
  // It has no size to look at, so only counting the bytes read can end this.
  EXPECT_EQ(CFDataCreateWithFilePath("/dev/zero", &data), kMXPStatus_TooLarge);  // a stream without end
  EXPECT_FALSE(data);
}

TEST(CFStringUTF8Test, LendsTheOwnTextOrCopiesIt) {
  // The literal is split before the e, which would otherwise be taken as another hex digit of
  // \x9F.
  auto string = wb::MakeString("Gr\xC3\xBC\xC3\x9F" "e");
  const char* text = nullptr;
  // Starts non-null, so that the check below shows the call clearing it when it lends the text.
  std::unique_ptr<char[]> copy(new char[1]);
  ASSERT_EQ(CFStringGetCStringPtrOrCopy(*string, &text, &copy), kMXPStatus_NoError);
  EXPECT_STREQ(text, "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_FALSE(copy);

  std::unique_ptr<char[]> owned;
  ASSERT_EQ(CFStringCopyUTF8CString(*string, &owned), kMXPStatus_NoError);
  EXPECT_STREQ(owned.get(), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_NE(owned.get(), text);
}

}  // namespace
