/*
 * These tests check the writing and listing of change logs against real files in the folder that
 * ConfigChangeLogs itself reports. Files get there in two ways: through writeConfigChangeLog with
 * a FakeDevice whose fields a test alters, or through put, which picks the name, content and date
 * and so tests the listing without the writer. The results are read back from the disk, from the
 * listing or from both. The folder and the registered reducer outlive a single test, so SetUp
 * deletes the one and registers the other before each test.
 */
#include "core/platform/config_change_logs.h"

#include "core/text/hex_text.h"
#include "host/values/xml_plist.h"
#include "testing/fixtures/ended_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>

using wb::Dictionary;
using wb::Ref;

namespace {

// Left as constructed it makes a write succeed under the name "Office (001a2b3c4d5e).xml"; a test
// changes just the field whose effect it checks.
class FakeDevice : public ConfigChangeLogDevice {
 public:
  MXPStatus copyPropertyByCode(uint32_t code, wb::ValuePtr* outValue) const override {
    // A status set for a code wins over its value and leaves outValue untouched.
    auto status = readStatus.find(code);
    if (status != readStatus.end()) return status->second;
    // A code without a value gives null together with kMXPStatus_NoError, which the writer has to
    // tell apart from a failed read.
    auto value = values.find(code);
    *outValue = value == values.end() ? nullptr : value->second;
    return kMXPStatus_NoError;
  }
  MXPStatus appendConfigChangeLog(Dictionary* log) const override {
    // A failing device leaves the log as it was handed in.
    if (appendStatus) return appendStatus;
    log->set("Version", wb::MakeNumber(2));
    log->set("Current", current);
    return kMXPStatus_NoError;
  }

  // The length is fixed at 4, so the text must have at least four characters.
  static uint32_t code(const char* text) { return FourCharCode_FromText(text, 4); }
  std::map<uint32_t, wb::ValuePtr> values = {{code("syNm"), wb::MakeString("Office")},
                                             {code("raMA"), wb::MakeString("00:1a:2b:3c:4d:5e")}};
  std::map<uint32_t, MXPStatus> readStatus;
  MXPStatus appendStatus = 0;
  // Tests change this between two writes to tell the newer log from the older one.
  Ref<Dictionary> current = Dictionary::create();
};

// Stands in for the device layer's reducer: the log's "Current" dictionary.
Ref<Dictionary> _CurrentValues(const Dictionary& log) {
  // A log without a "Current" dictionary gives an empty dictionary, not nullptr, because nullptr
  // would mean that the result could not be made.
  Ref<Dictionary> values = Dictionary::create();
  if (const wb::Value* current = log.get("Current"); current && current->isDictionary()) {
    for (const auto& entry : current->asDictionary()->entries()) values->set(entry.key, entry.value);
  }
  return values;
}

class ConfigChangeLogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = ConfigChangeLogs::folderPath();
    // With an empty path, put would build "/<name>" and write at the root of the file system, so
    // the test stops here.
    ASSERT_FALSE(m_folder.empty());
    // The folder itself goes, not just its files, so that a test can see whether a refused write
    // created it.
    std::filesystem::remove_all(m_folder);
    ConfigChangeLogs_SetCurrentValuesReducer(_CurrentValues);
  }
  // The reducer is shared by the whole process; clearing it keeps it from reaching tests outside
  // this fixture.
  void TearDown() override { ConfigChangeLogs_SetCurrentValuesReducer(nullptr); }

  // A file of the folder with the given content and modification time (Unix seconds).
  std::string put(const std::string& name, const std::string& content, time_t modified = 1000000) {
    // Tests place files before any write has made the folder.
    std::filesystem::create_directories(m_folder);
    const std::string path = m_folder + "/" + name;
    std::ofstream(path) << content;
    // The dates are set after the stream has closed at the end of its statement; set earlier, they
    // would be replaced by the time of the write.
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
  // The pairs are raw XML and land inside "Current", the dictionary the reducer takes its values
  // from. An empty text gives a valid log without values.
  static std::string plist(const char* pairs) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                       "<key>Current</key><dict>") + pairs + "</dict></dict></plist>";
  }
  static std::string text(const wb::Value* value) {
    // The marker keeps a missing value, or one that is not text, apart from an empty text.
    return value && value->isString() ? value->asString()->str() : "<none>";
  }

  std::string m_folder;
};

