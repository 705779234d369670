/*
 * Exercises the network model against a fake setup controller: settings are seeded by code or
 * path, loaded, changed through the model or its options, and read back from the model, the fake's
 * stored values or its write log. Small Internet and Wireless test models carry the properties the
 * network model observes through the document, so setting a property on one of them reaches it by
 * notification, without a load. The fixture wires the models together and registers the
 * observations before a test body runs; seeded values must be in the fake before load() to be seen
 * by it. One test without the fixture checks the IPv4 prefix and suffix helpers that split an
 * address into octet groups.
 */
#include "document/models/wb_network_model.h"

#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/ipv4_prefix_text.h"
#include "document/records/network_records_test_support.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the network model follows of the Internet and Wireless models; every
// set is announced, as a bound control's is.
class TestInternetOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shareIPv6Connection READ share WRITE setShare NOTIFY changed)
 public:
  bool share() const { return m_share; }
  void setShare(bool share) {
    m_share = share;
    emit changed();
  }
 signals:
  void changed();

 private:
  // Sharing starts on, so the IPv6 block test begins with blocking available and only has to
  // switch sharing off.
  bool m_share = true;
};

class TestInternetModel : public WBDataModel {
  Q_OBJECT
  Q_PROPERTY(QString wanIPAddress READ wanIPAddress WRITE setWanIPAddress NOTIFY wanIPAddressChanged)
  Q_PROPERTY(int connectionMethod READ connectionMethod WRITE setConnectionMethod NOTIFY connectionMethodChanged)
  Q_PROPERTY(QObject* internetOptions READ internetOptions CONSTANT)
 public:
  // Handed out as a QObject so that the observed path internetOptions.shareIPv6Connection can be
  // followed by property name. The object is a member and is not replaced, which is what CONSTANT
  // promises; only its own property changes.
  QObject* internetOptions() { return &options; }
  QString wanIPAddress() const { return m_wan; }
  void setWanIPAddress(const QString& address) {
    m_wan = address;
    emit wanIPAddressChanged();
  }
  int connectionMethod() const { return m_method; }
  void setConnectionMethod(int method) {
    m_method = method;
    emit connectionMethodChanged();
  }
  TestInternetOptions options;
 signals:
  void wanIPAddressChanged();
  void connectionMethodChanged();

 private:
  QString m_wan;
  int m_method = 0;
};

class TestWirelessModel : public WBDataModel {
  Q_OBJECT
  Q_PROPERTY(int networkMode READ networkMode WRITE setNetworkMode NOTIFY networkModeChanged)
  Q_PROPERTY(bool enableGuestNetwork READ enableGuestNetwork WRITE setEnableGuestNetwork NOTIFY
                 enableGuestNetworkChanged)
 public:
  int networkMode() const { return m_mode; }
  void setNetworkMode(int mode) {
    m_mode = mode;
    emit networkModeChanged();
  }
  bool enableGuestNetwork() const { return m_guest; }
  void setEnableGuestNetwork(bool enable) {
    m_guest = enable;
    emit enableGuestNetworkChanged();
  }
 signals:
  void networkModeChanged();
  void enableGuestNetworkChanged();

 private:
  int m_mode = 0;
  bool m_guest = false;
};

wb::ValuePtr Text(const char* text) { return wb::MakeString(text); }
wb::ValuePtr Number(int64_t number) { return wb::MakeNumber(number); }

// Builds the value stored under DRes: a dictionary whose "dhcpReservations" array has one entry
// per address, in the order given. The entries differ only in their address, so that is what the
// tests tell them apart by.
wb::Ref<wb::Dictionary> Reservations(std::initializer_list<const char*> addresses) {
  auto list = wb::Array::create();
  for (const char* address : addresses) {
    auto entry = wb::Dictionary::create();
    entry->set("description", Text("client"));
    entry->set("type", Number(2));
    entry->set("macAddress", Text("00:11:22:33:44:55"));
    entry->set("ipv4Address", Text(address));
    list->append(entry);
  }
  auto settings = wb::Dictionary::create();
  settings->set("dhcpReservations", list);
  return settings;
}

