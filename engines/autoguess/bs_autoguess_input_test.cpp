/*
 * Checks the record tests, the input tests, the previous-configuration lookup and the dumps
 * against small hand-built dictionaries. BrowseRecord and ScanRecord describe the same product as
 * discovery and a Wi-Fi scan would, so one table of cases can drive both families of tests. The
 * fixture points the caches folder at a temporary directory and writes one identity bundle there
 * for the too-new product. The environment variable, the registered product data service and the
 * log configuration are shared by the whole process, so TearDown and the dump test set them again
 * when done.
 */
#include "engines/autoguess/bs_autoguess_input.h"

#include "core/log/log.h"
#include "core/platform/product_data_service.h"
#include "core/values/property_list_file.h"
#include "core/wifi/wifi_test_support.h"
#include "engines/assistant/assistant_redaction.h"
#include "host/syslog/system_log.h"
#include "update/wb_data_cache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;

// A product this build has no name for; the test's caches folder holds its
// identity bundle, which asks for a newer program.
constexpr uint32_t kUnsupportedProduct = 121;

// Null flags leave syFl out altogether, which exercises the failed read in _TXTFlag; a stored 0
// would exercise the mask instead.
Ref<Dictionary> BrowseRecord(wb::ValuePtr flags, uint32_t product) {
  auto txt = Dictionary::create();
  if (flags) txt->set("syFl", flags);
  txt->set("syWV", wb::MakeNumber(product));
  txt->set("raMA", wb::MakeString("02:10:00:00:00:01"));
  txt->set("raNm", wb::MakeString("Attic"));
  auto record = Dictionary::create();
  record->set("name", wb::MakeString("Attic"));
  // raMA stands here as well as under txt because both places are read: the dual-band test and the
  // previous-configuration lookup use this one, the dumps use txt.raMA.
  record->set("raMA", wb::MakeString("02:10:00:00:00:01"));
  record->set("txt", txt);
  return record;
}

// Builds the raw information elements, so the product ID and the flags reach the tests through the
// Wi-Fi bridge. Element 0 is the SSID in 802.11. The product is narrowed to one byte, so it must
// stay below 256; the cases go up to 121.
Ref<Dictionary> ScanRecord(uint32_t product, uint16_t vendorFlags) {
  ScanRecordFields fields;
  fields.ssid = "Wavebox 0a1b2c";
  fields.ie =
      Cat({IE(0, Text(fields.ssid)), DeviceInfoIE(static_cast<uint8_t>(product), vendorFlags)});
  return MakeRecord(fields);
}

// Gives each test its own caches folder and a registered product data service, and undoes both
// afterwards.
class AutoGuessInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_caches.isValid());
    // Copied into a string at once, since the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* old = getenv("XDG_CACHE_HOME")) m_oldCaches = old;
    // Has to come before the bundle path is asked for, so that the bundle is written to the
    // temporary folder and not to the user's caches.
    setenv("XDG_CACHE_HOME", m_caches.path().toStdString().c_str(), 1);
    WBDataCache_RegisterProductDataService();
    const std::string resources = WBDataCache_CopyBundlePath(kUnsupportedProduct) + "/Resources";
    // Creates the bundle folder and its Resources folder in one go; writing the plist needs them
    // to exist.
    std::filesystem::create_directories(resources);
    auto info = Dictionary::create();
    info->set("minimumLibConfigVersion", wb::MakeString("99.0"));
    ASSERT_EQ(CFPropertyListWriteToFile(*info, "xml1", (resources + "/IdentityInfo.plist").c_str()),
              0);
  }
  void TearDown() override {
    // Unregistered so that code running after this test does not ask a service whose bundle is
    // gone.
    ProductDataService_Register(nullptr);
    // An empty string means the variable was not set before, so it is removed rather than set to
    // nothing.
    if (m_oldCaches.empty())
      unsetenv("XDG_CACHE_HOME");
    else
      setenv("XDG_CACHE_HOME", m_oldCaches.c_str(), 1);
  }

  // Deleted with its contents when the fixture is destroyed, which is after TearDown.
  QTemporaryDir m_caches;
  std::string m_oldCaches;
};

