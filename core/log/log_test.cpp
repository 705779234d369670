/*
 * Checks the logging core from outside: control strings such as "x:level=info" are applied, and
 * the tests then read the level, flags and output of the matching categories, the lines captured
 * from the system log, or the text listing. A category starts at level -1 and registers on its
 * first check, when stored actions whose pattern matches its name take effect. That is why many
 * tests depend on whether they register a category before or after applying a string. Categories,
 * actions, outputs and the stored preference are process-wide, so the fixture resets them around
 * each test. Plain TEST cases cover level texts, name patterns and notification names, which need
 * no such state.
 */
#include "core/log/log.h"

#include "core/log/log_config_sources.h"
#include "core/log/log_internal.h"
#include "host/notify/distributed_notifications.h"
#include "host/prefs/preferences.h"
#include "host/status.h"
#include "host/syslog/system_log.h"
#include "host/values/value.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

// The number after the name is the level a category takes at registration if no action matches it,
// with 65535 meaning off. The last argument is its starting flags word, which has to agree with
// the entry in kCategories.
WB_LOG_CATEGORY_DEFINE(wifi_utils, "wifi_utils", 100, 0x41);
WB_LOG_CATEGORY_DEFINE(wifi_comm_shim, "wifi_comm_shim", 1000, 0x41);
WB_LOG_CATEGORY_DEFINE(wifi_wlanshim, "wifi_wlanshim", 1000, 0x41);
WB_LOG_CATEGORY_DEFINE(mxp_client, "mxp_client", 65535, 0x21);
WB_LOG_CATEGORY_DEFINE(image_store, "image_store", 500, 0x41);
WB_LOG_CATEGORY_DEFINE(install_agent, "install_agent", 65535, 0x41);
WB_LOG_CATEGORY_DEFINE(x, "x", 65535, 0x41);
WB_LOG_CATEGORY_EXTERN(LogUtils);

using namespace wb;

namespace {

// Pairs a category with the flags it is defined with. Control strings overwrite flags in place, so
// SetUp needs the original values to write back.
struct KnownCategory {
  LogCategory* category;
  uint64_t flags;
};

const KnownCategory kCategories[] = {
    {&gLogCategory_wifi_utils, 0x41},   {&gLogCategory_wifi_comm_shim, 0x41}, {&gLogCategory_wifi_wlanshim, 0x41},
    {&gLogCategory_mxp_client, 0x21},   {&gLogCategory_image_store, 0x41},    {&gLogCategory_install_agent, 0x41},
    {&gLogCategory_x, 0x41},            {&gLogCategory_LogUtils, 0x20},
};

// A check at level 0 is enough to make a category register and pick up its stored actions. The
// answer, whether that level is enabled, is of no interest here.
void Register(LogCategory* category) { LogCategory_Check(category, 0); }
// Reads the stored level without triggering registration, so a category not used since the last
// reset still shows -1.
int32_t LevelOf(const LogCategory& category) { return category.level.load(); }

// LogUtils_Show hands over a C string that the caller must free. It is copied first, and a null
// text becomes an empty listing, so the tests fail on content and not on a null pointer.
std::string Listing() {
  char* text = nullptr;
  EXPECT_EQ(LogUtils_Show(&text), kMXPStatus_NoError);
  std::string listing = text ? text : "";
  std::free(text);
  return listing;
}

// Posts under this process's own name, so that other processes on the same
// bus ignore it, and waits until the handler has logged `lines` lines.
void PostConfig(const SystemLogCapture& capture, const Dictionary* userInfo, size_t lines) {
  // The name with the process number is one of the three that LogUtils_ConfigNotificationNames
  // reports as observed.
  const std::string name = std::to_string(getpid()) + ".LogUtils.configChanged";
  ASSERT_EQ(DistributedNotificationCenter::Default().post(name, userInfo), kMXPStatus_NoError);
  // The count covers everything captured since the test began or last cleared the capture, so a
  // second post in one test must ask for the running total, such as 4 after 2. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_TRUE(capture.waitForLines(lines, std::chrono::seconds(10)));
}

// Tests that need more than the control string add the "LogUtils.persistent" or "LogUtils.show"
// key to the returned dictionary before posting it.
Ref<Dictionary> ConfigInfo(const std::string& config) {
  Ref<Dictionary> userInfo = Dictionary::create();
  userInfo->set("LogUtils.config", MakeString(config));
  return userInfo;
}

// Used as a log argument: the counter shows whether the macro evaluated its arguments at all.
int Counted(int* calls) {
  ++*calls;
  return 0;
}

class LogTest : public ::testing::Test {
 protected:
  // The first set-up makes the notification center, which may log a line
  // of its own: not into a test's capture.
  // The preferences go to a folder of the tests, also when run by hand.
  static void SetUpTestSuite() {
    // This must come before the first set-up, because set-up reads the control string stored in
    // the preferences. A folder given by the environment is kept; otherwise the process number
    // keeps parallel runs apart.
    if (!std::getenv("XDG_CONFIG_HOME")) {
      const std::string folder = testing::TempDir() + "log_test_config_" + std::to_string(getpid());
      setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    LogUtils_EnsureInitialized();
  }

  void SetUp() override {
    // The reset puts categories back to unregistered, so the next check runs set-up again. The
    // stored control string is removed as well, since that set-up would apply it to the new test.
    LogUtils_ResetForTesting();
    Preferences::Standard().setValue("LogUtils.config", nullptr);
    for (const KnownCategory& known : kCategories) known.category->flags.store(known.flags);
  }
  void TearDown() override {
    // The hook goes first because it may refer to locals of the test body, which are gone by now.
    // A set-up running later must not call it.
    LogUtils_SetSetUpHookForTesting(nullptr);
    LogUtils_ResetForTesting();
    Preferences::Standard().setValue("LogUtils.config", nullptr);
  }

  // gtest builds a new fixture object for each test, so line counts start from zero with every
  // test and the capture outlives TearDown.
  SystemLogCapture m_capture;
};

}  // namespace

// A text is a number, or a level name that may be cut short, with an optional signed offset:
// "info+1" is 1000 + 1 = 1001 and "ver" is 500. Names are case-sensitive, and a short text that
// fits several names has a fixed winner: "a" and "al" mean all, "ale" means alert. -1 stands for
// an invalid text, so "all-1", which would come to exactly that, counts as invalid too. Results
// above off are not clamped, as "off+10" shows, but a number too large for 32 bits is refused.
TEST(LogLevels, LevelTexts) {
  struct {
    const char* text;
    int32_t level;
  } cases[] = {
      {"info+1", 1001}, {"warning-1000", 4000}, {"i", 1000},     {"1234", 1234}, {"infox", -1},  {"12a", -1},
      {"", 0},          {"ver", 500},           {"c", 100},      {"e", 8000},    {"m", 0},       {"a", 0},
      {"al", 0},        {"ale", 10000},         {"off", 65535},  {"max", 65534}, {"info+", 1000}, {"info-x", -1},
      {"Info", -1},     {"zz", -1},             {"all-1", -1},   {"off+10", 65545}, {"99999999999", -1},
      {"trace+20", 820},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LogUtils_ParseLevel(c.text), c.level);
    EXPECT_EQ(LogUtils_IsValidLevelString(c.text), c.level != -1);
  }
  EXPECT_EQ(LogUtils_ParseLevel(nullptr), -1);
}

