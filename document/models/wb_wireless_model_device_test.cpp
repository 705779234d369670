// The wireless model over a real setup controller on a read dual-band
// device model: what its load finds and what its save and its reactions
// write into the radios.
#include "document/models/wb_wireless_model.h"

#include "core/platform/localized_strings.h"
#include "core/platform/qstring_text.h"
#include "document/models/model_values.h"
#include "setup/controllers/wb_setup_controller_test_support.h"

#include <gtest/gtest.h>

// Drives the model through a setup controller that keeps real per-radio settings. A test calls
// load() for a fresh, loaded model, edits it through its setters and, where writes matter, reads
// the result back with radio(), straight from the controller. Each load() replaces the model,
// while the controller stays the same for the whole test. Radio index 1 is the 2.4 GHz radio and
// index 0 the 5 GHz one.
class WirelessModelDeviceTest : public SetupControllerTest {
 protected:
  void SetUp() override {
    SetupControllerTest::SetUp();
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    // A fatal failure in SetUp skips the test body, so no test runs without a target or with its
    // settings level refused.
    ASSERT_TRUE(target());
    ASSERT_EQ(m_controller->setSettingsLevel(3), 0);
  }
  // The controller goes in before loadData, which reads through it, and the loaded flag is set
  // last, because edits write through only once it is set. A reference from an earlier call
  // dangles after the next one.
  WBWirelessModel& load() {
    m_model = std::make_unique<WBWirelessModel>();
    m_model->setSetupController(m_controller);
    m_model->loadData();
    m_model->setDataLoaded(true);
    return *m_model;
  }
  // The status of the read is dropped, so a failed read shows up only as an unexpected text in the
  // caller's comparison.
  QString radio(uint32_t code, int index) {
    wb::ValuePtr value;
    m_controller->copyValueForSettingPath(&value, BSSettingKeyForRadio(code, index)->str().c_str());
    return ModelValue_ToVariant(value.get()).toString();
  }
  std::unique_ptr<WBWirelessModel> m_model;
};

TEST_F(WirelessModelDeviceTest, RenamedNetworkReachesEveryRadioAndTheSeparate5GHzNameStays) {
  WBWirelessModel& model = load();
  ASSERT_EQ(model.networkName(), "Dual Net");
  ASSERT_TRUE(model.wirelessOptions()->networkName5GHzIsDifferent());
  model.setNetworkName("Attic");
  ASSERT_TRUE(model.saveData());
  EXPECT_EQ(radio('raNm', 1), "Attic");       // the 2.4 GHz radio
  EXPECT_EQ(radio('raNm', 0), "Dual Net 5");  // its own name, written after the main one
  // One name for both bands: every radio gets it.
  model.wirelessOptions()->setNetworkName5GHzIsDifferent(false);
  // Clearing the flag has just copied the main name into the 5 GHz name, so this second rename
  // proves that the save follows the new main name and not that copy.
  model.setNetworkName("Loft");
  ASSERT_TRUE(model.saveData());
  EXPECT_EQ(radio('raNm', 0), "Loft");
  EXPECT_EQ(radio('raNm', 1), "Loft");
}

TEST_F(WirelessModelDeviceTest, LeavingCreateEmptiesTheNameInEveryRadio) {
  WBWirelessModel& model = load();
  // No save follows: the mode change itself must write the empty name into both radios.
  model.setNetworkMode(WBWirelessModel::kModeExtend);
  EXPECT_TRUE(model.networkName().isEmpty());
  EXPECT_EQ(radio('raNm', 0), "");
  EXPECT_EQ(radio('raNm', 1), "");
  EXPECT_FALSE(model.loadedOnceFlag());
}

