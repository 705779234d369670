/*
 * Runs the archive functions against real files: a save and load, the version gate, the tree
 * check, invalid and interrupted saves, damaged bytes, file names and the move of the saved
 * folder. The fixture empties the folder, then builds a tree of Internet node, Attic over Ethernet
 * and Garage over Wi-Fi, and registers both stations, so its tests start from a valid topology.
 * Copies of that topology have their own tables but share the nodes, so what encoding or attaching
 * does to a node shows in every copy.
 */
#include "topology/engine/topo_archive.h"

#include "core/values/file_size_limit_test_support.h"
#include "host/syslog/system_log.h"
#include "host/values/keyed_archive.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "topology/nodes/topo_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

namespace {

using namespace topo_testing;

// The leading zeros matter: the file name must hold 00C0FFEE, which an unpadded number would give
// as C0FFEE.
constexpr uint32_t kHash = 0x00C0FFEE;

// A file that can't be opened reads as empty, so a test that needs the file to exist checks for
// non-empty bytes.
std::vector<uint8_t> FileBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

// Counts the captured lines that start with the failure prefix "### "; other log lines don't
// count, so a test can demand exactly one report for a failure.
size_t FailureLines(const SystemLogCapture& log) {
  size_t n = 0;
  for (const std::string& line : log.texts()) n += line.starts_with("### ");
  return n;
}

class TopoArchiveTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    std::string base;
    ASSERT_TRUE(TopoArchive_CopyBasePath(&base));
    QDir(QString::fromStdString(base)).removeRecursively();  // each test's folder starts empty
    m_info.interfaceName = "en0";
    m_info.displayName = "Ethernet";
    m_info.internetNode = TopoInternetNode::create();
    m_info.internetNode->setInterface("en0");
    m_attic = StationNode("Attic", "00:11:22:33:44:01");
    m_garage = StationNode("Garage", "00:11:22:33:44:02");
    // The Attic hangs from the Internet node and the Garage from the Attic, so the Garage is
    // reached only through another station.
    attachChildDeviceToParentWithConnectionMedium(m_attic, m_info.internetNode, kTopoConnectionMedium_Ethernet);
    attachChildDeviceToParentWithConnectionMedium(m_garage, m_attic, kTopoConnectionMedium_WiFi);
    m_info.baseStationNodes = TopoStationsByMAC{{m_attic->deviceIdentifier(), m_attic},
                                                {m_garage->deviceIdentifier(), m_garage}};
    m_info.primaryBaseStationNodes = {{m_attic->deviceIdentifier(), m_attic}};
    // Makes the "SavedTopos" folder as well as the path, so it has to follow the removal above;
    // the tests can then write to m_path directly.
    ASSERT_TRUE(TopoArchive_CopyFilePath("en0", kHash, &m_path));
  }
  // Encodes in memory at time 0. Encoding is expected to succeed for an invalid topology too,
  // which lets the validity test pass its bad cases to the decoder.
  std::vector<uint8_t> encoded(const TopoInfo& info) {
    std::vector<uint8_t> bytes;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns the
    // bytes.
    EXPECT_EQ(TopoArchive_Encode(info, kHash, "IPv4.Router=10.0.0.1", 0, &bytes), kMXPStatus_NoError);
    return bytes;
  }

  TopoInfo m_info;
  std::shared_ptr<TopoWaveboxDeviceNode> m_attic, m_garage;
  std::string m_path;
};

TEST_F(TopoArchiveTest, ASavedTopologyComesBackStampedWithItsNetwork) {
  ASSERT_EQ(TopoArchive_Write(m_path, m_info, kHash, "IPv4.Router=10.0.0.1", 0), kMXPStatus_NoError);
  EXPECT_TRUE(m_path.ends_with("/Vanto/Wavebox/SavedTopos/Topo-nIfc=en0,nHsh=00C0FFEE.plist")) << m_path;
  // The stamp lands on the live node during the save, not just in the file.
  EXPECT_EQ(m_attic->lastArchiveFileHash(), kHash);

  TopoInfo loaded;
  ASSERT_EQ(TopoArchive_Read(m_path, &loaded), kMXPStatus_NoError);
  EXPECT_EQ(loaded.interfaceName, "en0");
  EXPECT_EQ(loaded.displayName, "Ethernet");
  ASSERT_TRUE(loaded.baseStationNodes && loaded.internetNode);
  ASSERT_EQ(loaded.baseStationNodes->size(), 2u);
  const auto garage = loaded.baseStationNodes->at("00:11:22:33:44:02");
  EXPECT_EQ(garage->lastArchiveFileHash(), kHash);
  EXPECT_EQ(loaded.primaryBaseStationNodes.size(), 1u);
  EXPECT_EQ(loaded.primaryBaseStationNodes.begin()->second, loaded.baseStationNodes->at("00:11:22:33:44:01"))
      << "a node in two tables comes back as one node";
  bool garageInTree = false;
  // Compares pointers, so a second Garage object with the same MAC in the loaded tree would not
  // pass: the table and the tree must share one node.
  enumerateTopoFromNodeWithOptionsUsingBlock(loaded.internetNode, kTopoEnumerate_ParentsFirst,
                                             [&](const TopoNodePtr& node, bool*) { garageInTree |= node == garage; });
  EXPECT_TRUE(garageInTree);
}