// An IPv4 entry of the bsFE list. The host sits inside a "hosts" array, and the same port text, a
// single port such as "80" or a range such as "8000-8010", serves as both public and private port.
wb::Ref<wb::Dictionary> Mapping(const char* host, const char* tcp) {
  auto entry = wb::Dictionary::create();
  entry->set("firewallEntryIsIPv6", wb::MakeBoolean(false));
  entry->set("description", Text("web"));
  entry->set("entryEnabled", wb::MakeBoolean(true));
  auto hosts = wb::Array::create();
  hosts->append(Text(host));
  entry->set("hosts", hosts);
  entry->set("tcpPublicPorts", Text(tcp));
  entry->set("tcpPrivatePorts", Text(tcp));
  return entry;
}

// An IPv6 entry of the same list. Unlike a mapping it has a plain "host" string and one "tcpPorts"
// text instead of a public and private pair, so a list mixing the two tests that both shapes are
// kept.
wb::Ref<wb::Dictionary> FirewallEntry(const char* host) {
  auto entry = wb::Dictionary::create();
  entry->set("firewallEntryIsIPv6", wb::MakeBoolean(true));
  entry->set("description", Text("ssh"));
  entry->set("host", Text(host));
  entry->set("tcpPorts", Text("22"));
  return entry;
}

class NetworkModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fake->setValueForCode('bsRM', Number(0));
    m_fake->setValueForCode('dhBg', Text("10.0.1.2"));
    m_fake->setValueForCode('dhEn', Text("10.0.1.200"));
    m_fake->setValueForCode('dhLe', Number(86400));
    // Modes 0, 1 and 3 are offered and mode 2 is hidden, which the router mode test relies on when
    // it counts the menu's entries.
    m_fake->setPossibleValues("bsRM", {0, 1, 3}, {2});
    m_model.setSetupController(m_fake);
    m_model.setDocument(&m_document);
    WBBaseModel* base = m_document.baseModel();
    base->setNetwork(&m_model);
    base->setInternet(&m_internet);
    base->setWireless(&m_wireless);
    // As the document registers its network model.
    const uint32_t kNew = kKeyValueObservingOption_New;
    for (const char* path : {"self.baseModel.internet.wanIPAddress", "self.baseModel.wireless.networkMode",
                             "self.baseModel.internet.connectionMethod",
                             "self.baseModel.internet.internetOptions.shareIPv6Connection"}) {
      KeyValue_AddObserver(&m_document, &m_model, QString::fromLatin1(path), kNew, &m_document);
    }
    // The old value is asked for as well, because the Wireless test model announces every set,
    // even of an equal value, and a repeat must be told from a real change.
    KeyValue_AddObserver(&m_document, &m_model, QStringLiteral("self.baseModel.wireless.enableGuestNetwork"),
                         kNew | kKeyValueObservingOption_Old, &m_document);
  }
  // The fake lets go of the device handle before the handle is released, so it is not left
  // pointing at a released record. The handle is null unless the test called useDeviceWith().
  void TearDown() override {
    m_fake->setDeviceHandle(nullptr);
    if (m_handle) BSRelease(m_handle);
  }

  // Clears the loaded-once flag first, so that a test can seed new values and load the same model
  // again.
  void load() {
    m_model.setLoadedOnceFlag(false);
    m_model.loadData();
  }
  WBNetworkOptions& options() { return *m_model.networkOptions(); }
  // The codes and paths written since the log was last cleared, in order.
  std::vector<std::string> written() const {
    std::vector<std::string> keys;
    for (const auto& write : m_fake->writeLog()) keys.push_back(write.key);
    return keys;
  }
  std::string writtenText(uint32_t code) const {
    const wb::Value* value = m_fake->valueForCode(code);
    return value && value->asString() ? value->asString()->str() : "<none>";
  }
  // Gives the fake a device with the listed features; call it before load(), which reads what the
  // device supports. The ASSERT leaves only this function when it fails, not the test that called
  // it. The handle is kept in m_handle for TearDown to release.
  void useDeviceWith(std::initializer_list<uint32_t> features) {
    auto record = wb::Dictionary::create();
    record->set("syVs", Text("7.9.1"));
    record->set("syWV", Number(120));
    ASSERT_EQ(BSCreateWithRecord(&m_handle, record.get()), kMXPStatus_NoError);
    for (uint32_t feature : features) BSAddFeature(m_handle, feature);
    m_fake->setDeviceHandle(m_handle);
  }

  // Members are destroyed in reverse order, so the network model goes first, while the test
  // models, the document and the fake still exist.
  std::shared_ptr<FakeSetupController> m_fake = FakeSetupController::create();
  CurrentTestDocument m_document;
  TestInternetModel m_internet;
  TestWirelessModel m_wireless;
  WBNetworkModel m_model;
  BSRef m_handle = nullptr;
};

}  // namespace