// A level without a name of its own is written as an offset from a neighbouring name. 999 is one
// below info and becomes "info-1"; 4000 lies halfway between notice (3000) and warning (5000) and
// takes the lower one, "notice+1000".
TEST(LogLevels, LevelNamesOfTheListing) {
  struct {
    int32_t level;
    const char* text;
  } cases[] = {{1001, "info+1"}, {50, "all+50"},      {65535, "off"},     {0, "all"},
               {999, "info-1"},  {4000, "notice+1000"}, {65534, "max"},   {12000, "tragic"}};
  for (const auto& c : cases) EXPECT_EQ(LogUtils_LevelToString(c.level), c.text);
}

// A pattern without anchors may match anywhere in the name, and an empty one matches everything.
// "all" is no wildcard: it matches install_agent only because the letters occur in "install". A
// star also accepts zero repeats, so "^x*y" matches "y".
TEST(LogPatterns, NamePatterns) {
  struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"wifi", "wifi_utils", true},       {"wifi", "wifi_comm_shim", true},  {"wifi", "wifi_wlanshim", true},
      {"^wifi_utils$", "wifi_utils", true}, {"^wifi_utils$", "wifi_utils2", false}, {"^wifi", "my_wifi", false},
      {"utils$", "wifi_utils", true},     {"utils$", "utils_x", false},      {"", "anything", true},
      {".", "x", true},                   {".", "", false},                  {"all", "install_agent", true},
      {"all", "wifi_utils", false},       {"WIFI", "wifi_utils", false},     {"^w.*s$", "wifi_utils", true},
      {"^wi*f", "wiiif", true},           {"^x*y", "y", true},               {"_.*_", "wifi_comm_shim", true},
      {"$", "x", true},                   {"^$", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(LogCategory_NameMatches(c.pattern, c.name), c.matches);
  }
}