TEST_F(WirelessModelDeviceTest, DualRadioChannelListsStartWithAutomatic) {
  WBWirelessOptions* options = load().wirelessOptions();
  ASSERT_TRUE(m_model->dualRadio());
  EXPECT_EQ(options->twoPointFourGigaherzChannels().value(0), "1000");
  EXPECT_EQ(options->fiveGigaherzChannels().value(0), "1000");
  // Automatic alone would give a size of 1, so this asks for at least one real channel after it.
  EXPECT_GT(options->twoPointFourGigaherzChannels().size(), 1);
  EXPECT_EQ(options->twoPointFourGigaherzChannel(), 6);
  EXPECT_EQ(options->fiveGigaherzChannel(), 36);
  EXPECT_FALSE(options->twoPointFourGigaherzChannelAuto());
}

TEST_F(WirelessModelDeviceTest, Separate5GHzNameGetsTheSuffixWithinTheByteLimit) {
  const QString suffix = QString::fromStdString(LocString_FromTable("bs5S.extension", "WaveboxSettings")->str());
  // A missing table entry that came back as its own key would make every expected name below
  // meaningless.
  ASSERT_NE(suffix, "bs5S.extension");
  const struct {
    const char* what;
    QString name;
    QString expected;
  } cases[] = {
      {"short", "Attic", "Attic" + suffix},
      {"at the limit in ASCII", QString(32, u'a'), QString(32 - UTF8ByteCount(suffix), u'a') + suffix},
      // Three-byte characters: the cut falls before the one that would pass the limit.
      {"multi-byte characters", QString(12, QChar(0x2615)),
       QString((32 - UTF8ByteCount(suffix)) / 3, QChar(0x2615)) + suffix},
  };
  // With a 4-byte suffix, for example, 28 bytes remain: 28 letters in ASCII, but 28 / 3 = 9
  // three-byte characters, giving 27 + 4 = 31 bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WBWirelessModel& model = load();
    WBWirelessOptions* options = model.wirelessOptions();
    model.setNetworkName(c.name);
    // The device loads with the flag already on, so it must go off first; otherwise turning it on
    // below would change nothing.
    options->setNetworkName5GHzIsDifferent(false);
    EXPECT_EQ(options->networkName5GHz(), c.name);  // turning it off copies the main name
    options->setNetworkName5GHzIsDifferent(true);
    EXPECT_EQ(options->networkName5GHz(), c.expected);
    EXPECT_LE(UTF8ByteCount(options->networkName5GHz()), 32);
  }
}

TEST_F(WirelessModelDeviceTest, TheDevicesOwnScanIsBoundedAndOffersNamesSorted) {
  auto record = [](const char* ssid, int channel) {
    auto entry = wb::Dictionary::create();
    // A null name leaves the key out altogether, which is not the same as an empty name.
    if (ssid) entry->set("SSID_STR", wb::MakeString(ssid));
    entry->set("BSSID", wb::MakeString("02:00:00:00:00:09"));
    entry->set("CHANNEL", wb::MakeNumber(channel));
    entry->set("CAPABILITIES", wb::MakeNumber(0x0401));
    entry->set("IE", wb::MakeData(nullptr, 0));
    return entry;
  };
  auto list = wb::Array::create();
  list->append(record("Zebra", 6));
  list->append(record("Attic", 11));
  list->append(record(nullptr, 1));                                   // no name
  list->append(record(std::string(40, 'x').c_str(), 6));              // longer than a network name can be
  list->append(record("Attic", 149));                                 // the same name on another band
  auto results = wb::Dictionary::create();
  results->set("scan", list);
  auto scan = wb::Dictionary::create();
  scan->set("scan_results", results);
  // The scan must be in place before load(), since the model picks it up while loading.
  setOriginal("raSR", scan);
  WBWirelessModel& model = load();
  EXPECT_EQ(model.networkNames(), (QStringList{"Attic", "Zebra"}));
  // Two of the five records are dropped. Both "Attic" records stay here, one for each band, though
  // the name list shows the name once.
  EXPECT_EQ(model.flattenedScanResults()->count(), 3u);
}
