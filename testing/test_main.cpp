// main() of every GoogleTest executable: the tests run on the main thread of a
// QCoreApplication (a QApplication for widget tests, built with WB_TEST_GUI),
// so that code posting to the main loop can be tested.
// Preferences, caches and application data go to a fresh folder of the run
// (unless the environment already names one), so that no test reads or
// writes the user's own; helper processes the tests start inherit it.
#ifdef WB_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Returns the folder it made, which the run removes at its end ("" when the
// environment named one already).
static std::string _UseFreshUserFolders() {
  if (std::getenv("WB_TEST_USER_FOLDERS")) return {};
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/wb-test-XXXXXX";
  if (!mkdtemp(root.data())) return {};
  setenv("WB_TEST_USER_FOLDERS", root.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const std::string folder = root + "/" + name;
    mkdir(folder.c_str(), 0700);
    setenv(name, folder.c_str(), 1);
  }
  return root;
}

int main(int argc, char** argv) {
  const std::string folders = _UseFreshUserFolders();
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
  std::error_code ignored;
  if (!folders.empty()) std::filesystem::remove_all(folders, ignored);
  return result;
}
