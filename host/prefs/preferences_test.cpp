/*
 * Exercises preferences against real files in a temporary folder: values and suites, refused
 * names, failed and interrupted saves, damaged files, and changes made by a second object or
 * process. The fixture owns the folder, a notification center and one Preferences object;
 * ChangeLog collects what such an object posts, and the hook before the rename produces the
 * failing and the dying save. The PreferencesHelper tests carry the DISABLED_ prefix, so an
 * ordinary run skips them; tests that need a second process start them by name and pass the folder
 * in an environment variable.
 */
#include "host/prefs/preferences.h"

#include "host/prefs/preferences_file.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/syslog/system_log.h"
#include "testing/host_test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace wb {
namespace {

using testing_support::HelperProcess;
using testing_support::Inbox;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names begin with a dot, so without QDir::Hidden they would not be listed.
QStringList TempFilesIn(const std::string& folder) {
  return QDir(QString::fromStdString(folder)).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden);
}

// The change notifications of one Preferences object, from any thread.
class ChangeLog {
 public:
  ChangeLog(NotificationCenter& center, const void* sender) : m_center(center) {
    m_token = center.addObserver(kPreferences_DidChangeNotification, sender, {}, m_inbox.callback());
  }
  // Runs before the members are destroyed, while the inbox that the observer calls still exists.
  ~ChangeLog() { m_center.removeObserver(m_token); }
  bool waitFor(size_t count) { return m_inbox.waitFor(count); }
  std::vector<std::string> domains() {
    std::vector<std::string> names;
    for (const Notification& n : m_inbox.received()) {
      names.push_back(n.userInfo->get(kPreferences_DomainKey)->asString()->str());
    }
    return names;
  }

 private:
  NotificationCenter& m_center;
  Inbox m_inbox;
  NotificationObserverToken m_token = 0;
};

// Members are destroyed from last to first: the Preferences object with its watcher thread, then
// the center it posts on, and the folder at the end. Keep that order when adding members.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_folder = m_dir.path().toStdString();
    m_prefs = std::make_unique<Preferences>(m_folder, "app.domain", &m_center);
  }
  // The hook is global to the process; left set, it would act on the saves of later tests.
  void TearDown() override { PreferencesFile_SetBeforeRenameHookForTesting({}); }
  std::string pathOf(const std::string& domain) const { return m_folder + "/" + domain + ".plist"; }

  QTemporaryDir m_dir;
  std::string m_folder;
  NotificationCenter m_center;
  std::unique_ptr<Preferences> m_prefs;
};

TEST_F(PreferencesTest, DomainsAreFilesOfTheirOwnAndValuesAreCopies) {
  Ref<Dictionary> logging = Dictionary::create();
  logging->set("wifi_utils", MakeString("info"));
  ASSERT_EQ(m_prefs->setValue("Logging", logging.get()), kMXPStatus_NoError);
  ASSERT_EQ(m_prefs->setDomainValue("com.vanto.wavebox.agent", "monitorProblems", MakeBoolean(true).get()),
            kMXPStatus_NoError);
  // Changed after the save: a store that kept the caller's dictionary would now return this text
  // instead of "info".
  logging->set("wifi_utils", MakeString("changed by the caller"));

  ValuePtr stored = m_prefs->copyValue("Logging");
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->isMutable());
  EXPECT_EQ(stored->asDictionary()->get("wifi_utils")->asString()->str(), "info");
  EXPECT_EQ(m_prefs->copyValue("monitorProblems"), nullptr) << "another domain is not searched";
  EXPECT_TRUE(ValueEquals(m_prefs->copyDomainValue("com.vanto.wavebox.agent", "monitorProblems").get(),
                          Boolean::trueValue()));
  const std::string file = ReadFile(pathOf("app.domain"));
  EXPECT_NE(file.find("<plist version=\"1.0\">"), std::string::npos) << file;
  EXPECT_NE(file.find("<key>wifi_utils</key>"), std::string::npos) << file;
  EXPECT_TRUE(QFile::exists(QString::fromStdString(pathOf("com.vanto.wavebox.agent"))));

  // A fresh reader of the same folder finds everything on disk.
  Preferences again(m_folder, "app.domain", &m_center);
  EXPECT_TRUE(ValueEquals(again.copyValue("Logging").get(), stored.get()));
  EXPECT_EQ(again.copyDomain("com.vanto.wavebox.agent")->count(), 1u);

  ASSERT_EQ(m_prefs->setValue("Logging", nullptr), kMXPStatus_NoError);
  EXPECT_EQ(m_prefs->copyValue("Logging"), nullptr);
  // No wait is needed: the read itself compares the file's identity and sees the removal, whether
  // or not the watcher has.
  EXPECT_EQ(again.copyValue("Logging"), nullptr);
}

