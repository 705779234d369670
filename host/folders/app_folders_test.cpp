/*
 * Checks the computed paths and the folders made on disk inside a temporary directory. The fixture
 * saves and clears the variables and points HOME below that directory; each test then sets the
 * ones it needs, and TearDown restores the rest of the process's view. One table of cases drives
 * the first two tests through the three folders.
 */
#include "host/folders/app_folders.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace wb {
namespace {

// Points HOME and the three XDG variables at a fresh folder and puts the
// environment back afterwards.
class AppFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_root = m_dir.path().toStdString();
    for (const char* name : kVariables) {
      const char* old = std::getenv(name);
      // The value is copied because a later setenv or unsetenv may invalidate getenv's pointer.
      // nullopt records that the variable was unset, so TearDown removes it instead of setting it
      // to an empty string.
      m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", (m_root + "/home").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file type bits, so that a folder's mode compares equal to plain 0700.
    return info.st_mode & 07777;
  }

  static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"};
  QTemporaryDir m_dir;
  std::string m_root;
  std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

struct FolderCase {
  AppFolder folder;
  const char* variable;
  const char* homeDefault;
};
constexpr FolderCase kCases[] = {
    {AppFolder::ApplicationSupport, "XDG_DATA_HOME", "/home/.local/share/wavebox-utility"},
    {AppFolder::Caches, "XDG_CACHE_HOME", "/home/.cache/wavebox-utility"},
    {AppFolder::Preferences, "XDG_CONFIG_HOME", "/home/.config/wavebox-utility"},
};

TEST_F(AppFoldersTest, VariableGivesTheBaseAndFolderIsOwnerOnly) {
  for (const FolderCase& c : kCases) {
    SCOPED_TRACE(c.variable);
    // Neither this folder nor the program's folder in it exists yet, so the call has to make
    // several levels.
    const std::string base = m_root + "/xdg/" + c.variable;
    ::setenv(c.variable, (base + "/").c_str(), 1);  // a trailing '/' is not doubled
    std::string path;
    ASSERT_EQ(AppFolders_CopyPath(c.folder, &path), kMXPStatus_NoError);
    EXPECT_EQ(path, base + "/wavebox-utility");
    EXPECT_EQ(ModeOf(path), 0700u);
    EXPECT_EQ(ModeOf(base), 0700u);  // missing parents are made owner-only too
    // A second call finds the folder there.
    std::string again;
    EXPECT_EQ(AppFolders_CopyPath(c.folder, &again), kMXPStatus_NoError);
    EXPECT_EQ(again, path);
  }
}

TEST_F(AppFoldersTest, UnsetOrRelativeVariableFallsBackToHome) {
  for (const FolderCase& c : kCases) {
    SCOPED_TRACE(c.variable);
    // Null stands for an unset variable; the cast gives the list one element type. The later
    // rounds find the folder made by the first and must still succeed.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
      if (value) ::setenv(c.variable, value, 1);
      else ::unsetenv(c.variable);
      std::string path;
      ASSERT_EQ(AppFolders_CopyPath(c.folder, &path), kMXPStatus_NoError);
      EXPECT_EQ(path, m_root + c.homeDefault);
      EXPECT_EQ(ModeOf(path), 0700u);
    }
  }
}

TEST_F(AppFoldersTest, FileInTheWayFailsWithoutCreating) {
  ::setenv("XDG_CACHE_HOME", m_root.c_str(), 1);
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // call. The base folder itself exists, so only the last part of the path is in the way.
  std::ofstream(m_root + "/wavebox-utility") << "not a folder";
  // A marker value shows that the failing call does not write to outPath.
  std::string path = "untouched";
  EXPECT_EQ(AppFolders_CopyPath(AppFolder::Caches, &path), kMXPStatus_WrongKind);
  EXPECT_EQ(path, "untouched");
}

TEST_F(AppFoldersTest, PathWithoutCreatingLeavesTheDiskAlone) {
  ::setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
  EXPECT_EQ(AppFolders_PathWithoutCreating(AppFolder::ApplicationSupport), m_root + "/data/wavebox-utility");
  struct stat info {};
  // Even the base folder must still be missing, not just the program's folder in it.
  EXPECT_NE(::stat((m_root + "/data").c_str(), &info), 0);
}

}  // namespace
}  // namespace wb
