/*
 * Exercises bundle installation end to end with real ZIP archives, a local feed server and a cache
 * folder inside a temporary home. The helpers build a bundle's files, have a Python script zip
 * them, and can patch the finished bytes to produce archives an ordinary writer would not make.
 * The fixture points XDG_CACHE_HOME at the temporary home before each test, so the cache lookups
 * and the installs meet in the same private folder. One test goes through the feed, the download
 * and the notification; the other two call the save step directly and look at what is left on
 * disk.
 */
#include "update/data_cache_install.h"

#include "core/platform/product_data_service.h"
#include "host/notify/notification_center.h"
#include "host/runtime/bounded_test_wait.h"
#include "update/software_update_feed.h"
#include "update/software_update_utilities.h"
#include "update/update_test_support.h"
#include "update/wb_data_cache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace update_test;
using wb::Dictionary;
using wb::Ref;
namespace fs = std::filesystem;

// One file or folder for MakeArchive; a name ending in a slash with no bytes, such as
// "Resources/", stands for a folder.
struct ArchiveEntry {
  std::string name;
  std::vector<uint8_t> bytes;
  // Set where the content should stand literally in the archive, as it must for Patch to find it
  // there.
  bool stored = false;
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

ArchiveEntry PlistEntry(const char* name, const wb::Value& value) { return {name, PlistBytes(value)}; }

// The bundle's files as an archive written by Python's zipfile module.
std::vector<uint8_t> MakeArchive(const std::vector<ArchiveEntry>& entries) {
  QTemporaryDir dir;
  QJsonArray manifest;
  for (const ArchiveEntry& entry : entries) {
    QJsonObject object;
    object["name"] = QString::fromStdString(entry.name);
    // Hex carries arbitrary bytes, binary plists included, through the JSON manifest unchanged.
    object["hex"] = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(entry.bytes.data()), static_cast<qsizetype>(entry.bytes.size()))
            .toHex());
    object["stored"] = entry.stored;
    manifest.append(object);
  }
  QFile file(dir.filePath("manifest.json"));
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function has
  // to return bytes.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(manifest).toJson());
  file.close();
  QProcess python;
  python.start(WB_PYTHON3, {WB_TEST_DATA_DIR "/make_bundle_archive.py", file.fileName(), dir.filePath("out.zip")});
  EXPECT_TRUE(python.waitForFinished(60'000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
  QFile out(dir.filePath("out.zip"));
  EXPECT_TRUE(out.open(QIODevice::ReadOnly));
  const QByteArray bytes = out.readAll();
  return {bytes.begin(), bytes.end()};
}

// Replaces every occurrence of `from` with `to` (same length) in the bytes.
void Patch(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to) {
  // Equal lengths keep the archive's offsets and size fields valid. An entry's name stands both in
  // its local header and in the central directory, so a single replacement would leave the two in
  // disagreement.
  auto at = bytes.begin();
  while ((at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end()) {
    std::copy(to.begin(), to.end(), at);
    // Goes on behind the replacement, so the new text is not searched again.
    at += static_cast<ptrdiff_t>(to.size());
  }
}

// A minimal bundle in the form the readers expect: a version plist, the identity plist and the
// localized strings. The version given here goes into "Info.plist" and is separate from the one in
// the feed entry, so a test has to keep the two in step.
std::vector<ArchiveEntry> Bundle(const char* version, const char* minimumLibConfigVersion = nullptr) {
  Ref<Dictionary> identity = Dict({{"productEntry", Dict({{"productFamily", Int(9)}})}});
  if (minimumLibConfigVersion) identity->set("minimumLibConfigVersion", Text(minimumLibConfigVersion));
  return {PlistEntry("Info.plist", *Dict({{"CFBundleVersion", Text(version)}})),
          {"Resources/", {}},
          PlistEntry("Resources/IdentityInfo.plist", *identity),
          PlistEntry("Resources/Localizable.plist", *Dict({{"longProductName", Text("Wavebox Tower")}}))};
}

// Tests that install directly pass an empty location, since the save step does not read it.
Ref<Dictionary> ListEntry(int product, const char* version, const std::string& location) {
  return Dict({{"productID", Int(product)}, {"version", Text(version)}, {"location", Text(location.c_str())}});
}

// Gives each test an empty cache. The environment variable belongs to the whole process, so the
// previous value is put back afterwards.
class DataCacheInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("XDG_CACHE_HOME");
    if (old) m_oldCacheHome = old;
    setenv("XDG_CACHE_HOME", (m_home.path() + "/cache").toStdString().c_str(), 1);
  }
  void TearDown() override {
    // An empty saved value means the variable was unset or empty before; both end up as unset.
    if (m_oldCacheHome.empty()) unsetenv("XDG_CACHE_HOME");
    else setenv("XDG_CACHE_HOME", m_oldCacheHome.c_str(), 1);
  }
  // Every file and folder under the temporary home.
  std::vector<std::string> tree() const {
    std::vector<std::string> paths;
    for (const auto& item : fs::recursive_directory_iterator(m_home.path().toStdString())) {
      paths.push_back(fs::relative(item.path(), m_home.path().toStdString()).string());
    }
    // Directory iteration has no fixed order, so the paths are sorted to compare equal with a
    // written-out list.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  QTemporaryDir m_home;
  std::string m_oldCacheHome;
  FeedWorld m_world;
};

// The public feed lists a bundle: it is fetched with its signature, installed
// in the readers' form without the skipped names, and announced with its
// entry; the same version is not fetched again.
TEST_F(DataCacheInstall, FeedListedBundleInstallsAndIsAnnounced) {
  std::vector<ArchiveEntry> files = Bundle("1.2");
  // These three names cover the three skip rules; none of them may show up in the tree compared
  // below.
  files.push_back({"__DESKELOS/Resources/x", Bytes("x")});
  files.push_back({"Resources/._IdentityInfo.plist", Bytes("x")});
  files.push_back({"Resources/.DS_Store", Bytes("x")});
  // No entry is listed for "Resources/Images/", so the installer has to make that folder itself.
  files.push_back({"Resources/Images/tower.png", Bytes("not really a picture"), true});
  m_world.publish(m_world.internalServer, "/assets/121.zip", MakeArchive(files));
  // Product 120 offers "9.9" but has a built-in name, so its archive must not be requested;
  // nothing is published at its address. Only 121 should be fetched.
  Ref<Dictionary> feed =
      Dict({{"WaveboxUtilityUIAssets",
             Dict({{"BaseStationIdentityInfo",
                    List({ListEntry(120, "9.9", m_world.internalServer.url("/assets/120.zip")),  // built in
                          ListEntry(121, "1.2", m_world.internalServer.url("/assets/121.zip"))})}})}});
  m_world.publishFeed(m_world.publicServer, "/version.xml", *feed);
  std::vector<wb::Notification> notes;
  // The observer runs on the main thread's executor, so a note arrives only once the main loop
  // turns. That is why the test spins the loop before it looks at notes.
  wb::NotificationObserverToken token = wb::NotificationCenter::Default().addObserver(
      kDataCache_AssetsRefreshNotification, nullptr, MainThreadExecutor(),
      [&](const wb::Notification& note) { notes.push_back(note); });

  Ref<Dictionary> fetched;
  ASSERT_EQ(SoftwareUpdateUtilities_DownloadFeeds(0x11, &fetched), kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return notes.size() == 1; }));
  EXPECT_EQ(notes[0].userInfo->get("productID")->asNumber()->int64Value(), 121);
  // Shows that the product was passed over before the download, not after a failed one.
  EXPECT_EQ(m_world.internalServer.requestCount("/assets/120.zip"), 0u);

  const std::string bundle = WBDataCache_CopyBundlePath(121);
  EXPECT_EQ(fs::path(bundle).filename(), "identityInfo-121.bundle");
  Ref<Dictionary> identity = WBDataCache_GetIdentityInfo(121);
  ASSERT_TRUE(identity);
  EXPECT_TRUE(identity->get("productEntry"));
  EXPECT_EQ(WBDataCache_CopyBundleVersion(121), "1.2");
  EXPECT_EQ(WBDataBundle_CopyLocalizedString(*WBDataCache_GetBundleForProductID(121), "longProductName")->str(),
            "Wavebox Tower");
  const std::vector<std::string> expected = {
      "cache",
      "cache/wavebox-utility",
      "cache/wavebox-utility/identityInfo-121.bundle",
      "cache/wavebox-utility/identityInfo-121.bundle/Info.plist",
      "cache/wavebox-utility/identityInfo-121.bundle/Resources",
      "cache/wavebox-utility/identityInfo-121.bundle/Resources/IdentityInfo.plist",
      "cache/wavebox-utility/identityInfo-121.bundle/Resources/Images",
      "cache/wavebox-utility/identityInfo-121.bundle/Resources/Images/tower.png",
      "cache/wavebox-utility/identityInfo-121.bundle/Resources/Localizable.plist",
  };
  // An exact match also proves that no temporary folder is left beside the bundle.
  EXPECT_EQ(tree(), expected);

  // With "1.2" cached, the same version is not needed and "1.2.1" is. Product 122 has no bundle,
  // so even "0.1" is needed; 120 is turned down for its built-in name whatever the version, and a
  // null version is never needed.
  EXPECT_FALSE(WBDataCache_NeedPlistForProductIDAndVersion(121, "1.2"));
  EXPECT_TRUE(WBDataCache_NeedPlistForProductIDAndVersion(121, "1.2.1"));
  EXPECT_TRUE(WBDataCache_NeedPlistForProductIDAndVersion(122, "0.1"));
  EXPECT_FALSE(WBDataCache_NeedPlistForProductIDAndVersion(120, "9.9"));
  EXPECT_FALSE(WBDataCache_NeedPlistForProductIDAndVersion(121, nullptr));
  // A second walk over the same feed finds 121 current, so its request count stays at one.
  ASSERT_EQ(SoftwareUpdateUtilities_UpdateUIAssetBundles(feed.get()), kMXPStatus_NoError);
  EXPECT_EQ(m_world.internalServer.requestCount("/assets/121.zip"), 1u);
  // The callback writes to the local notes, so it has to be unregistered before they go out of
  // scope.
  wb::NotificationCenter::Default().removeObserver(token);
}