TEST_F(PreferencesTest, SuitesAreSearchedAfterTheApplicationDomainInOrder) {
  ASSERT_EQ(m_prefs->setDomainValue("suite.one", "k", MakeString("one").get()), kMXPStatus_NoError);
  ASSERT_EQ(m_prefs->setDomainValue("suite.two", "k", MakeString("two").get()), kMXPStatus_NoError);
  ASSERT_EQ(m_prefs->setDomainValue("suite.two", "only2", MakeString("two").get()), kMXPStatus_NoError);
  auto text = [this](const char* key) {
    ValuePtr v = m_prefs->copyValue(key);
    return v ? v->asString()->str() : std::string("<none>");
  };
  // By now the key is on disk in both suites, but a suite is searched only once it has been added.
  EXPECT_EQ(text("k"), "<none>");
  ASSERT_EQ(m_prefs->addSuite("suite.one"), kMXPStatus_NoError);
  ASSERT_EQ(m_prefs->addSuite("suite.two"), kMXPStatus_NoError);
  EXPECT_EQ(text("k"), "one");
  EXPECT_EQ(text("only2"), "two");
  ASSERT_EQ(m_prefs->setValue("k", MakeString("app").get()), kMXPStatus_NoError);
  EXPECT_EQ(text("k"), "app");
  EXPECT_EQ(m_prefs->copyDomainValue("suite.one", "k")->asString()->str(), "one") << "writes go to the app domain";
  m_prefs->removeSuite("suite.two");
  EXPECT_EQ(text("only2"), "<none>");
}

TEST_F(PreferencesTest, DomainNamesThatAreNotPlainFileNamesAreRefused) {
  SystemLogCapture log;
  // One over the limit; the name of exactly 200 characters further down is accepted.
  const std::string tooLong(201, 'a');
  for (const std::string& name : {std::string(), std::string(".hidden"), std::string("../escape"),
                                  std::string("a/b"), std::string("a b"), std::string("tab\tname"), tooLong}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(m_prefs->setDomainValue(name, "k", MakeNumber(1).get()), kMXPStatus_BadArgument);
    EXPECT_EQ(m_prefs->copyDomainValue(name, "k"), nullptr);
    EXPECT_EQ(m_prefs->addSuite(name), kMXPStatus_BadArgument);
  }
  EXPECT_EQ(m_prefs->setValue("", MakeNumber(1).get()), kMXPStatus_BadArgument);
  EXPECT_EQ(m_prefs->setDomainValue(std::string(200, 'a'), "k", MakeNumber(1).get()), kMXPStatus_NoError);
  // The one file belongs to the 200-character name. QDir::Hidden makes a ".hidden.plist" or a
  // leftover temporary file count as well.
  EXPECT_EQ(QDir(QString::fromStdString(m_folder)).entryList(QDir::Files | QDir::Hidden).size(), 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(m_folder + "/../escape.plist")));
  for (const std::string& line : log.texts()) EXPECT_EQ(line.rfind("### preferences: ", 0), 0u) << line;
}

TEST_F(PreferencesTest, FailedSaveKeepsThePreviousFileAndValue) {
  ASSERT_EQ(m_prefs->setValue("color", MakeString("red").get()), kMXPStatus_NoError);
  const std::string before = ReadFile(pathOf("app.domain"));
  std::string tempSeen;
  // Returning ENOSPC takes the path of a failed rename: the finished temporary file is deleted and
  // the status reaches the caller unchanged.
  PreferencesFile_SetBeforeRenameHookForTesting([&](const std::string& temp) {
    tempSeen = temp;
    EXPECT_FALSE(ReadFile(temp).empty()) << "the new contents are written before the rename";
    return MXPStatus(ENOSPC);
  });
  SystemLogCapture log;
  EXPECT_EQ(m_prefs->setValue("color", MakeString("blue").get()), ENOSPC);
  EXPECT_FALSE(tempSeen.empty());
  EXPECT_EQ(ReadFile(pathOf("app.domain")), before);
  EXPECT_EQ(m_prefs->copyValue("color")->asString()->str(), "red");
  EXPECT_TRUE(TempFilesIn(m_folder).isEmpty());
  ASSERT_EQ(log.texts().size(), 1u);
  EXPECT_EQ(log.texts()[0].rfind("### preferences: cannot save", 0), 0u);
}