TEST_F(ConfigChangeLogsTest, WriteKeepsOneFileWithTheLatestLog) {
  FakeDevice device;
  device.current->set("syNm", wb::MakeString("Office"));
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);
  device.current->set("syNm", wb::MakeString("Office 2"));
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_folder)) names.push_back(entry.path().filename());
  // The whole folder is compared, so a second log or a temporary file left by either write would
  // fail the test as well.
  ASSERT_EQ(names, std::vector<std::string>{"Office (001a2b3c4d5e).xml"});
  std::ifstream in(m_folder + "/" + names[0]);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  wb::ValuePtr read;
  // The content is read with the property-list reader, not through the listing, so that a fault in
  // the listing cannot hide one in the writer.
  ASSERT_EQ(wb::PropertyList_ReadXML({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                     wb::Mutability::Immutable, &read),
            kMXPStatus_NoError);
  const wb::Value* current = read->asDictionary()->get("Current");
  EXPECT_EQ(text(current->asDictionary()->get("syNm")), "Office 2");

  const auto listing = ConfigChangeLogs::configChangeLogFiles();
  // The device gave the address in lower case and the file name keeps it so, but the listing's key
  // is in upper case.
  const wb::Value* entry = listing->get("00:1A:2B:3C:4D:5E");
  ASSERT_TRUE(entry);
  EXPECT_EQ(text(entry->asDictionary()->get("device")), "Office");
  EXPECT_EQ(text(entry->asDictionary()->get("path")), m_folder + "/Office (001a2b3c4d5e).xml");
}

TEST_F(ConfigChangeLogsTest, WriteStatuses) {
  EXPECT_EQ(ConfigChangeLogs::writeConfigChangeLog(nullptr), kMXPStatus_BadArgument);
  // A readStatus other than 0 makes the read of that code fail; with 0 the value takes the place
  // of the default one, and a null value stands for a missing property.
  struct {
    const char* name;
    const char* code;
    MXPStatus readStatus;
    wb::ValuePtr value;
    MXPStatus expected;
  } cases[] = {
      {"read error", "syNm", kMXPStatus_Absent, nullptr, kMXPStatus_Absent},
      {"missing address", "raMA", 0, nullptr, kMXPStatus_NoMemory},
      {"empty name", "syNm", 0, wb::MakeString(""), kMXPStatus_EmptyOrForbidden},
      {"address not text", "raMA", 0, wb::MakeNumber(5), kMXPStatus_WrongKind},
      // The listing knows a file by 12 hex digits: no other count is written.
      {"address of 6 digits", "raMA", 0, wb::MakeString("00:11:22"), kMXPStatus_UnusableValue},
      {"address of 14 digits", "raMA", 0, wb::MakeString("00:1a:2b:3c:4d:5e:6f"), kMXPStatus_UnusableValue},
      {"address without digits", "raMA", 0, wb::MakeString("::"), kMXPStatus_UnusableValue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice device;
    if (c.readStatus) device.readStatus[FakeDevice::code(c.code)] = c.readStatus;
    else device.values[FakeDevice::code(c.code)] = c.value;
    EXPECT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), c.expected);
    // SetUp removed the folder and no case may create it, so the arguments must be checked before
    // anything is made on disk.
    EXPECT_FALSE(std::filesystem::exists(m_folder));
  }
  FakeDevice device;
  // The device's own status has to come back unchanged, not mapped to a general one.
  device.appendStatus = -6718;
  EXPECT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), -6718);
  // Only the file is looked for here, so the test leaves open whether the folder is made before
  // the change record is asked for.
  EXPECT_FALSE(std::filesystem::exists(m_folder + "/Office (001a2b3c4d5e).xml"));
}