TEST(IPv4PrefixText, PrefixesAndSuffixes) {
  const struct {
    const char* address;
    int n;
    const char* prefix;
    const char* suffix;
  } rows[] = {
      {"10.0.1.1", 1, "10.", "1"},       {"10.0.1.1", 2, "10.0.", "1.1"},   {"10.0.1.1", 3, "10.0.1.", "0.1.1"},
      {"10.0.1.1", 0, "", ""},           {"10.0.1.1", 4, "", ""},           {"host", 2, "", ""},
      {"", 2, "", ""},                   {"192.168.100.254", 3, "192.168.100.", "168.100.254"},
      {"10.0.1.", 2, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.address) + " " + std::to_string(row.n));
    EXPECT_EQ(IPv4Prefix_CopySubstring(QString::fromLatin1(row.address), row.n), QString::fromLatin1(row.prefix));
    EXPECT_EQ(IPv4Suffix_CopySubstring(QString::fromLatin1(row.address), row.n), QString::fromLatin1(row.suffix));
  }
  // The range form reports failure by its location, where the copying forms answer an empty
  // string.
  EXPECT_EQ(IPv4Prefix_GetRange(QStringLiteral("host"), 2).location, kIPv4Prefix_NotFound);
}

// A lease is shown as a length and a unit, 0 for minutes, 1 for hours and 2 for days: 600 seconds
// are 10 minutes, 7200 are 2 hours, and 86400 are 1 day rather than 24 hours. 90 seconds are no
// whole number of minutes, so neither unit nor length is set. Zero shows as 0 days.
TEST_F(NetworkModelTest, LeaseUnits) {
  const struct {
    int64_t seconds;
    QVariant units;
    QVariant length;
  } rows[] = {{0, 2, 0}, {7200, 1, 2}, {86400, 2, 1}, {600, 0, 10}, {90, QVariant(), QVariant()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    // A new model for each row keeps the unit and length of the row before from showing through
    // where a lease sets neither.
    WBNetworkModel fresh;
    fresh.setSetupController(m_fake);
    m_fake->setValueForCode('dhLe', Number(row.seconds));
    fresh.loadData();
    EXPECT_EQ(fresh.networkOptions()->dhcpLeaseUnits().toLongLong(), row.units.toLongLong());
    // An invalid QVariant also converts to 0, the unit for minutes, so validity is compared
    // separately to tell the 90 second row from a lease in minutes.
    EXPECT_EQ(fresh.networkOptions()->dhcpLeaseUnits().isValid(), row.units.isValid());
    EXPECT_EQ(fresh.networkOptions()->dhcpLeaseLength().toLongLong(), row.length.toLongLong());
  }
  // A lease of zero loads and displays, but it is reported as an error on dhLe.
  m_fake->setValueForCode('dhLe', Number(0));
  load();
  auto errors = m_model.errors();
  ASSERT_EQ(errors->count(), 1u);
  const wb::Dictionary* error = errors->at(0)->asDictionary();
  EXPECT_EQ(error->get(kValidationErrorKey_ErrFormat)->asString()->str(), "gErE");
  EXPECT_EQ(error->get(kValidationErrorKey_BSSetting)->asString()->str(), "dhLe");
}

// 90 seconds cannot be expressed in the units on offer. The model therefore has to keep the stored
// number and write it back unrounded, for as long as nobody edits the lease.
TEST_F(NetworkModelTest, LeaseInSecondsGoesBackAsReadUntilEdited) {
  m_fake->setValueForCode('dhLe', Number(90));
  load();
  EXPECT_TRUE(m_model.valid()) << "a stored lease of 90 s is a lease";
  ASSERT_TRUE(m_model.saveData());
  EXPECT_EQ(m_fake->valueForCode('dhLe')->asNumber()->int64Value(), 90);

  // After an edit the length and unit decide: 2 in unit 0 is 2 × 60 = 120 seconds, and the stored
  // 90 is dropped.
  options().setDhcpLeaseLength(2);
  options().setDhcpLeaseUnits(0);
  ASSERT_TRUE(m_model.saveData());
  EXPECT_EQ(m_fake->valueForCode('dhLe')->asNumber()->int64Value(), 120);
}

// DHCP is on in modes 0 and 1, NAT in modes 0 and 2. An unknown mode such as 7 has both off, like
// mode 3. The settings that need NAT are hidden exactly when NAT is off.
TEST_F(NetworkModelTest, RouterModes) {
  const struct {
    int mode;
    bool dhcp, nat;
  } rows[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}, {7, false, false}};
  load();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    m_model.setRouterMode(row.mode);
    EXPECT_EQ(m_model.enableDHCP(), row.dhcp);
    EXPECT_EQ(m_model.enableNAT(), row.nat);
    EXPECT_EQ(m_model.shouldHideNATOnlySettings(), !row.nat);
  }
  // The menu: the mode in use is offered even when hidden.
  m_fake->setValueForCode('bsRM', Number(2));
  load();
  // The three offered modes plus the hidden mode 2, which is added at the end because it is in
  // use. Once mode 0 is loaded again the menu is back to three.
  ASSERT_EQ(m_model.routerModes().size(), 4);
  EXPECT_EQ(m_model.routerModes().at(3).toMap().value("tag").toInt(), 2);
  EXPECT_FALSE(m_model.routerModes().at(0).toMap().value("title").toString().startsWith("bsRM."));
  m_fake->setValueForCode('bsRM', Number(0));
  load();
  EXPECT_EQ(m_model.routerModes().size(), 3);
}