TEST_F(PreferencesTest, CrashDuringSaveLeavesThePreviousFile) {
  ASSERT_EQ(m_prefs->setValue("color", MakeString("red").get()), kMXPStatus_NoError);
  const std::string before = ReadFile(pathOf("app.domain"));

  QProcessEnvironment environment;
  environment.insert("WB_TEST_PREFS_FOLDER", QString::fromStdString(m_folder));
  HelperProcess helper("PreferencesHelper.DISABLED_CrashesDuringSave", environment);
  // The hook in the helper ends it with status 3, before the rename and before the code that would
  // delete the temporary file.
  EXPECT_FALSE(helper.waitForSuccess()) << "the helper ends inside the save";

  EXPECT_EQ(ReadFile(pathOf("app.domain")), before);
  EXPECT_EQ(TempFilesIn(m_folder).size(), 1) << "the crash left its temporary file";
  Preferences fresh(m_folder, "app.domain", &m_center);
  EXPECT_EQ(fresh.copyValue("color")->asString()->str(), "red");
  // The folder lock went with the dead process, so this save does not wait for it. It deletes the
  // temporary files made for app.domain.plist, which the reads above left alone.
  ASSERT_EQ(fresh.setValue("color", MakeString("green").get()), kMXPStatus_NoError);
  EXPECT_TRUE(TempFilesIn(m_folder).isEmpty()) << "the next save removes the leftover";
}

TEST(PreferencesHelper, DISABLED_CrashesDuringSave) {
  const char* folder = std::getenv("WB_TEST_PREFS_FOLDER");
  ASSERT_NE(folder, nullptr);
  NotificationCenter center;
  Preferences prefs(folder, "app.domain", &center);
  // _exit skips destructors, as a crash would. The return type is written out because the body has
  // no return statement to deduce it from.
  PreferencesFile_SetBeforeRenameHookForTesting([](const std::string&) -> MXPStatus { ::_exit(3); });
  prefs.setValue("color", MakeString("blue").get());
  ADD_FAILURE() << "the save returned";
}

TEST_F(PreferencesTest, OwnAndOutsideChangesAreNotified) {
  ChangeLog changes(m_center, m_prefs.get());
  ASSERT_EQ(m_prefs->setValue("k", MakeNumber(1).get()), kMXPStatus_NoError);
  ASSERT_EQ(m_prefs->setValue("k", MakeNumber(1).get()), kMXPStatus_NoError);  // no change, no notification
  ASSERT_TRUE(changes.waitFor(1));

  // Another writer of the folder: seen by the folder watch without a read.
  NotificationCenter otherCenter;
  Preferences other(m_folder, "app.domain", &otherCenter);
  ASSERT_EQ(other.setValue("k", MakeNumber(2).get()), kMXPStatus_NoError);
  ASSERT_TRUE(changes.waitFor(2));
  EXPECT_EQ(m_prefs->copyValue("k")->asNumber()->int64Value(), 2);
  // Two entries and no third: the watcher also wakes for our own save, but finds the identity that
  // save recorded and posts nothing.
  EXPECT_EQ(changes.domains(), (std::vector<std::string>{"app.domain", "app.domain"}));
}

TEST_F(PreferencesTest, UnreadableFileKeepsWhatWasReadAndIsReplaced) {
  {
    std::ofstream(pathOf("broken")) << "this is no property list";
  }
  SystemLogCapture log;
  EXPECT_EQ(m_prefs->copyDomain("broken")->count(), 0u);
  EXPECT_EQ(m_prefs->copyDomainValue("broken", "k"), nullptr);
  // The second read met the identity recorded by the first, so it did not parse the file again.
  EXPECT_EQ(log.texts().size(), 1u) << "one line per version of the file";
  // The damaged file counts as an empty dictionary to which "k" is added, so the new file holds
  // that key alone.
  ASSERT_EQ(m_prefs->setDomainValue("broken", "k", MakeString("v").get()), kMXPStatus_NoError);
  Preferences fresh(m_folder, "app.domain", &m_center);
  EXPECT_EQ(fresh.copyDomainValue("broken", "k")->asString()->str(), "v");

  // A file cut short by another writer does not blank the values already read.
  const std::string whole = ReadFile(pathOf("broken"));
  {
    // Rewritten in place, so the inode stays but the size changes. The next look therefore reads
    // the file, fails to parse it and keeps "v" from the save above.
    std::ofstream(pathOf("broken"), std::ios::trunc) << whole.substr(0, whole.size() / 2);
  }
  EXPECT_EQ(m_prefs->copyDomainValue("broken", "k")->asString()->str(), "v");
}