// A name that could write outside the bundle fails the whole archive, and
// nothing at all is written.
TEST_F(DataCacheInstall, UnsafeEntryNamesFailTheArchiveAndWriteNothing) {
  Ref<Dictionary> entry = ListEntry(121, "1.0", "");
  // The names cover a climb at the start and in the middle, an absolute path, a backslash, a NUL
  // patched in below, and two dots that are merely part of a file name.
  for (const char* name : {"../escaped", "Resources/../../escaped", "/tmp/escaped", "Resources\\escaped",
                           "Resources/a@b", "Resources/..hidden"}) {
    SCOPED_TRACE(name);
    std::vector<ArchiveEntry> files = Bundle("1.0");
    // Added after a complete valid bundle, so the bad name is the only reason for the archive to
    // fail.
    files.push_back({name, Bytes("payload")});
    std::vector<uint8_t> archive = MakeArchive(files);
    // Puts a NUL where the at sign was. The explicit length of 3 is needed because a string built
    // from the bare literal would stop at the NUL.
    Patch(archive, "a@b", std::string("a\0b", 3));
    const std::vector<std::string> before = tree();
    EXPECT_EQ(WBDataCache_SaveCacheBundleWithArchive(entry.get(), wb::Data::create(archive).get()),
              kMXPStatus_ConversionFailed);
    EXPECT_FALSE(WBDataCache_GetBundleForProductID(121));
    const std::vector<std::string> after = tree();
    // The save step makes the cache folder before it unpacks, so "cache" and
    // "cache/wavebox-utility" may appear in the first round; the unpack folder must be gone again.
    EXPECT_TRUE(after.size() <= before.size() + 2) << "only the caches folders may appear";
    for (const std::string& path : after) EXPECT_EQ(path.find("escaped"), std::string::npos) << path;
  }
  EXPECT_FALSE(fs::exists("/tmp/escaped"));
}

