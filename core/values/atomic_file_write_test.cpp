/*
 * Runs the writer against real files in temporary folders and then looks at contents, permissions
 * and the number of entries left behind. The umask belongs to the whole process, so the tests that
 * change it put it back before the first assertion that could leave the test. The write that is to
 * die by a signal runs in a forked child, while the one that is to fail with an error runs in the
 * test process.
 */
#include "core/values/atomic_file_write.h"

#include "core/values/file_size_limit_test_support.h"
#include "core/values/values_test_support.h"
#include "testing/fixtures/ended_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using wb::testing::ReadFileBytes;
using wb::testing::ScopedFileSizeLimit;
using wb::testing::ScopedTempDir;
using wb::testing::WriteFileBytes;

// The span borrows the text, which has to live until the write returns.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<uint8_t> Vec(std::string_view text) { return {text.begin(), text.end()}; }

// Counts entries of every kind, so a forgotten temporary file shows up as one too many.
size_t EntryCount(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(AtomicFileWriteTest, ReplacesTheFileAndKeepsItsPermissions) {
  ScopedTempDir dir;
  std::string path = dir.file("settings.plist");
  // Longer than the second version, so bytes left over from an overwrite in place would be
  // noticed.
  ASSERT_EQ(AtomicFile_Write(path.c_str(), Bytes("first version, longer")), kMXPStatus_NoError);
  EXPECT_EQ(ReadFileBytes(path), Vec("first version, longer"));
  // Differs from the 0644 that a new file gets under the common umask 022, so a mode that was not
  // carried over would show.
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
  // 0666 without the bits of 027 is 0640.
  mode_t old = umask(027);
  MXPStatus status = AtomicFile_Write(path.c_str(), Bytes("x"));
  umask(old);
  ASSERT_EQ(status, kMXPStatus_NoError);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFileWriteTest, NamedModeIsExactWhateverTheOldFileOrTheUmask) {
  ScopedTempDir dir;
  std::string existing = dir.file("existing");
  WriteFileBytes(existing, "old");
  ASSERT_EQ(chmod(existing.c_str(), 0644), 0);
  std::string fresh = dir.file("fresh");
  // This umask would cut 0640 down to 0600, so the check on the new file fails if the umask still
  // applies.
  mode_t old = umask(077);
  MXPStatus replaced = AtomicFile_Write(existing.c_str(), Bytes("private"), 0600);
  MXPStatus created = AtomicFile_Write(fresh.c_str(), Bytes("shared"), 0640);
  umask(old);
  ASSERT_EQ(replaced, kMXPStatus_NoError);
  ASSERT_EQ(created, kMXPStatus_NoError);
  struct stat st;
  ASSERT_EQ(stat(existing.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A writer killed midway (by the file-size signal) leaves its temporary file;
// the next write into the folder removes it, and nothing of a writer that may
// still run, nor any other file.
TEST(AtomicFileWriteTest, NextWriteRemovesTheTemporaryOfAKilledWriter) {
  ScopedTempDir dir;
  std::string path = dir.file("settings.plist");
  WriteFileBytes(path, "old good copy");
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // The 65536 bytes cross the 4096-byte limit midway, which raises SIGXFSZ; its default action,
    // set below, kills the child before it can unlink its temporary file. The zero core limit
    // keeps it from dumping core.
    struct rlimit limit = {4096, 4096}, noCore = {0, 0};
    setrlimit(RLIMIT_FSIZE, &limit);
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGXFSZ, SIG_DFL);
    std::string big(64 * 1024, 'n');
    AtomicFile_Write(path.c_str(), Bytes(big));
    // Reached only if the signal did not come, and then the WIFSIGNALED check fails. _exit keeps
    // the child from running on into the rest of the tests.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // The untouched target and the temporary file of the dead child.
  ASSERT_EQ(EntryCount(dir.path()), 2u);

  const std::string ended = std::to_string(EndedProcessId());
  // The order matters: the second entry is picked by its index below to be locked.
  const std::vector<std::string> kept = {
      "running.plist.tmp-1-0",                     // its writer's id runs
      "locked.plist.tmp-" + ended + "-0",          // a writer elsewhere holds its lock
      "notes.tmp",                                 // not a temporary file of ours
      ".tmp-" + ended + "-0",                      // no target name
      "other.plist.tmp-" + ended + "-x",           // not the pattern
  };
  for (const std::string& name : kept) WriteFileBytes(dir.file(name), "keep");
  // The name fits the pattern and the writer is gone, but only regular files are swept, so the
  // folder has to stay.
  std::filesystem::create_directory(dir.file("folder.tmp-" + ended + "-0"));
  const int lock = open(dir.file(kept[1]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  // flock conflicts between separate opens of a file even within one process, so the lock taken
  // here holds off the sweep that the test itself triggers.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  // Fits the pattern, has no running writer and is not locked, so it has to go, along with the
  // killed child's file.
  WriteFileBytes(dir.file("gone.plist.tmp-" + ended + "-3"), "stale");

  // Writes to a different name than the killed child did, which shows that the sweep covers the
  // folder and not just one target.
  ASSERT_EQ(AtomicFile_Write(dir.file("other.plist").c_str(), Bytes("x")), kMXPStatus_NoError);
  close(lock);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  // Directory order is unspecified, so both lists are sorted before they are compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"folder.tmp-" + ended + "-0", "other.plist", "settings.plist"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(ReadFileBytes(path), Vec("old good copy"));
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
  // Here the write reports the limit as an error, so the writer gets to remove its own temporary
  // file.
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
  // The temporary file goes into the target's folder, so a missing folder already fails at the
  // create step.
  EXPECT_EQ(AtomicFile_Write(dir.file("no/such/file").c_str(), Bytes("x")), ENOENT);
  EXPECT_EQ(AtomicFile_Write(nullptr, Bytes("x")), kMXPStatus_BadPath);
  EXPECT_EQ(AtomicFile_Write("", Bytes("x")), kMXPStatus_BadPath);
  EXPECT_EQ(EntryCount(dir.path()), 0u);
}

}  // namespace