TEST_F(LogTest, CategoryConfiguredBeforeFirstUseTakesTheConfiguredLevel) {
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), -1);
  ASSERT_EQ(LogUtils_ApplyConfigString("wifi_utils:level=error"), kMXPStatus_NoError);
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), -1);  // pending until it registers
  // This check is the first use, so it registers the category and applies the waiting action.
  // Warning (5000) is below the new level, error (8000), and is therefore disabled.
  EXPECT_FALSE(WB_LOG_ENABLED(wifi_utils, kLogLevelWarning));
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), kLogLevelError);
  Register(&gLogCategory_image_store);
  EXPECT_EQ(LevelOf(gLogCategory_image_store), 500);  // its initial level
}

TEST_F(LogTest, PatternsReachTheirCategories) {
  for (LogCategory* category : {&gLogCategory_wifi_utils, &gLogCategory_wifi_comm_shim, &gLogCategory_wifi_wlanshim,
                                &gLogCategory_install_agent, &gLogCategory_x}) {
    Register(category);
  }
  // "all" is matched against names like any other pattern, so it reaches install_agent and leaves
  // x off.
  ASSERT_EQ(LogUtils_ApplyConfigString("all:level=info"), kMXPStatus_NoError);
  EXPECT_EQ(LevelOf(gLogCategory_install_agent), kLogLevelInfo);
  EXPECT_EQ(LevelOf(gLogCategory_x), 65535);
  ASSERT_EQ(LogUtils_ApplyConfigString("^wifi_utils$:level=alert,wifi:level=trace"), kMXPStatus_NoError);
  // The later action wins where both match.
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), kLogLevelTrace);
  EXPECT_EQ(LevelOf(gLogCategory_wifi_wlanshim), kLogLevelTrace);
  // An empty pattern before the colon selects every category, which now includes x.
  ASSERT_EQ(LogUtils_ApplyConfigString(":level=notice"), kMXPStatus_NoError);
  EXPECT_EQ(LevelOf(gLogCategory_x), kLogLevelNotice);
  // An unknown level name is skipped without failing the call, so x keeps the 5000 + 1 from the
  // item before it.
  ASSERT_EQ(LogUtils_ApplyConfigString(".:level=warning+1,x:level=bogus"), kMXPStatus_NoError);
  EXPECT_EQ(LevelOf(gLogCategory_x), 5001);  // the invalid level is ignored
}

TEST_F(LogTest, ItemForTheSamePatternAndKeyReplacesItsValueInPlace) {
  ASSERT_EQ(LogUtils_ApplyConfigString("wifi_utils:level=verbose,x:flags=time"), kMXPStatus_NoError);
  // The search for an existing item ignores case, but the stored pattern and key keep their first
  // spelling. Only the value changes, and the item stays ahead of the x item in the listing.
  ASSERT_EQ(LogUtils_ApplyConfigString("WIFI_UTILS:LEVEL=trace"), kMXPStatus_NoError);
  const std::string listing = Listing();
  EXPECT_NE(listing.find("  *** Action wifi_utils:level=trace\n  *** Action x:flags=time\n"), std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("verbose"), std::string::npos);
  Register(&gLogCategory_wifi_utils);
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), kLogLevelTrace);
  // Keys are compared exactly when applied: a new "LEVEL" item does nothing.
  ASSERT_EQ(LogUtils_ApplyConfigString("x:LEVEL=error"), kMXPStatus_NoError);
  Register(&gLogCategory_x);
  EXPECT_EQ(LevelOf(gLogCategory_x), 65535);
}

TEST_F(LogTest, MalformedItemKeepsEarlierItemsPendingUntilTheNextSuccess) {
  Register(&gLogCategory_wifi_utils);
  // The second item has no colon between pattern and key, so the call fails. The first item has
  // been stored by then but not applied, which leaves the level at its initial 100.
  EXPECT_EQ(LogUtils_ApplyConfigString("wifi_utils:level=info,flags=time"), kMXPStatus_Malformed);
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), 100);
  EXPECT_EQ(LogUtils_ApplyConfigString("x:level"), kMXPStatus_Malformed);
  // An empty string adds nothing, yet it counts as a success and so applies what the failed calls
  // left waiting.
  EXPECT_EQ(LogUtils_ApplyConfigString(""), kMXPStatus_NoError);
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), kLogLevelInfo);
}

TEST_F(LogTest, MissingTextDiscardsPendingActions) {
  ASSERT_EQ(LogUtils_ApplyConfigString("x:level=error"), kMXPStatus_NoError);
  // A null text drops the stored actions, unlike an empty one, which keeps them. x therefore
  // registers with its own initial level.
  ASSERT_EQ(LogUtils_ApplyConfigString(nullptr), kMXPStatus_NoError);
  Register(&gLogCategory_x);
  EXPECT_EQ(LevelOf(gLogCategory_x), 65535);
}

