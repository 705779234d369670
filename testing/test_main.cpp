// main() of every GoogleTest executable: the tests run on the main thread of a
// QCoreApplication (a QApplication for widget tests, built with WB_TEST_GUI),
// so that code posting to the main loop can be tested.
// Preferences, caches, application data and temporary files go to a fresh
// folder of the run (unless the environment already names one), so that no
// test reads or writes the user's own and a killed run leaves all it made in
// one place, which the next run removes; helper processes the tests start
// inherit it.
#include "host/crypto/crypto_process.h"
#include "testing/test_run_folder.h"

#ifdef WB_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

using wb::testing_support::TestRunFolder;

// Fills `folder` with the one it made ("" when the environment named one already).
static void _UseFreshUserFolders(TestRunFolder* folder) {
  if (std::getenv("WB_TEST_USER_FOLDERS")) return;
  const char* tmp = std::getenv("TMPDIR");
  const std::string parent = tmp && *tmp ? tmp : "/tmp";
  wb::testing_support::TestRunFolder_RemoveEnded(parent);
  if (!wb::testing_support::TestRunFolder_Create(parent, folder)) return;
  setenv("WB_TEST_USER_FOLDERS", folder->path.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
    const std::string path = folder->path + "/" + name;
    mkdir(path.c_str(), 0700);
    setenv(name, path.c_str(), 1);
  }
}

int main(int argc, char** argv) {
  // As the programs do: a worker thread still at work when a test returns
  // (a login, a device's reply) never runs over the crypto library's freed
  // tables, and its per-thread state is not taken for a leak.
  CryptoProcess_KeepStateUntilExit();
  TestRunFolder folder;
  _UseFreshUserFolders(&folder);
#ifdef WB_TEST_GUI
  // Widget tests draw offscreen, also when the test list is read.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  int result;
  {
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  wb::testing_support::TestRunFolder_Remove(&folder);
  return result;
}