TEST_F(NetworkModelTest, LeavingDHCPOnlyRebuildsTheRangeFromItsOctets) {
  m_fake->setValueForCode('bsRM', Number(1));
  m_fake->setValueForCode('waIP', Text("192.168.5.20"));
  load();
  EXPECT_EQ(options().dhcpStartRange(), QStringLiteral("192.168.5.2"));
  EXPECT_EQ(options().dhcpEndRange(), QStringLiteral("192.168.5.200"));
  EXPECT_EQ(options().dhcpStartRangePrefix(), QStringLiteral("10.0."));

  // Mode 0 puts the range together from the kept fields, "10.0." with third octet 1 and last
  // octets 2 and 200, so a visit to mode 1 does not lose the private range.
  m_model.setRouterMode(0);
  EXPECT_EQ(options().dhcpStartRange(), QStringLiteral("10.0.1.2"));
  EXPECT_EQ(options().dhcpEndRange(), QStringLiteral("10.0.1.200"));
  EXPECT_TRUE(m_model.dhcpNATRange().contains(QStringLiteral("10.0.1.2")));
  EXPECT_TRUE(m_model.dhcpNATRange().contains(QStringLiteral("10.0.1.200")));
  EXPECT_TRUE(m_model.enableFirewallTable());
}

TEST_F(NetworkModelTest, DHCPOnlyMovesTheRangeIntoTheWANNetwork) {
  m_fake->setValueForCode('bsRM', Number(1));
  load();
  EXPECT_EQ(options().dhcpStartRange(), QStringLiteral("10.0.1.2")) << "no WAN address: the range stays";
  EXPECT_TRUE(written().empty());

  m_fake->setValueForCode('waIP', Text("192.168.5.20"));
  load();
  EXPECT_EQ(options().dhcpStartRange(), QStringLiteral("192.168.5.2"));
  EXPECT_EQ(options().dhcpEndRange(), QStringLiteral("192.168.5.200"));
  // The moved range is written during the load itself, start before end, with no saveData call. In
  // the load without a WAN address nothing moved, so nothing was written.
  EXPECT_EQ(written(), (std::vector<std::string>{"dhBg", "dhEn"}));
  EXPECT_EQ(writtenText('dhBg'), "192.168.5.2");

  // A new WAN address moves it again.
  m_internet.setProperty("wanIPAddress", QStringLiteral("172.16.9.4"));
  // Setting the property is enough here: the change arrives through the observed wanIPAddress
  // path, and the range is moved and written without another load.
  EXPECT_EQ(options().dhcpStartRange(), QStringLiteral("172.16.9.2"));
  EXPECT_EQ(writtenText('dhEn'), "172.16.9.200");
}