TEST_F(TopoArchiveTest, OnlyVersionNineIsLoaded) {
  // The archive is put together by hand to choose its version. Its topology has an Internet node
  // and no station table, which is valid, so the version alone decides the result.
  for (const int64_t version : {8, 9, 10}) {
    wb::KeyedArchiver archiver;
    archiver.encodeInt64("archiveVersion", version);
    std::vector<wb::ArchiveEntry> topo;
    topo.push_back({"internetNode", wb::ArchiveItem::FromObject(m_info.internetNode)});
    archiver.encodeItem("currentTopoInfo", wb::ArchiveItem::FromEntries(std::move(topo)));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(archiver.finish(&bytes), kMXPStatus_NoError);
    TopoInfo loaded;
    EXPECT_EQ(TopoArchive_Decode(bytes, &loaded), version == 9 ? kMXPStatus_NoError : kMXPStatus_Unsupported)
        << version;
  }
}

TEST_F(TopoArchiveTest, ValidityRequiresEachRegisteredStationOnceInTheTree) {
  const auto stranger = StationNode("Shed", "00:11:22:33:44:03");
  const auto twin = StationNode("Attic", "00:11:22:33:44:01");  // another node with the Attic's MAC
  struct Case {
    const char* what;
    std::function<void(TopoInfo&)> change;
    bool valid;
  };
  const Case cases[] = {
      {"a tree holding every station once", [](TopoInfo&) {}, true},
      {"no base-station table", [](TopoInfo& info) { info.baseStationNodes.reset(); }, true},
      {"no Internet node", [](TopoInfo& info) { info.internetNode.reset(); }, true},
      {"a registered station outside the tree",
       [&](TopoInfo& info) { (*info.baseStationNodes)[stranger->deviceIdentifier()] = stranger; }, false},
      {"a station reached twice", [&](TopoInfo&) {}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The twin hangs under the Garage for row 4 alone, giving Internet, Attic, Garage, twin, where
    // the Attic's MAC is met twice. The row is chosen by its index, so a row inserted before it
    // must move this number too.
    if (i == 4) attachChildDeviceToParentWithConnectionMedium(twin, m_garage, kTopoConnectionMedium_WiFi);
    else detachFromParentDevice(twin);
    // The copy has its own table, so a station added or a table reset for one row doesn't reach
    // the next.
    TopoInfo info = m_info;
    cases[i].change(info);
    EXPECT_EQ(TopoArchive_IsTopoInfoValid(info), cases[i].valid) << cases[i].what;
    TopoInfo loaded;
    // The decoder must agree with the check: what the check refuses may not load either.
    EXPECT_EQ(TopoArchive_Decode(encoded(info), &loaded) == kMXPStatus_NoError, cases[i].valid) << cases[i].what;
  }
}

TEST_F(TopoArchiveTest, AnInvalidTopologyGoesBesideTheGoodFile) {
  ASSERT_EQ(TopoArchive_Write(m_path, m_info, kHash, "", 0), kMXPStatus_NoError);
  // Taken before the second save, to compare the file byte for byte afterwards.
  const std::vector<uint8_t> good = FileBytes(m_path);
  TopoInfo invalid = m_info;
  const auto stranger = StationNode("Shed", "00:11:22:33:44:03");
  (*invalid.baseStationNodes)[stranger->deviceIdentifier()] = stranger;
  SystemLogCapture log;
  EXPECT_EQ(TopoArchive_Write(m_path, invalid, kHash, "", 0), kMXPStatus_Malformed);
  EXPECT_EQ(FailureLines(log), 1u);
  EXPECT_EQ(FileBytes(m_path), good) << "the good copy stays whole";
  EXPECT_FALSE(FileBytes(m_path + ".malformed").empty()) << "the invalid tree is kept for diagnosis";
  TopoInfo loaded;
  EXPECT_EQ(TopoArchive_Read(m_path, &loaded), kMXPStatus_NoError);
}

TEST_F(TopoArchiveTest, ASaveThatFailsMidwayKeepsThePreviousFile) {
  ASSERT_EQ(TopoArchive_Write(m_path, m_info, kHash, "", 0), kMXPStatus_NoError);
  const std::vector<uint8_t> good = FileBytes(m_path);
  MXPStatus status;
  {
    // Half the size of the good file lets the write begin and then fail: with 1000 bytes it would
    // stop at 500. The limit ends with this block, so the checks below run without it.
    wb::testing::ScopedFileSizeLimit limit(good.size() / 2);
    status = TopoArchive_Write(m_path, m_info, kHash, "IPv4.Router=10.0.0.254", 0);
  }
  // The system's error number comes back unchanged as the status.
  EXPECT_EQ(status, EFBIG);
  EXPECT_EQ(FileBytes(m_path), good);
  // Hidden files are listed too, so a leftover temporary whose name starts with a dot would be
  // counted.
  EXPECT_EQ(QFileInfo(QString::fromStdString(m_path)).dir().entryList(QDir::Files | QDir::Hidden).size(), 1)
      << "no temporary left";
}

TEST_F(TopoArchiveTest, ADamagedFileGivesAStatusAndOneLine) {
  std::vector<uint8_t> bytes = encoded(m_info);
  bytes.resize(bytes.size() / 2);
  SystemLogCapture log;
  TopoInfo loaded;
  // Any failure status will do, since the cut falls wherever half the length happens to be.
  EXPECT_NE(TopoArchive_Decode(bytes, &loaded), kMXPStatus_NoError);
  EXPECT_EQ(FailureLines(log), 1u);
  EXPECT_FALSE(loaded.internetNode);
  EXPECT_EQ(TopoArchive_Read(m_path + ".absent", &loaded), kMXPStatus_NotFound);
}

TEST(TopoArchiveFileName, HasEightUpperCaseDigitsAndOnlyNamesThatStayInTheFolder) {
  struct Case {
    std::string interfaceName;
    uint32_t hash;
    std::string name;
  };
  // Lengths are tested on both sides of the limit: 15 bytes pass and 16 are refused, while the
  // placeholder passes with its 35. The hash 0xabc must come out padded and in upper case as
  // 00000ABC.
  const Case cases[] = {
      {"en0", 0, "Topo-nIfc=en0,nHsh=00000000.plist"},
      {"enp3s0", 0xabc, "Topo-nIfc=enp3s0,nHsh=00000ABC.plist"},
      {"wlan0", 0xDEADBEEF, "Topo-nIfc=wlan0,nHsh=DEADBEEF.plist"},
      {kTopoPlaceholderInterface, 1, std::string("Topo-nIfc=") + kTopoPlaceholderInterface + ",nHsh=00000001.plist"},
      {"123456789012345", 0, "Topo-nIfc=123456789012345,nHsh=00000000.plist"},
      {"1234567890123456", 0, ""},
      {"../../etc", 0, ""},
      {"a/b", 0, ""},
      {".", 0, ""},
      {"..", 0, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TopoArchive_FileName(c.interfaceName, c.hash), c.name) << c.interfaceName;
  std::string path;
  EXPECT_FALSE(TopoArchive_CopyFilePath("..", 0, &path));
  EXPECT_TRUE(path.empty());
}

TEST(TopoArchiveMove, RetriesTheRenameWithAFreshNameAndGivesUpAfter101Tries) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  EXPECT_EQ(TopoArchive_MoveSavedTopos(base), kMXPStatus_NotFound);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(base + "/SavedTopos")));

  int calls = 0;
  EXPECT_EQ(TopoArchive_MoveSavedTopos(base, [&](const char*, const char*) { ++calls; errno = EBUSY; return -1; }),
            EBUSY);
  EXPECT_EQ(calls, 101);

  calls = 0;
  std::string movedTo;
  EXPECT_EQ(TopoArchive_MoveSavedTopos(base, [&](const char* from, const char* to) {
              // Tries 1 and 2 fail and try 3 does the real rename, so movedTo holds the name made
              // for the third try.
              if (++calls < 3) { errno = EEXIST; return -1; }
              movedTo = to;
              return std::rename(from, to);
            }),
            kMXPStatus_NoError);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(std::regex_match(movedTo, std::regex(".*/SavedTopos-[0-9]+\\.[0-9]{6}"))) << movedTo;
  EXPECT_TRUE(QDir(QString::fromStdString(movedTo)).exists());
  EXPECT_FALSE(QDir(QString::fromStdString(base + "/SavedTopos")).exists());
}

}  // namespace