TEST_F(PreferencesTest, ValueTheFileCannotHoldIsRefused) {
  ASSERT_EQ(m_prefs->setValue("k", MakeString("fine").get()), kMXPStatus_NoError);
  const std::string before = ReadFile(pathOf("app.domain"));
  SystemLogCapture log;
  // XML 1.0 cannot hold character 7, so the save fails while the bytes are made in memory and no
  // temporary file appears. The length of 5 covers four letters and the control character.
  EXPECT_NE(m_prefs->setValue("k", MakeString(std::string("bell\x07", 5)).get()), kMXPStatus_NoError);
  EXPECT_EQ(m_prefs->copyValue("k")->asString()->str(), "fine");
  EXPECT_EQ(ReadFile(pathOf("app.domain")), before);
  EXPECT_EQ(log.texts().size(), 1u);
}

TEST_F(PreferencesTest, TwoProcessesSeeEachOthersChanges) {
  ChangeLog changes(m_center, m_prefs.get());
  ASSERT_EQ(m_prefs->setValue("fromParent", MakeString("hello").get()), kMXPStatus_NoError);
  // Our own change is waited for first, so that the second one counted below is the helper's.
  ASSERT_TRUE(changes.waitFor(1));

  QProcessEnvironment environment;
  environment.insert("WB_TEST_PREFS_FOLDER", QString::fromStdString(m_folder));
  HelperProcess helper("PreferencesHelper.DISABLED_AnswersTheParent", environment);
  ASSERT_TRUE(helper.waitForLine("helper-wrote"));
  ASSERT_TRUE(changes.waitFor(2)) << "the folder watch saw the helper's save";
  ValuePtr fromHelper = m_prefs->copyValue("fromHelper");
  ASSERT_TRUE(fromHelper);
  EXPECT_EQ(fromHelper->asString()->str(), "hello back");

  ASSERT_EQ(m_prefs->setValue("reply", MakeString("done").get()), kMXPStatus_NoError);
  EXPECT_TRUE(helper.waitForSuccess());
  Ref<Dictionary> all = m_prefs->copyDomain("app.domain");
  // The keys are fromParent, fromHelper and reply. The save of reply first brought the domain up
  // to date under the folder lock, which is how the helper's key stays in.
  EXPECT_EQ(all->count(), 3u) << "neither process lost the other's key";
}

TEST(StandardPreferences, LiveInTheProgramsPreferencesFolder) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, since setenv may invalidate the text getenv pointed to; afterwards only
  // whether the pointer was null matters.
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
  // The folder is looked up once, inside this first call, so the variable must be set before it
  // and can be put back right after. An earlier use of Standard() in the same process would make
  // the checks below fail.
  Preferences& standard = Preferences::Standard();  // first use in this process
  if (saved) ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");

  const std::string folder = config.path().toStdString() + "/wavebox-utility";
  EXPECT_EQ(standard.folder(), folder);
  EXPECT_EQ(standard.applicationDomain(), "com.vanto.wavebox.waveboxutility");
  ASSERT_EQ(standard.setValue("dontCheckForUpdates", MakeBoolean(true).get()), kMXPStatus_NoError);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/com.vanto.wavebox.waveboxutility.plist")));
}

// Runs in the helper process: reads the parent's value, answers it, and
// waits until the parent's reply arrives through the folder watch.
TEST(PreferencesHelper, DISABLED_AnswersTheParent) {
  const char* folder = std::getenv("WB_TEST_PREFS_FOLDER");
  ASSERT_NE(folder, nullptr);
  TestLatch replied;  // outlives the observer that opens it
  NotificationCenter center;
  Preferences prefs(folder, "app.domain", &center);
  // Registered before the save that prompts the parent, so the reply cannot arrive unobserved. The
  // helper's own save is notified here as well, hence the test for the key. Reading preferences in
  // the callback works because posting happens after the mutex is released.
  center.addObserver(kPreferences_DidChangeNotification, &prefs, {}, [&](const Notification&) {
    if (prefs.copyDomain("app.domain")->contains("reply")) replied.countDown();
  });
  ValuePtr fromParent = prefs.copyValue("fromParent");
  ASSERT_TRUE(fromParent);
  ASSERT_EQ(prefs.setValue("fromHelper", MakeString(fromParent->asString()->str() + " back").get()),
            kMXPStatus_NoError);
  std::printf("helper-wrote\n");
  // Output to a pipe is buffered in blocks; unflushed, the line would stay here while each process
  // waited for the other.
  std::fflush(stdout);
  EXPECT_TRUE(replied.waitFor(1));
}

}  // namespace
}  // namespace wb
