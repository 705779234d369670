#include "testing/test_run_folder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace wb::testing_support {
namespace {

namespace fs = std::filesystem;

// Runs killed before their clean-up leave their folders; the next run removes
// those and nothing of a run still going or of anything else.
TEST(TestRunFolder, ANewRunRemovesTheFoldersOfEndedRunsOnly) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const std::string parent = scratch.path().toStdString();

  TestRunFolder live, ended;
  ASSERT_TRUE(TestRunFolder_Create(parent, &live));
  ASSERT_TRUE(TestRunFolder_Create(parent, &ended));
  ASSERT_NE(live.path, ended.path);
  fs::create_directory(ended.path + "/TMPDIR");
  fs::create_directory(ended.path + "/TMPDIR/left-by-a-test");
  close(ended.lock);  // as a killed run lets go of it
  // Without a lock file nothing tells whether its run goes on.
  const std::string unlocked = parent + "/wb-test-1-unlocked", other = parent + "/other-" + std::to_string(getpid());
  for (const std::string& folder : {unlocked, other}) ASSERT_TRUE(fs::create_directory(folder));

  TestRunFolder_RemoveEnded(parent);
  EXPECT_TRUE(fs::exists(live.path + "/run.lock"));
  EXPECT_FALSE(fs::exists(ended.path));
  EXPECT_TRUE(fs::exists(unlocked));
  EXPECT_TRUE(fs::exists(other));

  TestRunFolder_Remove(&live);
  EXPECT_TRUE(live.path.empty());
  EXPECT_EQ(live.lock, -1);
}

// What a test makes in the temporary folder lies inside its run's folder.
TEST(TestRunFolder, TheRunsTemporaryFolderIsInsideIt) {
  const char* run = std::getenv("WB_TEST_USER_FOLDERS");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(std::string(std::getenv("TMPDIR")), std::string(run) + "/TMPDIR");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_EQ(dir.path().toStdString().rfind(std::string(run) + "/", 0), 0u) << dir.path().toStdString();
  EXPECT_TRUE(fs::exists(std::string(run) + "/run.lock"));
}

}  // namespace
}  // namespace wb::testing_support