// The tests on browse and scan records over the TXT flags and the products
// the engine treats apart: the 802.11g models 3 and 102, the station-only
// Sonacast 118, the unknown product 0 and a product too new for this program.
TEST_F(AutoGuessInputTest, RecordTestsOverFlagsAndProducts) {
  constexpr uint16_t kStationOnly = 0x0880;  // the vendor element's station-only and audio bits
  // The flag values are sums of the header's bits: 0x0C00 is bits 10 and 11 (PPPoE and lease),
  // 0x80000840 is bits 31, 11 and 6 (audio port, lease, unconfigured), and 0x20200 is bits 17 and
  // 9, which none of the three flag tests looks at.
  struct Case {
    const char* name;
    wb::ValuePtr flags;
    uint32_t product;
    uint16_t vendorFlags;
    bool pppoe, lease, audio, g, tooNew, staOnly;
  } cases[] = {
      {"PPPoE and a lease", wb::MakeNumber(0x0C00), 120, 0, true, true, false, false, false, false},
      {"PPPoE only", wb::MakeNumber(0x0400), 120, 0, true, false, false, false, false, false},
      {"audio port in use, flags as TXT text", wb::MakeString("0x80000840"), 120, 0, false, true,
       true, false, false, false},
      {"WAN link and restore profile are not these flags", wb::MakeNumber(0x20200), 120, 0, false,
       false, false, false, false, false},
      {"no flags", nullptr, 120, 0, false, false, false, false, false, false},
      {"product 3", wb::MakeNumber(0), 3, 0, false, false, false, true, false, false},
      {"product 102", wb::MakeNumber(0), 102, 0, false, false, false, true, false, false},
      {"Sonacast 118", wb::MakeNumber(0), 118, kStationOnly, false, false, false, false, false,
       true},
      {"product 0", wb::MakeNumber(0), 0, 0, false, false, false, false, false, false},
      {"product too new", wb::MakeNumber(0x0800), kUnsupportedProduct, 0, false, true, false, false,
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Dictionary> record = BrowseRecord(c.flags, c.product);
    EXPECT_EQ(_BaseStationHasPPPoEAvailable(record.get()), c.pppoe);
    EXPECT_EQ(_BaseStationHasDHCPLease(record.get()), c.lease);
    EXPECT_EQ(_BaseStationIsAudioPortInUse(record.get()), c.audio);
    EXPECT_EQ(_BaseStationIs80211g(record.get()), c.g);
    EXPECT_EQ(_BaseStationIsTooNewToSetUp(record.get()), c.tooNew);
    EXPECT_EQ(_UnconfiguredDeviceIsSTAOnly(record.get(), nullptr), c.staOnly);

    // The same product now arrives by a scan record. The 802.11g and too-new expectations hold for
    // both forms; the TXT flags have no counterpart here.
    Ref<Dictionary> scan = ScanRecord(c.product, c.vendorFlags);
    EXPECT_EQ(_NetworkIs80211g(scan.get()), c.g);
    EXPECT_EQ(_NetworkIsTooNewToSetUp(scan.get()), c.tooNew);
    // For Sonacast 118 the browse record is judged by its product ID and the scan record by its
    // station-only mark, which is why that row alone sets vendor flags.
    EXPECT_EQ(_UnconfiguredDeviceIsSTAOnly(nullptr, scan.get()), c.staOnly);
  }
  // A browse record that is no Sonacast leaves the answer to the scan record.
  EXPECT_TRUE(_UnconfiguredDeviceIsSTAOnly(BrowseRecord(nullptr, 120).get(),
                                           ScanRecord(115, kStationOnly).get()));
  EXPECT_FALSE(_UnconfiguredDeviceIsSTAOnly(nullptr, nullptr));
  EXPECT_FALSE(_BaseStationIsTooNewToSetUp(nullptr));
  // With no product data registered every product can be set up.
  ProductDataService_Register(nullptr);
  // The bundle that asks for a newer program is still on disk, so the changed answer comes from
  // the missing registration alone.
  EXPECT_FALSE(_BaseStationIsTooNewToSetUp(BrowseRecord(nullptr, kUnsupportedProduct).get()));
  EXPECT_FALSE(_NetworkIsTooNewToSetUp(ScanRecord(kUnsupportedProduct, 0).get()));
}

TEST_F(AutoGuessInputTest, DualBandAndAdvertisedName) {
  Ref<Dictionary> single = BrowseRecord(nullptr, 120);
  EXPECT_FALSE(_BaseStationIsSimultaneousDualBand(single.get()));
  EXPECT_EQ(_BaseStationAdvertisedNetworkName(single.get())->str(), "Attic");
  Ref<Dictionary> dual = BrowseRecord(nullptr, 120);
  // Set on the record itself, next to raMA, because the dual-band test does not look under txt.
  dual->set("raM2", wb::MakeString("02:10:00:00:00:02"));
  EXPECT_TRUE(_BaseStationIsSimultaneousDualBand(dual.get()));
  // The result for a record without a name is an empty string object, not null, so it can be
  // dereferenced directly.
  EXPECT_EQ(_BaseStationAdvertisedNetworkName(Dictionary::create().get())->str(), "");
}

TEST_F(AutoGuessInputTest, InputTests) {
  struct Case {
    const char* name;
    bool browse, scan;
    bool byBrowse, byScan;
  } cases[] = {
      {"nothing chosen", false, false, false, false},
      {"a browse record", true, false, true, false},
      {"a scan record", false, true, false, true},
      {"both", true, true, false, false},
  };
  // The "both" row is the telling one: each single test rejects it, so the combined test must be
  // false too, although the input does hold unconfigured base stations.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto input = Dictionary::create();
    if (c.browse)
      input->set(kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord, BrowseRecord(nullptr, 120));
    if (c.scan) input->set(kBSAutoGuessContext_ChosenUnconfiguredScanRecord, ScanRecord(120, 0));
    EXPECT_EQ(_UnconfiguredBaseStationIsSpecifiedByHailnetRecord(input.get()), c.byBrowse);
    EXPECT_EQ(_UnconfiguredBaseStationIsSpecifiedByWirelessScanRecord(input.get()), c.byScan);
    EXPECT_EQ(_UnconfiguredBaseStationInContextDictionary(input.get()), c.byBrowse || c.byScan);
  }
  auto input = Dictionary::create();
  EXPECT_FALSE(_HostNotUsingWireless(input.get()));
  EXPECT_FALSE(_HostHasPreferredNetworkSupport(input.get()));
  input->set(kBSAutoGuessContext_HostNotUsingWireless, wb::MakeBoolean(true));
  input->set(kBSAutoGuessContext_HostHasPreferredNetworkSupport, wb::MakeBoolean(true));
  EXPECT_TRUE(_HostNotUsingWireless(input.get()));
  EXPECT_TRUE(_HostHasPreferredNetworkSupport(input.get()));
  // A null input behaves like one without the key.
  EXPECT_FALSE(_HostNotUsingWireless(nullptr));
}