TEST_F(NetworkModelTest, PrefixMovesTheRangeAndEveryHost) {
  m_fake->setValueForCode('DRes', Reservations({"10.0.1.20", "10.0.1.21"}));
  auto entries = wb::Array::create();
  entries->append(Mapping("10.0.1.30", "80"));
  entries->append(FirewallEntry("fe80::1"));
  m_fake->setValueForCode('bsFE', entries);
  m_fake->setValueForCode('nDMZ', Text("10.0.1.40"));
  load();
  ASSERT_EQ(m_model.reservationList().size(), 2);
  ASSERT_EQ(m_model.portMappingList().size(), 2);
  m_model.setDataLoaded(true);

  options().setDhcpStartRangePrefix(QStringLiteral("192.168."));
  EXPECT_EQ(options().dhcpStartRange(), QStringLiteral("192.168.1.2"));
  EXPECT_EQ(options().dhcpEndRange(), QStringLiteral("192.168.1.200"));
  EXPECT_EQ(m_model.reservationList().at(0)->ipAddress(), QStringLiteral("192.168.1.20"));
  EXPECT_EQ(m_model.reservationList().at(1)->ipAddress(), QStringLiteral("192.168.1.21"));
  EXPECT_EQ(m_model.portMappingList().at(0)->privateIP(), QStringLiteral("192.168.1.30"));
  EXPECT_EQ(m_model.portMappingList().at(1)->ipv6Address(), QStringLiteral("fe80::1"));
  EXPECT_EQ(options().defaultHost(), QStringLiteral("192.168.1.40"));
  EXPECT_TRUE(m_model.dhcpNATRange().contains(QStringLiteral("192.168.1.200")));

  // The third octet also moves both ends and the hosts, whereas a fourth octet changes just its
  // own end of the range.
  options().setDhcpStart3rdOctet(QStringLiteral("7"));
  EXPECT_EQ(options().dhcpStartRange(), QStringLiteral("192.168.7.2"));
  EXPECT_EQ(options().dhcpEndRange(), QStringLiteral("192.168.7.200"));
  EXPECT_EQ(m_model.reservationList().at(1)->ipAddress(), QStringLiteral("192.168.7.21"));
  options().setDhcpStart4thOctet(QStringLiteral("10"));
  options().setDhcpEnd4thOctet(QStringLiteral("99"));
  EXPECT_EQ(options().dhcpStartRange(), QStringLiteral("192.168.7.10"));
  EXPECT_EQ(options().dhcpEndRange(), QStringLiteral("192.168.7.99"));
}

TEST_F(NetworkModelTest, RangeChecks) {
  const struct {
    const char* start;
    const char* end;
    const char* problem;
    const char* setting;
  } rows[] = {
      {"10.0.1.2", "10.0.1.200", nullptr, nullptr}, {"10.0.1.1", "10.0.1.200", "gErE", "dhBg"},
      {"10.0.1.2", "10.0.1.2", "gErE", "dhBg"},     {"10.0.1.100", "10.0.1.50", "gErF", "dhBg"},
      {"10.0.1", "10.0.1.200", "gErE", "dhBg"},     {"10.0.1.2", "", "gErE", "dhEn"},
  };
  load();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.start + std::string(" ") + row.end);
    // Both ends are set for every row, so no row depends on the range left by the one before.
    options().setDhcpStartRange(QString::fromLatin1(row.start));
    options().setDhcpEndRange(QString::fromLatin1(row.end));
    auto errors = m_model.errors();
    EXPECT_EQ(m_model.valid(), row.problem == nullptr);
    if (row.problem == nullptr) continue;
    ASSERT_EQ(errors->count(), 1u);
    const wb::Dictionary* error = errors->at(0)->asDictionary();
    EXPECT_EQ(error->get(kValidationErrorKey_ErrFormat)->asString()->str(), row.problem);
    EXPECT_EQ(error->get(kValidationErrorKey_BSSetting)->asString()->str(), row.setting);
  }
  options().setEnableDefaultHost(true);
  options().setDefaultHost(QStringLiteral("nas"));
  EXPECT_FALSE(m_model.valid());
  // Mode 3 runs no DHCP, so neither the empty range end left by the last row nor the default host
  // "nas" counts as an error any more.
  m_model.setRouterMode(3);
  EXPECT_TRUE(m_model.valid()) << "without DHCP nothing is checked";
}