// The name parts come from the device: they make one plain file in the
// folder, never a path, a hidden file or a name too long to write, and the
// listing gives the name back.
TEST_F(ConfigChangeLogsTest, DeviceTextsMakeASafeFileName) {
  // In the "path" case the first "." and each "/" become "_" while the other dots stay, so
  // "../../evil/name" gives "_._.._evil_name". The "NUL" name needs its explicit length 3, since a
  // plain literal would end at the NUL. In the "address" case the separators are dropped and the
  // same 12 digits remain.
  struct {
    const char* label;
    std::string name;
    const char* address;
    std::string fileName;
    std::string listed;  // the device name the listing gives
  } cases[] = {
      {"path", "../../evil/name", "00:1a:2b:3c:4d:5e", "_._.._evil_name (001a2b3c4d5e).xml", "_._.._evil_name"},
      {"hidden", ".profile", "00:1a:2b:3c:4d:5e", "_profile (001a2b3c4d5e).xml", "_profile"},
      {"NUL", std::string("a\0b", 3), "00:1a:2b:3c:4d:5e", "a_b (001a2b3c4d5e).xml", "a_b"},
      {"address", "Office", "00:1a/../2b:3c-4d:5e", "Office (001a2b3c4d5e).xml", "Office"},
      {"parentheses", "Office (2nd floor)", "00:1a:2b:3c:4d:5e", "Office (2nd floor) (001a2b3c4d5e).xml",
       "Office (2nd floor)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases share one address, so a file left from the case before would show up in the names
    // and compete for the listing's single entry.
    std::filesystem::remove_all(m_folder);
    FakeDevice device;
    device.values[FakeDevice::code("syNm")] = wb::MakeString(c.name);
    device.values[FakeDevice::code("raMA")] = wb::MakeString(c.address);
    ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{c.fileName});
    const auto listing = ConfigChangeLogs::configChangeLogFiles();
    const wb::Value* entry = listing->get("00:1A:2B:3C:4D:5E");
    ASSERT_TRUE(entry);
    EXPECT_EQ(text(entry->asDictionary()->get("device")), c.listed);
  }

  // A name longer than a file name may be is cut on a character boundary.
  std::filesystem::remove_all(m_folder);
  FakeDevice device;
  // The ending " (001a2b3c4d5e).xml" takes 19 bytes. With 204 bytes of name the whole is 223,
  // which leaves 32 of the 255 for a temporary suffix.
  device.values[FakeDevice::code("syNm")] = wb::MakeString(std::string(300, 'y') + "\xc3\xa9");
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_folder)) names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_LE(names[0].size(), 255u);
  EXPECT_EQ(names[0], std::string(204, 'y') + " (001a2b3c4d5e).xml");
  // 203 letters and a two-byte character make 205 bytes, one over the 204 that fit. A cut at 204
  // would split the character, so it goes as a whole and 203 bytes remain.
  device.values[FakeDevice::code("syNm")] = wb::MakeString(std::string(203, 'y') + "\xc3\xa9");
  std::filesystem::remove_all(m_folder);
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);
  names.clear();
  for (const auto& entry : std::filesystem::directory_iterator(m_folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{std::string(203, 'y') + " (001a2b3c4d5e).xml"});  // not half a character
}