TEST_F(LogTest, FlagsAndPrefixLabel) {
  Register(&gLogCategory_mxp_client);
  Register(&gLogCategory_x);
  // Checked before any x item is applied: the unanchored pattern x also matches mxp_client and
  // would change its flags too. The label is read with its length, as it may be only the front
  // part of the name.
  EXPECT_EQ(std::string(gLogCategory_mxp_client.label, gLogCategory_mxp_client.labelLength), "mxp");
  // The list replaces the whole flags word: time is 0x01 and pid 0x02, giving 0x03. Names ignore
  // case, and unknown ones are skipped without an error.
  ASSERT_EQ(LogUtils_ApplyConfigString("x:flags=time;PID;bogus"), kMXPStatus_NoError);
  EXPECT_EQ(gLogCategory_x.flags.load(), 0x03u);
  // "none" clears what came before it in the list, so time is lost and only level and category
  // remain, together 0x18.
  ASSERT_EQ(LogUtils_ApplyConfigString("x:flags=time;none;level;Category"), kMXPStatus_NoError);
  EXPECT_EQ(gLogCategory_x.flags.load(), 0x18u);
  ASSERT_EQ(LogUtils_ApplyConfigString("mxp_client:flags=function"), kMXPStatus_NoError);
  EXPECT_EQ(std::string(gLogCategory_mxp_client.label, gLogCategory_mxp_client.labelLength), "mxp_client");
}

TEST_F(LogTest, OutputsForARegisteredCategory) {
  Register(&gLogCategory_x);
  // With x already registered the output is made at once, so a bad path fails the call here. The
  // same string succeeds when no category matches yet.
  EXPECT_EQ(LogUtils_ApplyConfigString("x:output=file;path="), kMXPStatus_BadPath);
  EXPECT_EQ(LogUtils_ApplyConfigString("x:output=syslog;facility=1"), kMXPStatus_Unsupported);
  EXPECT_EQ(LogUtils_ApplyConfigString("x:output=console"), kMXPStatus_NoError);
  ASSERT_NE(gLogCategory_x.output, nullptr);
  EXPECT_EQ(gLogCategory_x.output->stream, stderr);
  EXPECT_EQ(gLogCategory_x.output->text, "console");

  // Each value is tried as an output for x. The status tells the failures apart: no kind at all,
  // an unknown kind, an option that kind does not take, an option without a value, or a value that
  // does not parse.
  struct {
    const char* value;
    int32_t status;
  } cases[] = {
      {"", kMXPStatus_WrongKind},                     {";stderr", kMXPStatus_WrongKind},
      {"pipe", kMXPStatus_BadArgument},               {"CONSOLE;stdout", kMXPStatus_NoError},
      {"file;roll=1M", kMXPStatus_BadArgument},       {"file;path=/tmp/a;roll=1X", kMXPStatus_BadArgument},
      {"file;path=/tmp/a;backup=b#x", kMXPStatus_BadArgument}, {"file;path", kMXPStatus_Malformed},
      {"file;color=red", kMXPStatus_Unsupported},     {"syslog;level=error", kMXPStatus_NoError},
      {"syslog;level", kMXPStatus_Malformed},         {"callback;func=0x1234;arg=0x0", kMXPStatus_NoError},
      {"callback;func=main", kMXPStatus_Malformed},   {"callback;mode=1", kMXPStatus_Unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LogUtils_ApplyConfigString((std::string("x:output=") + c.value).c_str()), c.status);
  }
  // The pointer text is 64 characters long with its "0x", which is refused by size before its
  // digits matter.
  const std::string longPointer = "callback;func=0x" + std::string(62, '1');
  EXPECT_EQ(LogUtils_ApplyConfigString(("x:output=" + longPointer).c_str()), kMXPStatus_WrongSize);
  std::string longFolder = "file;path=/" + std::string(1030, 'd') + "/log";
  EXPECT_EQ(LogUtils_ApplyConfigString(("x:output=" + longFolder).c_str()), kMXPStatus_BadPath);
}

TEST_F(LogTest, OutputsForAPatternMatchingNothingAreMadeOnlyWhenACategoryRegisters) {
  // No category matches yet, so the value is only stored and its empty path goes unnoticed. The
  // next string has the same pattern and key and replaces it, so x never meets the bad path when
  // it registers.
  EXPECT_EQ(LogUtils_ApplyConfigString("x:output=file;path="), kMXPStatus_NoError);
  EXPECT_TRUE(LogUtils_State().outputs.empty());
  EXPECT_EQ(LogUtils_ApplyConfigString("x:output=syslog;level=info"), kMXPStatus_NoError);
  Register(&gLogCategory_x);
  ASSERT_NE(gLogCategory_x.output, nullptr);
  EXPECT_EQ(gLogCategory_x.output->text, "syslog;level=info");
  EXPECT_EQ(gLogCategory_x.output->syslogLevel, kLogLevelInfo);
}