TEST_F(NetworkModelTest, GuestNetworkStaysOutOfTheMainSubnet) {
  // The main network is 10.0.1.x, the guest network 10.0.42.x.
  m_fake->setFeature('GstN');
  m_fake->setValueForPath("WiFi.radios.[*].bsGE", Number(1));
  m_fake->setValueForCode('gnBg', Text("10.0.42.2"));
  m_fake->setValueForCode('gnEn', Text("10.0.42.100"));
  load();
  EXPECT_TRUE(m_model.guestNetworkEnabled());
  EXPECT_EQ(options().guestDHCPStart3rdOctet(), QStringLiteral("42"));
  EXPECT_TRUE(options().guestDHCPHostRange().contains(QStringLiteral("100")));

  // A null refusal means the value is accepted. Third octet 42 collides with the guest network
  // only while that is on, but guest octet 1 collides with the main network even while it is off.
  // A new prefix passes, since 172.16.1.x and 10.0.42.x differ. Paths with and without "self." or
  // "networkOptions." are judged alike, and an unrelated key such as routerMode is not checked.
  const struct {
    bool guestOn;
    const char* keyPath;
    const char* value;
    const char* refusal;
  } rows[] = {
      {true, "self.networkOptions.dhcpStart3rdOctet", "42", "vErr.dhGN"},
      {true, "networkOptions.dhcpStart3rdOctet", "42", "vErr.dhGN"},
      {false, "networkOptions.dhcpStart3rdOctet", "42", nullptr},
      {true, "networkOptions.dhcpStart3rdOctet", "43", nullptr},
      {true, "dhcpStartRangePrefix", "172.16.", nullptr},
      {false, "networkOptions.guestDHCPStart3rdOctet", "1", "vErr.gnDh"},
      {true, "guestDHCPStart3rdOctet", "5", nullptr},
      {false, "self.networkOptions.guestDHCPStartRangePrefix", "172.16.", nullptr},
      {true, "self.routerMode", "42", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.keyPath) + "=" + row.value);
    m_model.setGuestNetworkEnabled(row.guestOn);
    QVariant value = QString::fromLatin1(row.value);
    WBError error;
    EXPECT_EQ(m_model.validateValueForKeyPath(&value, QString::fromLatin1(row.keyPath), &error), row.refusal == nullptr);
    if (row.refusal == nullptr) continue;
    EXPECT_EQ(error.domain, QString::fromLatin1(kWBErrorDomain));
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.description,
              QString::fromStdString(LocString_FromTable(row.refusal, kStringTable_WaveboxSettings)->str()));
    EXPECT_NE(error.description, QString::fromLatin1(row.refusal)) << "the message, not its key";
  }
  // This is the refused value of the first row again. The refusal depends on having an error to
  // fill, so a caller that wants the check must pass one.
  m_model.setGuestNetworkEnabled(true);
  QVariant third = QStringLiteral("42");
  EXPECT_TRUE(m_model.validateValueForKeyPath(&third, QStringLiteral("networkOptions.dhcpStart3rdOctet"), nullptr))
      << "without an error to fill the value passes";
}

// Network modes 1 and 20 force router mode 3 and lock it even with two ports. Mode 3 does so only
// on a device with one port; with two ports the router mode stays 0 and can be changed. Mode 10
// leaves router mode and guest network alone even with one port.
TEST_F(NetworkModelTest, WirelessModes) {
  const struct {
    int ports;
    int networkMode;
    int routerMode;
    bool canChange;
  } rows[] = {{1, 3, 3, false}, {2, 3, 0, true}, {2, 1, 3, false}, {2, 20, 3, false}, {1, 10, 0, true}};
  m_fake->setFeature('GstN');
  m_fake->setValueForPath("WiFi.radios.[*].bsGE", Number(1));
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.ports) + " ports, mode " + std::to_string(row.networkMode));
    m_fake->setEthernetPortCount(row.ports);
    load();
    // Switched on beforehand, so that finding it off afterwards shows that the network mode turned
    // it off.
    m_model.setShowGuestDHCPRange(true);
    m_wireless.setProperty("networkMode", row.networkMode);
    EXPECT_EQ(m_model.routerMode(), row.routerMode);
    EXPECT_EQ(m_model.canChangeRouterMode(), row.canChange);
    if (row.networkMode != 10) {
      EXPECT_FALSE(m_model.guestNetworkEnabled());
      EXPECT_FALSE(m_model.showGuestDHCPRange());
    }
    // Back to 0 after each row, so that the next row's mode is always a change, even when two rows
    // use the same one.
    m_wireless.setProperty("networkMode", 0);
  }
  // Creating a network over PPPoE keeps NAT on and the mode locked.
  m_internet.setProperty("connectionMethod", 2);
  // Router mode 3 is asked for here so that the 0 expected below can only come from the model
  // putting NAT back. Network mode 1 turns the guest network off, as the rows show, and on the
  // return to 0 it must be on again because the wireless model's switch still is.
  m_model.setRouterMode(3);
  m_wireless.setProperty("enableGuestNetwork", true);
  m_wireless.setProperty("networkMode", 1);
  m_wireless.setProperty("networkMode", 0);
  EXPECT_EQ(m_model.routerMode(), 0);
  EXPECT_FALSE(m_model.canChangeRouterMode());
  EXPECT_TRUE(m_model.guestNetworkEnabled());
  EXPECT_TRUE(m_model.showGuestDHCPRange());
}