// A log holds a device's settings: readable by the user alone, in a folder
// that is too, even where both were made more open before. A temporary file
// a killed write left behind goes with the next write.
TEST_F(ConfigChangeLogsTest, LogsArePrivateAndKilledWritesLeaveNothing) {
  // The name is the one the default device writes, so the write below replaces an existing, more
  // open file.
  const std::string path = put("Office (001a2b3c4d5e).xml", plist(""));
  ASSERT_EQ(chmod(m_folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // The temporary file belongs to another base station, so the clean-up must cover the whole
  // folder and not just the file being written. The process id in its name is that of an ended
  // process.
  const std::string stale = put("Hall (001a2b3c4d5f).xml.tmp-" + std::to_string(EndedProcessId()) + "-0", "<plist");

  FakeDevice device;
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits, so a stray
  // special bit would fail the test too.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(m_folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(stale));

  // The second round starts without folder and file, to check the mode of a newly made log and not
  // only of a replaced one.
  std::filesystem::remove_all(m_folder);
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(ConfigChangeLogsTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  FakeDevice device;
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);
  const std::string path = m_folder + "/Office (001a2b3c4d5e).xml";
  // Comparing sizes is enough: the second log would carry an extra "syNm" entry and so be longer
  // than the first.
  const auto before = std::filesystem::file_size(path);
  // The folder's place is taken by a file: neither a temporary file nor the log can be made.
  std::filesystem::rename(m_folder, m_folder + ".kept");
  std::ofstream(m_folder) << "";
  device.current->set("syNm", wb::MakeString("Office 2"));
  EXPECT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_WrongKind);
  // The file must go first, because a folder cannot be renamed onto a plain file.
  std::filesystem::remove(m_folder);
  std::filesystem::rename(m_folder + ".kept", m_folder);
  EXPECT_EQ(std::filesystem::file_size(path), before);
}

TEST_F(ConfigChangeLogsTest, ListsNamesEndingInTwelveHexDigitsInParentheses) {
  // The first three names are listed; the last " (" ends the device name, so "(old)" and "(1)"
  // stay part of it. The others each break one rule: no blank before the parenthesis, no name at
  // all, 10 digits, a "G" among the digits, another extension, a blank before ".xml".
  put("Office (001a2b3c4d5e).xml", plist(""));
  put("My (old) base (001A2B3C4D60).xml", plist(""));
  put("Base (1) (001A2B3C4D63).xml", plist(""));
  put("Hall(001A2B3C4D5F).xml", plist(""));
  put("(001A2B3C4D62).xml", plist(""));
  put("Short (001A2B3C4D).xml", plist(""));
  put("Not hex (001A2B3C4D6G).xml", plist(""));
  put("Other (001A2B3C4D61).plist", plist(""));
  put("Trailing (001A2B3C4D64) .xml", plist(""));
  struct {
    const char* macAddress;
    const char* device;
  } expected[] = {{"00:1A:2B:3C:4D:5E", "Office"}, {"00:1A:2B:3C:4D:60", "My (old) base"},
                  {"00:1A:2B:3C:4D:63", "Base (1)"}};
  const auto listing = ConfigChangeLogs::configChangeLogFiles();
  // The equal count proves that the other six files were left out; the loop below looks only at
  // the expected ones.
  EXPECT_EQ(listing->count(), std::size(expected));
  for (const auto& e : expected) {
    SCOPED_TRACE(e.macAddress);
    const wb::Value* entry = listing->get(e.macAddress);
    ASSERT_TRUE(entry);
    EXPECT_EQ(text(entry->asDictionary()->get("device")), e.device);
    EXPECT_EQ(text(entry->asDictionary()->get("macAddress")), e.macAddress);
  }
}

TEST_F(ConfigChangeLogsTest, NewestFileOfAnAddressWinsWhateverItsCase) {
  // Both files carry the same 12 digits in different case and must share one entry. On equal dates
  // "First" is expected, which is both created first and first by name.
  struct {
    const char* name;
    time_t firstDate;
    time_t secondDate;
    const char* listed;
  } cases[] = {{"later second", 1000, 2000, "Second"}, {"later first", 2000, 1000, "First"},
               {"equal: first listed", 1000, 1000, "First"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_folder);
    put("First (aabbccddeeff).xml", plist(""), c.firstDate);
    put("Second (AABBCCDDEEFF).xml", plist(""), c.secondDate);
    const auto listing = ConfigChangeLogs::configChangeLogFiles();
    ASSERT_EQ(listing->count(), 1u);
    EXPECT_EQ(text(listing->get("AA:BB:CC:DD:EE:FF")->asDictionary()->get("device")), c.listed);
  }
}

TEST_F(ConfigChangeLogsTest, EntriesCarryTheValuesAskedFor) {
  // The log has a "device" value of its own, which must not replace the entry's device name.
  put("Office (001a2b3c4d5e).xml",
      plist("<key>syNm</key><string>Office</string><key>raNm</key><string>Net</string>"
            "<key>device</key><string>not the entry's</string>"));
  // A valid name with unreadable content must still be listed, just without values.
  put("Broken (001a2b3c4d5f).xml", "not a property list");
  Ref<wb::Array> keys = wb::Array::create();
  keys->append(wb::MakeString("raNm"));
  // The file has no "waMA", so asking for it must add nothing, not even an empty value.
  keys->append(wb::MakeString("waMA"));
  const Ref<wb::Array> noKeys = wb::Array::create();
  struct {
    const char* name;
    bool all;
    const wb::Array* keys;
    // Compared in order: the entry's own three keys come first, then the values.
    std::vector<std::string> entryKeys;
  } cases[] = {
      {"all", true, nullptr, {"device", "path", "macAddress", "syNm", "raNm"}},
      {"listed keys", false, keys.get(), {"device", "path", "macAddress", "raNm"}},
      {"none", false, noKeys.get(), {"device", "path", "macAddress"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto listing = ConfigChangeLogs::configChangeLogFilesIncludingAllKeysOrSpecificKeys(c.all, c.keys);
    const Dictionary* entry = listing->get("00:1A:2B:3C:4D:5E")->asDictionary();
    std::vector<std::string> entryKeys;
    for (const auto& item : entry->entries()) entryKeys.push_back(item.key->asString()->str());
    EXPECT_EQ(entryKeys, c.entryKeys);
    EXPECT_EQ(text(entry->get("device")), "Office");
    const Dictionary* broken = listing->get("00:1A:2B:3C:4D:5F")->asDictionary();
    // Just "device", "path" and "macAddress", even when all keys are asked for.
    EXPECT_EQ(broken->count(), 3u);
  }
}

TEST_F(ConfigChangeLogsTest, MissingFolderListsNothing) {
  // SetUp has removed the folder. The result must be an empty dictionary and not null, because it
  // is used without a check.
  EXPECT_TRUE(ConfigChangeLogs::configChangeLogFilesIncludingAllKeysOrSpecificKeys(true, nullptr)->empty());
}

}  // namespace