// A newer archive replaces the bundle whole; a damaged one or one that is
// not newer leaves it as it was.
TEST_F(DataCacheInstall, OnlyANewerWholeArchiveReplacesTheBundle) {
  Ref<Dictionary> entry = ListEntry(121, "1.0", "");
  ASSERT_EQ(WBDataCache_SaveCacheBundleWithArchive(entry.get(), wb::Data::create(MakeArchive(Bundle("1.0"))).get()),
            kMXPStatus_NoError);
  EXPECT_TRUE(WBDataCache_IsProductIDSupported(121));

  // The same version is turned down before the archive is opened, and the status tells this apart
  // from a damaged archive.
  EXPECT_EQ(WBDataCache_SaveCacheBundleWithArchive(entry.get(), wb::Data::create(MakeArchive(Bundle("1.0"))).get()),
            kMXPStatus_AlreadyStarted);
  Ref<Dictionary> newer = ListEntry(121, "2.0", "");
  std::vector<ArchiveEntry> damagedFiles = Bundle("2.0");
  // Stored without compression so that its text can be found and changed in the finished archive.
  damagedFiles.push_back({"Resources/data.bin", Bytes("GOODGOODGOOD"), true});
  std::vector<uint8_t> damaged = MakeArchive(damagedFiles);
  // Both texts are 12 bytes long, so the archive keeps its structure and only the content stops
  // matching its checksum.
  Patch(damaged, "GOODGOODGOOD", "GOODBADGOOD!");
  EXPECT_EQ(WBDataCache_SaveCacheBundleWithArchive(newer.get(), wb::Data::create(damaged).get()),
            kMXPStatus_ConversionFailed);
  // The entry says "2.0", so the version check let the archive through and the unpacking refused
  // it; the old bundle must still answer.
  EXPECT_EQ(WBDataCache_CopyBundleVersion(121), "1.0");
  EXPECT_EQ(WBDataCache_SaveCacheBundleWithArchive(newer.get(), wb::Data::create(Bytes("not an archive")).get()),
            kMXPStatus_ConversionFailed);

  // A newer bundle that needs a newer program makes the product unsupported.
  ASSERT_EQ(WBDataCache_SaveCacheBundleWithArchive(newer.get(),
                                                   wb::Data::create(MakeArchive(Bundle("2.0", "99.0"))).get()),
            kMXPStatus_NoError);
  EXPECT_EQ(WBDataCache_CopyBundleVersion(121), "2.0");
  EXPECT_FALSE(WBDataCache_IsProductIDSupported(121));
  const std::string caches = fs::path(WBDataCache_CopyBundlePath(121)).parent_path().string();
  // The single item is the bundle itself; an unpack folder left by one of the failed installs
  // above, or the exchanged old bundle, would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(caches), fs::directory_iterator()), 1);  // no leftovers

  // The product ID is checked before the data, so the status is the one for the ID although "x" is
  // no archive either.
  EXPECT_EQ(WBDataCache_SaveCacheBundleWithArchive(ListEntry(0, "3.0", "").get(),
                                                   wb::Data::create(Bytes("x")).get()),
            kMXPStatus_OutOfRange);
  EXPECT_EQ(WBDataCache_SaveCacheBundleWithArchive(nullptr, nullptr), kMXPStatus_BadArgument);
}

}  // namespace