// Connection method 2 forces router mode 0 and locks it. On return to method 0, a one-port device
// with network mode 3 falls back to router mode 3, still locked. That network mode comes from the
// stored bsNM value, since the Wireless test model stays at 0 throughout.
TEST_F(NetworkModelTest, LeavingPPPoEWithTheWirelessOffKeepsAOnePortDeviceABridge) {
  m_fake->setEthernetPortCount(1);
  m_fake->setValueForPath("WiFi.radios.[*].bsNM", Number(3));
  load();
  m_internet.setProperty("connectionMethod", 2);
  EXPECT_EQ(m_model.routerMode(), 0);
  EXPECT_FALSE(m_model.canChangeRouterMode());
  m_internet.setProperty("connectionMethod", 0);
  EXPECT_EQ(m_model.routerMode(), 3);
  EXPECT_FALSE(m_model.canChangeRouterMode());

  // There is no load in between, so the port count has to be looked up when the connection method
  // changes. With two ports the router mode stays 0 and is unlocked.
  m_fake->setEthernetPortCount(2);
  m_internet.setProperty("connectionMethod", 2);
  m_internet.setProperty("connectionMethod", 0);
  EXPECT_EQ(m_model.routerMode(), 0);
  EXPECT_TRUE(m_model.canChangeRouterMode());
}

TEST_F(NetworkModelTest, GuestSwitchIsWrittenThroughWhenItChanges) {
  m_fake->setFeature('GstN');
  load();
  // Clearing the log after the load leaves only the switch's own write to be counted. It appears
  // at once, without saveData.
  m_fake->clearWriteLog();
  m_wireless.setProperty("enableGuestNetwork", true);
  EXPECT_TRUE(m_model.guestNetworkEnabled());
  EXPECT_TRUE(m_model.showGuestDHCPRange());
  EXPECT_EQ(written(), (std::vector<std::string>{"WiFi.radios.[*].bsGE"}));
  m_wireless.setProperty("enableGuestNetwork", true);
  EXPECT_EQ(written().size(), 1u) << "the same value again writes nothing";
}

// The ip6N feature brings the IPv6 block switch but not the Teredo one. Router mode 3 has no NAT,
// so the block is the only thing here that keeps the firewall table and the network options
// enabled.
TEST_F(NetworkModelTest, IPv6BlockFollowsSharingAndTheDevice) {
  useDeviceWith({'ip6N'});
  m_fake->setValueForCode('6cfg', Number(3));
  m_fake->setValueForCode('6sfw', wb::MakeBoolean(true));
  m_fake->setValueForCode('bsRM', Number(3));
  load();
  EXPECT_TRUE(options().supportsIPv6BlockIncoming());
  EXPECT_TRUE(options().showIPv6BlockIncoming());
  EXPECT_TRUE(options().ipV6BlockIncoming());
  EXPECT_FALSE(options().supportsAllowTeredo());
  EXPECT_TRUE(m_model.enableFirewallTable()) << "the IPv6 block needs the table in bridge mode";
  EXPECT_TRUE(m_model.enableNetworkOptions());

  // Reaches the model through the nested internetOptions path. With sharing off the block is both
  // cleared and disabled, and the table and options go with it.
  m_internet.options.setShare(false);
  EXPECT_FALSE(options().ipV6BlockIncoming());
  EXPECT_FALSE(options().canEnableIPv6BlockIncoming());
  EXPECT_FALSE(m_model.enableFirewallTable());
  EXPECT_FALSE(m_model.enableNetworkOptions());
}