TEST_F(LogTest, FailingOutputLeavesEarlierItemsApplied) {
  Register(&gLogCategory_x);
  Register(&gLogCategory_wifi_utils);
  // Items take effect in order. The unknown output kind makes the call fail, but the level and
  // flags set before it stay, and x keeps the output it had.
  EXPECT_EQ(LogUtils_ApplyConfigString("x:level=error,x:flags=time,x:output=bogus,wifi_utils:output=stdout"),
            kMXPStatus_BadArgument);
  EXPECT_EQ(LevelOf(gLogCategory_x), kLogLevelError);
  EXPECT_EQ(gLogCategory_x.flags.load(), 0x01u);
  EXPECT_EQ(gLogCategory_x.output->text, "console");  // unchanged
}

TEST_F(LogTest, OutputsAreSharedAndFreedWhenUnused) {
  Register(&gLogCategory_x);
  Register(&gLogCategory_wifi_utils);
  ASSERT_EQ(LogUtils_ApplyConfigString("x:output=syslog,wifi_utils:output=syslog"), kMXPStatus_NoError);
  // Equal output texts share one object, whose use count is the number of categories pointing at
  // it.
  EXPECT_EQ(gLogCategory_x.output, gLogCategory_wifi_utils.output);
  EXPECT_EQ(gLogCategory_x.output->useCount, 2);
  ASSERT_EQ(LogUtils_ApplyConfigString("x:output=console,wifi_utils:output=console"), kMXPStatus_NoError);
  // Once both categories have moved to console, nobody uses the syslog output and it is removed
  // from the list.
  ASSERT_EQ(LogUtils_State().outputs.size(), 1u);
  EXPECT_EQ(LogUtils_State().outputs[0]->text, "console");
}

TEST_F(LogTest, ProgramFileOutputCreatesItsFolders) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("log_own_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  Register(&gLogCategory_x);
  // "roll=10K#3" is a size and a count: 10 * 1024 = 10240 bytes and 3 files. "backup=#2" gives a
  // count alone.
  const std::string item = "x:output=file;path=" + (folder / "deeper" / "x.log").string() + ";roll=10K#3;backup=#2";
  ASSERT_EQ(LogUtils_ApplyConfigString(item.c_str()), kMXPStatus_NoError);
  EXPECT_TRUE(std::filesystem::exists(folder / "deeper" / "x.log"));
  EXPECT_EQ(gLogCategory_x.output->rollSize, 10240);
  EXPECT_EQ(gLogCategory_x.output->rollCount, 3);
  EXPECT_EQ(gLogCategory_x.output->backupCount, 2);
  // Moving x back to console releases the file output before its folder is deleted.
  ASSERT_EQ(LogUtils_ApplyConfigString("x:output=console"), kMXPStatus_NoError);
  std::filesystem::remove_all(folder);
}

TEST_F(LogTest, ControlStringsFromOutsideNeverTouchFilesOrTakePointers) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("log_outside_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  Register(&gLogCategory_x);
  Register(&gLogCategory_wifi_utils);
  // Both output kinds work when the program itself applies them. Coming from a notification, the
  // file is not opened and the function address is kept only as text, while the item still shows
  // up in the listing.
  const std::string config = "x:output=file;path=" + (folder / "sub" / "x.log").string() +
                             ",wifi_utils:output=callback;func=0x401000;arg=0x0";
  // The two lines to wait for are the notice of the change and the listing that follows it.
  PostConfig(m_capture, ConfigInfo(config).get(), 2);
  EXPECT_FALSE(std::filesystem::exists(folder));
  ASSERT_NE(gLogCategory_x.output, nullptr);
  EXPECT_EQ(gLogCategory_x.output->stream, nullptr);
  EXPECT_EQ(gLogCategory_x.output->text, "file;path=" + (folder / "sub" / "x.log").string());
  EXPECT_EQ(gLogCategory_wifi_utils.output->callbackFunction, "0x401000");
  // A category registering later still gets no file from the outside item.
  PostConfig(m_capture, ConfigInfo("image_store:output=file;path=" + (folder / "late.log").string()).get(), 4);
  Register(&gLogCategory_image_store);
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_NE(Listing().find("output 'file;path=" + (folder / "sub" / "x.log").string() + "'"), std::string::npos);
}

TEST_F(LogTest, ListingMatchesItsLayout) {
  Register(&gLogCategory_x);
  Register(&gLogCategory_wifi_utils);
  Register(&gLogCategory_mxp_client);
  // The anchors matter: a plain "x" would also match mxp_client and change its row. The nomatch
  // action reaches no category but is still listed, because it may match one that registers later.
  ASSERT_EQ(LogUtils_ApplyConfigString("nomatch:level=info,^x$:level=info+1,^x$:flags=time"), kMXPStatus_NoError);
  const std::string expected = "=== LogUtils (pid " + std::to_string(getpid()) + ") ===\n" +
                               "  *** Category mxp_client  level off     flags 0x21  output 'console'\n"
                               "  *** Category wifi_utils  level chatty  flags 0x41  output 'console'\n"
                               "  *** Category x           level info+1  flags 0x01  output 'console'\n"
                               "\n"
                               "  *** Action nomatch:level=info\n"
                               "  *** Action ^x$:level=info+1\n"
                               "  *** Action ^x$:flags=time\n";
  EXPECT_EQ(Listing(), expected);
}

