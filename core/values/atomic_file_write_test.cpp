#include "core/values/atomic_file_write.h"

#include "core/values/values_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using wb::testing::ReadFileBytes;
using wb::testing::ScopedTempDir;
using wb::testing::WriteFileBytes;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<uint8_t> Vec(std::string_view text) { return {text.begin(), text.end()}; }

size_t EntryCount(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Files may grow only to `limit` bytes for the scope; a longer write fails
// with EFBIG instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lowered = m_old;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }

 private:
  struct rlimit m_old;
  void (*m_oldHandler)(int);
};

TEST(AtomicFileWriteTest, ReplacesTheFileAndKeepsItsPermissions) {
  ScopedTempDir dir;
  std::string path = dir.file("settings.plist");
  ASSERT_EQ(AtomicFile_Write(path.c_str(), Bytes("first version, longer")), kMXPStatus_NoError);
  EXPECT_EQ(ReadFileBytes(path), Vec("first version, longer"));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);

  ASSERT_EQ(AtomicFile_Write(path.c_str(), Bytes("second")), kMXPStatus_NoError);
  EXPECT_EQ(ReadFileBytes(path), Vec("second"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicFileWriteTest, NewFileGetsTheUmaskedDefaultMode) {
  ScopedTempDir dir;
  std::string path = dir.file("new");
  mode_t old = umask(027);
  MXPStatus status = AtomicFile_Write(path.c_str(), Bytes("x"));
  umask(old);
  ASSERT_EQ(status, kMXPStatus_NoError);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFileWriteTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  ScopedTempDir dir;
  std::string path = dir.file("cache.plist");
  WriteFileBytes(path, "old good copy");
  std::string big(64 * 1024, 'n');
  MXPStatus status;
  {
    ScopedFileSizeLimit limit(4096);
    status = AtomicFile_Write(path.c_str(), Bytes(big));
  }
  EXPECT_EQ(status, EFBIG);
  EXPECT_EQ(ReadFileBytes(path), Vec("old good copy"));
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicFileWriteTest, FollowsASymbolicLinkToItsTarget) {
  ScopedTempDir dir;
  std::string target = dir.file("real");
  std::string link = dir.file("link");
  WriteFileBytes(target, "old");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(AtomicFile_Write(link.c_str(), Bytes("new")), kMXPStatus_NoError);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(target), Vec("new"));
}

TEST(AtomicFileWriteTest, MissingFolderOrPathFails) {
  ScopedTempDir dir;
  EXPECT_EQ(AtomicFile_Write(dir.file("no/such/file").c_str(), Bytes("x")), ENOENT);
  EXPECT_EQ(AtomicFile_Write(nullptr, Bytes("x")), kMXPStatus_BadPath);
  EXPECT_EQ(AtomicFile_Write("", Bytes("x")), kMXPStatus_BadPath);
  EXPECT_EQ(EntryCount(dir.path()), 0u);
}

}  // namespace