TEST_F(NetworkModelTest, SaveWritesEveryValue) {
  m_fake->setValueForCode('naFl', Number(6));
  m_fake->setValueForCode('nDMZ', Text("10.0.1.40"));
  m_fake->setValueForCode('DRes', Reservations({"10.0.1.20"}));
  load();
  options().setEnableNATPMP(true);
  options().setEnableDefaultHost(false);
  m_model.setEnableTimedAccessControl(true);
  m_fake->clearWriteLog();
  ASSERT_TRUE(m_model.saveData());
  // The log is compared as a whole, so the order of the writes is part of what is checked. bsFE is
  // written although no entries were seeded.
  EXPECT_EQ(written(), (std::vector<std::string>{"bsRM", "WiFi.radios.[*].bsAT", "naFl", "nDMZ", "dhBg", "dhEn",
                                                 "dhLe", "bsFE", "DRes"}));
  // Enabling NAT-PMP adds bit 1 to the stored flags and keeps the others: 6 | 1 = 7.
  EXPECT_EQ(m_fake->valueForCode('naFl')->asNumber()->int64Value(), 7);
  EXPECT_EQ(writtenText('nDMZ'), "");
  EXPECT_EQ(m_fake->valueForCode('dhLe')->asNumber()->int64Value(), 86400);
  const wb::Dictionary* reservations = m_fake->valueForCode('DRes')->asDictionary();
  ASSERT_TRUE(reservations);
  EXPECT_EQ(reservations->get("dhcpReservations")->asArray()->count(), 1u);

  // A failing write ends the save there.
  m_fake->clearWriteLog();
  // naFl is third in the save order. The failed attempt is still logged, so finding it last shows
  // that nothing after it was tried.
  m_fake->injectStatus(FakeSetupController::Operation::SetBSSetting, kMXPStatus_BadArgument, "naFl", 1);
  EXPECT_FALSE(m_model.saveData());
  EXPECT_EQ(written().back(), "naFl");
}

TEST_F(NetworkModelTest, FirewallEntriesRoundTripAndAnnounceTheirIndexes) {
  auto entries = wb::Array::create();
  entries->append(Mapping("10.0.1.30", "80"));
  entries->append(Mapping("10.0.1.31", "8000-8010"));
  entries->append(FirewallEntry("fe80::1"));
  m_fake->setValueForCode('bsFE', entries);
  load();

  // Copies the kind and indexes out of each change, because the change is only lent to the
  // observer for the call.
  struct Recorder : KeyValueObserving {
    std::vector<std::pair<KeyValueChangeKind, QList<int>>> changes;
    void observeValueForKeyPath(const QString&, QObject*, const KeyValueChange& change, void*) override {
      changes.emplace_back(change.kind, change.indexes);
    }
  } recorder;
  // Registered after the load, so the recorder sees just the changes made below.
  KeyValue_AddObserver(&m_model, &recorder, QStringLiteral("portMappings"), kKeyValueObservingOption_New);

  auto exported = m_model.firewallEntries();
  ASSERT_EQ(exported->count(), 3u);
  EXPECT_TRUE(exported->at(0)->asDictionary()->isMutable());
  // Another pane switches the second mapping off and hands the list back.
  exported->at(1)->asDictionary()->set("entryEnabled", wb::MakeBoolean(false));
  m_model.setFirewallEntries(exported.get());
  ASSERT_EQ(m_model.portMappingList().size(), 3);
  EXPECT_TRUE(m_model.portMappingList().at(0)->enableMapping());
  EXPECT_FALSE(m_model.portMappingList().at(1)->enableMapping());
  EXPECT_TRUE(m_model.portMappingList().at(2)->firewallEntryIsIPv6());
  // Setting the list replaces all of it, even though one entry differs: the old indexes are
  // announced as removed first, then the new ones as inserted. An observer has to handle them in
  // that order.
  ASSERT_EQ(recorder.changes.size(), 2u);
  EXPECT_EQ(recorder.changes[0].first, KeyValueChangeKind::Removal);
  EXPECT_EQ(recorder.changes[0].second, (QList<int>{0, 1, 2}));
  EXPECT_EQ(recorder.changes[1].first, KeyValueChangeKind::Insertion);
  EXPECT_EQ(recorder.changes[1].second, (QList<int>{0, 1, 2}));
  EXPECT_EQ(m_model.firewallEntries()->at(2)->asDictionary()->get("host")->asString()->str(), "fe80::1");

  // One taken out is the caller's, announced at its index.
  std::unique_ptr<WBPortMapping> taken = m_model.takePortMapping(1);
  ASSERT_TRUE(taken);
  // A mapping that kept its Qt parent would be deleted by it as well as by the unique_ptr.
  EXPECT_EQ(taken->parent(), nullptr);
  EXPECT_EQ(m_model.portMappingList().size(), 2);
  EXPECT_EQ(recorder.changes.back().second, (QList<int>{1}));
  // Two mappings remain, so index 5 is out of range and gives null.
  EXPECT_EQ(m_model.takePortMapping(5), nullptr);
}

#include "wb_network_model_test.moc"