TEST_F(LogTest, ListingWithoutOutParameterIsLoggedAtInfo) {
  Register(&gLogCategory_x);
  // Without an out parameter the whole listing goes to the system log as a single entry, line
  // breaks included.
  ASSERT_EQ(LogUtils_Show(nullptr), kMXPStatus_NoError);
  auto lines = m_capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].type, SystemLogType::Info);
  EXPECT_EQ(lines[0].text.rfind("=== LogUtils (pid ", 0), 0u);
  EXPECT_NE(lines[0].text.find("*** Category x "), std::string::npos);
}

TEST_F(LogTest, LevelsMapToSystemLogTypes) {
  ASSERT_EQ(LogUtils_ApplyConfigString("^x$:level=all"), kMXPStatus_NoError);
  // Only named levels have a type of their own. Values between names, such as 1001 or 6000, go out
  // as Debug even when their neighbours are Info or Error.
  struct {
    int32_t level;
    SystemLogType type;
  } cases[] = {
      {0, SystemLogType::Info},        {100, SystemLogType::Info},     {500, SystemLogType::Info},
      {800, SystemLogType::Info},      {1000, SystemLogType::Info},    {3000, SystemLogType::Info},
      {5000, SystemLogType::Default},  {8000, SystemLogType::Error},   {9000, SystemLogType::Fault},
      {10000, SystemLogType::Fault},   {11000, SystemLogType::Fault},  {12000, SystemLogType::Fault},
      {6000, SystemLogType::Debug},    {7000, SystemLogType::Debug},   {1001, SystemLogType::Debug},
      {65534, SystemLogType::Debug},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    m_capture.clear();
    WB_LOG(x, c.level, "level %d\n", c.level);
    auto lines = m_capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, c.type);
    // The trailing newline of the format is dropped. The prefix is the function name, which is
    // TestBody inside any gtest test, and appears because x keeps its 0x41 flags.
    EXPECT_EQ(lines[0].text, "TestBody: level " + std::to_string(c.level));
  }
}

TEST_F(LogTest, DisabledTypeIsNotWrittenButStillCounted) {
  ASSERT_EQ(LogUtils_ApplyConfigString("^x$:level=all,^x$:flags=none"), kMXPStatus_NoError);
  // The mask has one bit for each log type; here only Error is let through.
  m_capture.setEnabledMask(1u << static_cast<unsigned>(SystemLogType::Error));
  Register(&gLogCategory_x);
  // The result is the length of the formatted text, "assert 1", even though its type is masked
  // out. With flags set to none there is no prefix to add to the 8.
  EXPECT_EQ(LogPrintF(&gLogCategory_x, __func__, kLogLevelAssert, "assert %d", 1), 8);
  EXPECT_TRUE(m_capture.lines().empty());
  LogPrintF(&gLogCategory_x, __func__, kLogLevelError, "### broke");
  EXPECT_EQ(m_capture.texts(), std::vector<std::string>{"### broke"});
}

TEST_F(LogTest, LinesBelowTheLevelCostNoFormatting) {
  Register(&gLogCategory_mxp_client);  // off
  int calls = 0;
  // The level is tested before the arguments are evaluated. The category is off at 65535, far
  // above tragic (12000), so Counted never runs.
  WB_LOG(mxp_client, kLogLevelTragic, "%d", Counted(&calls));
  EXPECT_EQ(calls, 0);
  WB_LOG(wifi_utils, kLogLevelChatty, "%d", Counted(&calls));  // registers, then emits
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m_capture.lines().size(), 1u);
  // The level is read at every log statement, so that read must not fall back to a hidden lock.
  static_assert(std::atomic<int32_t>::is_always_lock_free);
}