// Previous configuration files match a record by either radio's MAC
// address, whatever the text form of the address.
TEST_F(AutoGuessInputTest, PreviousConfigurationFileByEitherRadio) {
  auto entry = [](const char* path) {
    auto file = Dictionary::create();
    file->set(kBSAutoGuessPrevConfigFile_Path, wb::MakeString(path));
    return file;
  };
  // The two keys differ in letter case and in separator, so the matches below succeed only if the
  // addresses are compared and not their text.
  auto files = Dictionary::create();
  files->set("02:10:00:00:0A:01", entry("/configs/attic.wbcfg"));
  files->set("02-10-00-00-0b-02", entry("/configs/loft.wbcfg"));
  struct Case {
    const char* name;
    const char* raMA;
    wb::ValuePtr raM2;
    const char* path;  // null: no match
  } cases[] = {
      {"raMA in another case", "02:10:00:00:0a:01", nullptr, "/configs/attic.wbcfg"},
      {"raM2 although raMA differs", "02:10:00:00:00:99", wb::MakeString("02:10:00:00:0B:02"),
       "/configs/loft.wbcfg"},
      {"neither", "02:10:00:00:00:99", wb::MakeString("02:10:00:00:00:98"), nullptr},
      {"a raM2 that is no text", "02:10:00:00:0a:01", wb::MakeNumber(7), nullptr},
  };
  // The last row has a raMA that matches the attic entry, yet expects no match: the raM2 of
  // another kind must reject the record before any entry is compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Dictionary> record = BrowseRecord(nullptr, 120);
    record->set("raMA", wb::MakeString(c.raMA));
    if (c.raM2) record->set("raM2", c.raM2);
    EXPECT_EQ(_BaseStationHasPreviousConfig(files.get(), record.get()), c.path != nullptr);
    // Fresh for each case, so that after a failed lookup a null reference shows that nothing was
    // written to it.
    Ref<String> path;
    EXPECT_EQ(_GetConfigFilePathForBaseStation(files.get(), record.get(), &path),
              c.path ? kMXPStatus_NoError : kMXPStatus_NotFound);
    EXPECT_EQ(path ? path->str() : std::string(), c.path ? c.path : "");
  }
  EXPECT_FALSE(_BaseStationHasPreviousConfig(nullptr, BrowseRecord(nullptr, 120).get()));
}

// The dumps name each value or say it is missing; logged values never show
// a device's password.
TEST_F(AutoGuessInputTest, DumpsMarkMissingValuesAndMaskPasswords) {
  SystemLogCapture log;
  // Trace output is needed, since the dumps return at once without it. The capture is already in
  // place when the first line is logged.
  LogUtils_ApplyConfigString(".*:level=all");
  auto records = Array::create();
  records->append(BrowseRecord(wb::MakeNumber(0x40), 120));
  dlog_user__BaseStationArray("browsed", records.get());
  auto settings = Dictionary::create();
  settings->set("syPW", wb::MakeString("attic-admin-8r2q"));
  settings->set("raNm", wb::MakeString("Attic"));
  auto cache = Dictionary::create();
  // The settings sit one level down, under an address, so the check also covers masking inside
  // nested dictionaries.
  cache->set("02:10:00:00:00:01", settings);
  dlog_user__Value("cached settings", cache.get());
  LogUtils_ApplyConfigString(".*:level=notice");
  std::string all;
  for (const std::string& line : log.texts()) all += line;
  EXPECT_NE(all.find("syWV: 120"), std::string::npos) << all;
  EXPECT_NE(all.find("syVs: <Not found>"), std::string::npos) << all;
  // BrowseRecord sets neither syVs nor prob, and the dump treats them differently: syVs is marked
  // as missing, while prob is left out with its label.
  EXPECT_EQ(all.find("prob:"), std::string::npos) << all;
  EXPECT_NE(all.find("Attic"), std::string::npos) << all;
  EXPECT_EQ(all.find("attic-admin-8r2q"), std::string::npos) << all;
  // The mask must be there as well: the password's absence alone would also hold if the value had
  // never been logged.
  EXPECT_NE(all.find(kAssistantRedaction_Mask), std::string::npos) << all;
}

}  // namespace