TEST_F(LogTest, EmittingTakesNoLock) {
  // Registered beforehand, so the other thread finds the level already set and has only to emit
  // the line.
  Register(&gLogCategory_wifi_utils);
  LogLockGuard held;  // as while another thread applies a control string
  auto logged = std::async(std::launch::async, [] {
    WB_LOG(wifi_utils, kLogLevelInfo, "while the mutex is held\n");
    return true;
  });
  ASSERT_EQ(logged.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The log call sits in a lambda, whose function name is "operator()".
  EXPECT_EQ(m_capture.texts(), std::vector<std::string>{"operator(): while the mutex is held"});
}

TEST_F(LogTest, ThreadsRegisterAndLogWhileControlStringsChange) {
  m_capture.setEnabledMask(0);  // formatted, not kept
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 4; ++t) {
    loggers.emplace_back([&stop, t] {
      for (int i = 0; !stop.load() || i < 200; ++i) {
        WB_LOG(wifi_utils, kLogLevelInfo, "thread %d line %d\n", t, i);
        WB_LOG(wifi_comm_shim, kLogLevelError, "### thread %d line %d\n", t, i);
        WB_LOG(image_store, kLogLevelTrace, "%s %d\n", "trace", i);
        if (i > 100000) break;
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    // The two strings share patterns and keys, so each round replaces the same two actions instead
    // of adding more. Round 199 is odd and comes last, leaving info and time plus function, 0x01 +
    // 0x40 = 0x41.
    LogUtils_ApplyConfigString(round % 2 ? "wifi:level=info,wifi:flags=time;function" : "wifi:level=off,wifi:flags=none");
    char* listing = nullptr;
    if (LogUtils_Show(&listing) == kMXPStatus_NoError) std::free(listing);
  }
  stop.store(true);
  // All loggers must have ended before the results are read and before the fixture resets the
  // categories they use.
  for (auto& thread : loggers) thread.join();
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), kLogLevelInfo);  // the last round's
  EXPECT_EQ(gLogCategory_wifi_utils.flags.load(), 0x41u);
  // The pattern wifi does not match image_store, so it keeps its initial level throughout.
  EXPECT_EQ(LevelOf(gLogCategory_image_store), 500);
}

TEST_F(LogTest, ShortFormatsEmitNothingAndLongLinesAreCut) {
  Register(&gLogCategory_wifi_utils);
  // A format shorter than two characters is ignored: nothing is written and the result is 0,
  // although info is enabled.
  EXPECT_EQ(LogPrintF(&gLogCategory_wifi_utils, "f", kLogLevelInfo, "x"), 0);
  EXPECT_EQ(LogPrintF(&gLogCategory_wifi_utils, "f", kLogLevelInfo, ""), 0);
  EXPECT_TRUE(m_capture.lines().empty());

  std::string longText;
  for (int i = 0; i < 3000; ++i) longText += "\xC3\xA9";  // 6,000 bytes
  // The result counts the full text, 3 bytes of "f: " plus 6,000, even though the written line is
  // cut shorter.
  EXPECT_EQ(LogPrintF(&gLogCategory_wifi_utils, "f", kLogLevelInfo, "%s", longText.c_str()), 6003);
  ASSERT_EQ(m_capture.lines().size(), 1u);
  const std::string line = m_capture.lines()[0].text;
  EXPECT_EQ(line.size(), 4095u);  // "f: " and 2,046 whole characters
  EXPECT_EQ(line.substr(0, 5), "f: \xC3\xA9");
}

TEST_F(LogTest, PrefixedFormatOverItsBufferIsCut) {
  Register(&gLogCategory_wifi_utils);
  std::string longFormat(1500, 'a');
  longFormat += "%d";
  LogPrintF(&gLogCategory_wifi_utils, "function", kLogLevelInfo, longFormat.c_str(), 7);
  ASSERT_EQ(m_capture.lines().size(), 1u);
  // The prefix is joined to the format before the arguments are put in, and that joined format is
  // cut at 999 bytes. "function: " takes 10 of them and leaves 989 letters, so the "%d" is lost
  // and the 7 never printed.
  EXPECT_EQ(m_capture.lines()[0].text, "function: " + std::string(999 - 10, 'a'));
}

TEST_F(LogTest, StartupLoggingDefaultSetsListedModules) {
  const char* modules[] = {"wifi_utils", "image_store", "mxp_client"};
  Ref<Dictionary> logging = Dictionary::create();
  logging->set("wifi_utils", MakeString("info"));
  logging->set("mxp_client", MakeNumber(3));  // not a level name: off
  // Every listed module gets a level, including one missing from the dictionary: image_store has
  // no entry and is switched off. The categories register only afterwards, so the levels wait as
  // actions until then.
  ASSERT_EQ(LogUtils_ApplyModuleLevels(logging.get(), modules, 3), kMXPStatus_NoError);
  for (LogCategory* category : {&gLogCategory_wifi_utils, &gLogCategory_image_store, &gLogCategory_mxp_client}) {
    Register(category);
  }
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), kLogLevelInfo);
  EXPECT_EQ(LevelOf(gLogCategory_image_store), kLogLevelOff);
  EXPECT_EQ(LevelOf(gLogCategory_mxp_client), kLogLevelOff);
  // A level text that smuggles in an item gives it no file.
  logging->set("wifi_utils", MakeString("info,x:output=file;path=/nonexistent-folder/x.log"));
  // The count of 1 limits the call to wifi_utils, so what happens to x can come only from the
  // second item inside that module's text.
  EXPECT_EQ(LogUtils_ApplyModuleLevels(logging.get(), modules, 1), kMXPStatus_NoError);
  Register(&gLogCategory_x);
  EXPECT_EQ(gLogCategory_x.output->stream, nullptr);
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder"));
}

TEST_F(LogTest, NotificationAppliesListsAndPersists) {
  Register(&gLogCategory_x);
  Ref<Dictionary> userInfo = ConfigInfo("x:level=warning");
  userInfo->set("LogUtils.persistent", MakeBoolean(true));
  // The handler logs the control string, then the listing. Because the persistent key is true it
  // also stores the string in the preferences, where the next set-up would find it.
  PostConfig(m_capture, userInfo.get(), 2);
  EXPECT_EQ(LevelOf(gLogCategory_x), kLogLevelWarning);
  auto texts = m_capture.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "*** LogUtils ConfigChanged: 'x:level=warning'");
  EXPECT_EQ(texts[1].rfind("=== LogUtils (pid", 0), 0u);
  ValuePtr stored = Preferences::Standard().copyValue("LogUtils.config");
  ASSERT_TRUE(stored && stored->isString());
  EXPECT_EQ(stored->asString()->str(), "x:level=warning");
}

// The names address every process, then those running this program, then this one process. The
// comparison covers their order as well.
TEST(LogNotifications, ObservedUnderThePlainProgramAndProcessNames) {
  const std::vector<std::string> expected = {"LogUtils.configChanged",
                                             std::string(program_invocation_short_name) + ".LogUtils.configChanged",
                                             std::to_string(getpid()) + ".LogUtils.configChanged"};
  EXPECT_EQ(LogUtils_ConfigNotificationNames(), expected);
}

TEST_F(LogTest, NotificationWithBadConfigTypeLogsAnErrorAndMayShow) {
  Register(&gLogCategory_x);
  Ref<Dictionary> userInfo = Dictionary::create();
  userInfo->set("LogUtils.config", MakeNumber(1));
  userInfo->set("LogUtils.show", MakeBoolean(true));
  // A control value of the wrong type is reported as an error and not applied, but the show
  // request in the same notification is still honoured, hence two lines.
  PostConfig(m_capture, userInfo.get(), 2);
  auto lines = m_capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].type, SystemLogType::Error);
  EXPECT_EQ(lines[0].text, "### LogUtils ConfigChanged ERROR: bad config type...should be CFString");
  EXPECT_EQ(lines[1].text.rfind("=== LogUtils", 0), 0u);
  EXPECT_EQ(Preferences::Standard().copyValue("LogUtils.config"), nullptr);
}

TEST_F(LogTest, PreferenceIsAppliedAtSetUp) {
  // Must be stored before the first registration after the reset, since that is what runs set-up
  // and reads the preference.
  ASSERT_EQ(Preferences::Standard().setValue("LogUtils.config", MakeString("x:level=critical").get()),
            kMXPStatus_NoError);
  Register(&gLogCategory_x);
  EXPECT_EQ(LevelOf(gLogCategory_x), kLogLevelCritical);
}

TEST_F(LogTest, LoggingDuringSetUpDoesNotDeadlock) {
  // Starts as true so that the false expected below also proves that the hook ran.
  bool enabled = true;
  LogUtils_SetSetUpHookForTesting([&] {
    // Inside set-up, on the thread holding the logging mutex.
    enabled = WB_LOG_ENABLED(wifi_utils, kLogLevelError);
    WB_LOG(wifi_utils, kLogLevelError, "### from inside set-up\n");
  });
  // Registering x starts set-up, which runs the hook on that thread. The wait also makes sure the
  // hook has finished before enabled is read here.
  auto done = std::async(std::launch::async, [] { return LogCategory_Check(&gLogCategory_x, 0); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(enabled);
  // A category used inside set-up is treated as disabled and left unregistered, so its next normal
  // use can register it properly.
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), -1);
  Register(&gLogCategory_wifi_utils);  // registers normally afterwards
  EXPECT_EQ(LevelOf(gLogCategory_wifi_utils), 100);
}

TEST_F(LogTest, InitialControlStringAppliesAtRegistration) {
  // Static because it stays registered until TearDown, after the locals of the test body are gone.
  // The -1 marks it as unregistered, and the 10 is the length of the label "configured".
  static LogCategory configured = {{-1}, 65535, "configured:level=trace", {0x41}, "configured", "configured", 10,
                                   nullptr, nullptr};
  Register(&configured);
  EXPECT_EQ(LevelOf(configured), kLogLevelTrace);
  // The category's own control string is stored as an ordinary action, so it is listed with the
  // others.
  EXPECT_NE(Listing().find("  *** Action configured:level=trace\n"), std::string::npos);
}
