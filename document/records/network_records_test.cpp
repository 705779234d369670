/*
 * Exercises three kinds of network record, the DHCP options, the DHCP reservations and the port
 * mappings, together with the transformers that present their types. New reservations and mappings
 * take a proposed address from the current document while they are being constructed, so the
 * fixture puts a small network model behind a test document, and a test that changes the range
 * does so before it makes the record. The plain TESTs run without that model and see null
 * proposals. The other tests fill records by hand and check validity, independent copies and the
 * dictionaries written and read back.
 */
#include "document/models/key_value_observing.h"
#include "document/records/network_records_test_support.h"
#include "document/records/wb_dhcp_reservation.h"
#include "document/records/wb_network_options.h"
#include "document/records/wb_port_mapping.h"
#include "document/transformers/wb_dhcp_reservation_transformers.h"
#include "document/transformers/wb_port_mapping_transformers.h"

#include <gtest/gtest.h>

#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The two values the records read of a current document's network model.
class TestNetworkModel : public WBDataModel {
  Q_OBJECT
  Q_PROPERTY(WBNetworkOptions* networkOptions READ networkOptions CONSTANT)
  Q_PROPERTY(QVariantList dhcpReservations READ dhcpReservations CONSTANT)
 public:
  // The getter is const but the property's type is a pointer to non-const, hence the cast; the
  // tests also change the live range through this pointer.
  WBNetworkOptions* networkOptions() const { return const_cast<WBNetworkOptions*>(&m_options); }
  QVariantList dhcpReservations() const {
    QVariantList list;
    // The list carries bare pointers while the model keeps ownership, so it must not outlive the
    // model.
    for (const auto& reservation : m_reservations) list << QVariant::fromValue(reservation.get());
    return list;
  }
  void reserve(const QString& address) {
    // Constructing the reservation already proposes an address from the current document; the
    // setter then replaces it with the one to be taken. The unique_ptr keeps each object in place
    // when the vector grows.
    m_reservations.push_back(std::make_unique<WBDHCPReservation>());
    m_reservations.back()->setIpAddress(address);
  }

 private:
  WBNetworkOptions m_options;
  std::vector<std::unique_ptr<WBDHCPReservation>> m_reservations;
};

class NetworkRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_document.baseModel()->setNetwork(&m_network);
    m_network.networkOptions()->setDhcpStartRange(QStringLiteral("10.0.1.2"));
    m_network.networkOptions()->setDhcpEndRange(QStringLiteral("10.0.1.200"));
  }
  WBNetworkOptions& options() { return *m_network.networkOptions(); }

  CurrentTestDocument m_document;
  TestNetworkModel m_network;
};

// Counts the notifications of one key path.
struct Counter : KeyValueObserving {
  int count = 0;
  void observeValueForKeyPath(const QString&, QObject*, const KeyValueChange&, void*) override { ++count; }
};

QString Text(const wb::Dictionary* entry, const char* key) {
  const wb::Value* value = entry->get(key);
  return value && value->asString() ? QString::fromStdString(value->asString()->str()) : QStringLiteral("<none>");
}

}  // namespace

TEST(WBNetworkOptions, CopyKeepsTheLoadedFlagAndOwnsItsErrors) {
  WBNetworkOptions source;
  source.setDhcpStartRange(QStringLiteral("10.0.1.2"));
  source.setDhcpLeaseLength(7);
  source.setDhcpLeaseUnits(2);
  source.setIpV6BlockIncoming(true);
  auto errors = wb::Array::create();
  errors->append(WBDataModel::createErrorForSetting('gErE', 'dhBg'));
  source.setErrors(errors);
  source.setValid(false);
  // Set after the other values because a loaded record counts its edits: set earlier, it would
  // make the source look changed, which the last check rules out.
  source.setDataLoaded(true);

  auto copy = source.copy();
  EXPECT_TRUE(copy->dataLoaded());
  EXPECT_FALSE(copy->modelChanged()) << "taking the copy is no edit";
  EXPECT_FALSE(copy->storedValid());
  EXPECT_EQ(copy->dhcpStartRange(), QStringLiteral("10.0.1.2"));
  EXPECT_EQ(copy->dhcpLeaseLength(), QVariant(7));
  EXPECT_TRUE(copy->ipV6BlockIncoming());
  ASSERT_TRUE(copy->storedErrors());
  // Different pointers for the array and for its element, with equal contents, show a deep copy. A
  // shared array would be emptied in the source too by the removeAll below.
  EXPECT_NE(copy->storedErrors().get(), source.storedErrors().get());
  ASSERT_EQ(copy->storedErrors()->count(), 1u);
  EXPECT_NE(copy->storedErrors()->at(0), source.storedErrors()->at(0));
  EXPECT_TRUE(copy->storedErrors()->at(0)->equals(*source.storedErrors()->at(0)));

  copy->setDhcpStartRange(QStringLiteral("192.168.1.2"));
  copy->storedErrors()->removeAll();
  EXPECT_TRUE(copy->modelChanged()) << "a copy of a loaded record counts its edits";
  EXPECT_EQ(source.dhcpStartRange(), QStringLiteral("10.0.1.2"));
  EXPECT_EQ(source.storedErrors()->count(), 1u);
  EXPECT_FALSE(source.modelChanged());
}

// Each row departs from a valid reservation in one respect. Hosts 0, 1 and 255 are refused while 2
// and 254 pass, so both edges are covered. A MAC address needs 17 characters and also six pairs of
// hex digits, with colons or dashes between them. The identifier that counts is the one of the
// reservation's type: for type 1 a MAC address does not make up for a missing client ID.
TEST_F(NetworkRecordsTest, ReservationValidity) {
  const struct {
    const char* what;
    qint64 type;
    const char* mac;
    const char* clientID;
    const char* address;
    const char* description;
    bool valid;
  } rows[] = {
      {"host .0", 2, "00:11:22:33:44:55", "", "10.0.1.0", "tv", false},
      {"host .1", 2, "00:11:22:33:44:55", "", "10.0.1.1", "tv", false},
      {"host .255", 2, "00:11:22:33:44:55", "", "10.0.1.255", "tv", false},
      {"host .2", 2, "00:11:22:33:44:55", "", "10.0.1.2", "tv", true},
      {"host .254", 2, "00:11:22:33:44:55", "", "10.0.1.254", "tv", true},
      {"no address", 2, "00:11:22:33:44:55", "", "", "tv", false},
      {"address text", 2, "00:11:22:33:44:55", "", "10.0.1", "tv", false},
      {"no description", 2, "00:11:22:33:44:55", "", "10.0.1.9", "", false},
      {"MAC of 16 characters", 2, "00:11:22:33:44:5", "", "10.0.1.9", "tv", false},
      {"MAC of 17 without six pairs", 2, "00:11:22:33:44:5g", "", "10.0.1.9", "tv", false},
      {"MAC of 17 in other groups", 2, "0011:22:33:44:55:", "", "10.0.1.9", "tv", false},
      {"MAC with dashes", 2, "00-11-22-33-44-55", "", "10.0.1.9", "tv", true},
      {"client ID without one, MAC set", 1, "00:11:22:33:44:55", "", "10.0.1.9", "tv", false},
      {"client ID", 1, "", "printer-1", "10.0.1.9", "tv", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WBDHCPReservation reservation;
    reservation.setReservationType(row.type);
    reservation.setMacAddress(QString::fromLatin1(row.mac));
    reservation.setClientID(QString::fromLatin1(row.clientID));
    reservation.setIpAddress(QString::fromLatin1(row.address));
    reservation.setDescription(QString::fromLatin1(row.description));
    EXPECT_EQ(reservation.isValid(), row.valid);
    // Read after isValid(), so it shows that the stored flag agrees with the answer just computed.
    EXPECT_EQ(reservation.storedValid(), row.valid);
  }
}

TEST_F(NetworkRecordsTest, ReservationAnnouncesValidityAndNeverCountsAsChanged) {
  WBDHCPReservation reservation;
  // For the options record this flag makes edits count as changes; here modelChanged() has to stay
  // false in spite of it.
  reservation.setDataLoaded(true);
  Counter valid;
  KeyValue_AddObserver(&reservation, &valid, QStringLiteral("valid"), kKeyValueObservingOption_New);
  reservation.setMacAddress(QStringLiteral("00:11:22:33:44:55"));
  EXPECT_EQ(valid.count, 0) << "still invalid: nothing to announce";
  reservation.setDescription(QStringLiteral("tv"));
  // The description is the last missing part, so validity flips to true and is announced once. The
  // address ending in .1 below flips it back, which makes two.
  EXPECT_EQ(valid.count, 1);
  EXPECT_TRUE(reservation.property("valid").toBool());
  reservation.setIpAddress(QStringLiteral("10.0.1.1"));
  EXPECT_EQ(valid.count, 2);
  EXPECT_FALSE(reservation.property("valid").toBool());
  EXPECT_FALSE(reservation.modelChanged());
}

TEST_F(NetworkRecordsTest, ReservationDeviceForm) {
  WBDHCPReservation byClient;
  byClient.setReservationType(WBDHCPReservation::kTypeClientID);
  byClient.setDescription(QStringLiteral("printer"));
  byClient.setClientID(QStringLiteral("id-7"));
  // Set although the type is by client ID, to show that the saved dictionary holds the identifier
  // of the type and drops the other.
  byClient.setMacAddress(QStringLiteral("00:11:22:33:44:55"));
  byClient.setIpAddress(QStringLiteral("10.0.1.7"));
  auto saved = byClient.saveDataDictionary();
  EXPECT_FALSE(saved->isMutable());
  EXPECT_FALSE(saved->contains(kDHCPReservationKey_MACAddress));
  EXPECT_EQ(Text(saved.get(), kDHCPReservationKey_ClientID), QStringLiteral("id-7"));
  EXPECT_EQ(saved->get(kDHCPReservationKey_Type)->asNumber()->int64Value(), 1);

  auto read = WBDHCPReservation::fromDictionary(saved.get());
  EXPECT_EQ(read->reservationType(), 1);
  EXPECT_EQ(read->description(), QStringLiteral("printer"));
  EXPECT_EQ(read->ipAddress(), QStringLiteral("10.0.1.7"));
  // The key was left out on saving, so reading gives a null string and not an empty one.
  EXPECT_TRUE(read->macAddress().isNull());

  // A value that is missing is left out rather than written as nothing.
  WBDHCPReservation unnamed;
  // Clears the address proposed from the fixture's range; without this the dictionary would
  // contain an IPv4 address.
  unnamed.setIpAddress(QString());
  unnamed.setMacAddress(QStringLiteral("00:11:22:33:44:55"));
  auto partial = unnamed.saveDataDictionary();
  EXPECT_FALSE(partial->contains(kDHCPReservationKey_Description));
  EXPECT_FALSE(partial->contains(kDHCPReservationKey_IPv4Address));
  EXPECT_FALSE(partial->contains(kDHCPReservationKey_ClientID));
  EXPECT_EQ(Text(partial.get(), kDHCPReservationKey_MACAddress), QStringLiteral("00:11:22:33:44:55"));
}

TEST_F(NetworkRecordsTest, NewReservationProposesTheFirstFreeAddress) {
  m_network.reserve(QStringLiteral("10.0.1.2"));
  m_network.reserve(QStringLiteral("10.0.1.3"));
  // The temporary looks for its address when it is constructed: .2 and .3 are taken, so .4 is the
  // first free one.
  EXPECT_EQ(WBDHCPReservation().ipAddress(), QStringLiteral("10.0.1.4"));
  EXPECT_EQ(WBDHCPReservation().reservationType(), WBDHCPReservation::kTypeMACAddress);

  // The range is now .2 to .3, both reserved, so the search ends with no proposal and does not go
  // past the end.
  options().setDhcpEndRange(QStringLiteral("10.0.1.3"));
  EXPECT_TRUE(WBDHCPReservation().ipAddress().isNull()) << "every address of the range is reserved";

  // Blank host parts: the range runs from .2 to .200 of the network part.
  options().setDhcpStartRange(QStringLiteral("10.0.1."));
  options().setDhcpEndRange(QStringLiteral("10.0.1."));
  // The reservations of .2 and .3 still stand, so the walk from .2 again arrives at .4.
  EXPECT_EQ(WBDHCPReservation().ipAddress(), QStringLiteral("10.0.1.4"));

  // The walk stops at the last address instead of wrapping round.
  m_network.reserve(QStringLiteral("255.255.255.254"));
  m_network.reserve(QStringLiteral("255.255.255.255"));
  options().setDhcpStartRange(QStringLiteral("255.255.255.254"));
  options().setDhcpEndRange(QStringLiteral("255.255.255.255"));
  EXPECT_TRUE(WBDHCPReservation().ipAddress().isNull());

  // Only the start is bad here, while the end remains a proper address; one bound that does not
  // parse is enough to give no proposal.
  options().setDhcpStartRange(QStringLiteral("host"));
  EXPECT_TRUE(WBDHCPReservation().ipAddress().isNull()) << "a range that does not parse";
}

// Covers two ways of having no network model: no current document at all, then a document whose
// base model was given no network. The fixture would supply one, so this is a plain TEST.
TEST(WBDHCPReservation, WithoutDocumentProposesNoAddress) {
  EXPECT_TRUE(WBDHCPReservation().ipAddress().isNull());
  CurrentTestDocument withoutNetworkPane;
  EXPECT_TRUE(WBDHCPReservation().ipAddress().isNull());
}

TEST(WBDHCPReservation, CopyIsIndependent) {
  WBDHCPReservation source;
  source.setDescription(QStringLiteral("tv"));
  source.setReservationType(1);
  source.setClientID(QStringLiteral("c"));
  source.setIpAddress(QStringLiteral("10.0.1.9"));
  source.setBeingObserved(true);
  auto copy = source.copy();
  // Comparing the saved dictionaries covers the type, description, client ID and address in one
  // step; beingObserved is checked separately below.
  EXPECT_EQ(copy->saveDataDictionary()->equals(*source.saveDataDictionary()), true);
  EXPECT_TRUE(copy->beingObserved());
  copy->setDescription(QStringLiteral("radio"));
  EXPECT_EQ(source.description(), QStringLiteral("tv"));
}

// The index is the type minus one, so types 1 and 2 give 0 and 1. The reversed transformer swaps
// the order and gives 1 and 0, and it works in one direction only.
TEST(WBDHCPReservationTransformers, TypeAndIndex) {
  const WBDHCPReservationTypeToIndexTransformer toIndex;
  const WBDHCPReservationTypeToIndexReversedTransformer reversed;
  EXPECT_TRUE(toIndex.allowsReverseTransformation());
  EXPECT_FALSE(reversed.allowsReverseTransformation());
  const struct {
    qint64 type, index, reversed;
  } rows[] = {{1, 0, 1}, {2, 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(toIndex.transformedValue(row.type).toLongLong(), row.index);
    EXPECT_EQ(toIndex.reverseTransformedValue(row.index).toLongLong(), row.type);
    EXPECT_EQ(reversed.transformedValue(row.type).toLongLong(), row.reversed);
  }
}

TEST_F(NetworkRecordsTest, NewPortMappingProposesHost201OfTheNetwork) {
  EXPECT_EQ(WBPortMapping().privateIP(), QStringLiteral("10.0.1.201"));
  options().setDhcpStartRange(QStringLiteral("172.16.4.10"));
  EXPECT_EQ(WBPortMapping().privateIP(), QStringLiteral("172.16.4.201"));
}

TEST(WBPortMapping, WithoutDocumentProposesNoHost) {
  WBPortMapping mapping;
  EXPECT_TRUE(mapping.privateIP().isNull());
  EXPECT_EQ(mapping.types().size(), 2);
  EXPECT_EQ(mapping.services().size(), 25);
}

TEST(WBPortMapping, Validity) {
  struct Row {
    const char* what;
    std::function<void(WBPortMapping&)> fill;
    bool valid;
  };
  // Returns a function that fills a mapping, so that a row can be written as data. The closure
  // copies the pointers and not the text, which works because the rows pass string literals.
  const auto ipv4 = [](const char* pubTCP, const char* privTCP, const char* pubUDP, const char* privUDP) {
    return [=](WBPortMapping& m) {
      m.setPrivateIP(QStringLiteral("10.0.1.5"));
      m.setPublicTCP(QString::fromLatin1(pubTCP));
      m.setPrivateTCP(QString::fromLatin1(privTCP));
      m.setPublicUDP(QString::fromLatin1(pubUDP));
      m.setPrivateUDP(QString::fromLatin1(privUDP));
    };
  };
  // The IPv6 counterpart: one address, and either all traffic allowed or ports given per protocol,
  // without a public and a private side.
  const auto ipv6 = [](const char* address, bool all, const char* tcp, const char* udp) {
    return [=](WBPortMapping& m) {
      m.setFirewallEntryIsIPv6(true);
      m.setIpv6Address(QString::fromLatin1(address));
      m.setIpv6AllowAll(all);
      m.setTcpPorts(QString::fromLatin1(tcp));
      m.setUdpPorts(QString::fromLatin1(udp));
    };
  };
  // For IPv4 a protocol counts when both its public and its private ports are given. One complete
  // pair is enough, but half a pair spoils the mapping even when the other protocol is complete.
  // An IPv6 entry needs an IPv6 address and either allow-all or some ports.
  const Row rows[] = {
      {"TCP only", ipv4("80", "8080", "", ""), true},
      {"UDP only", ipv4("", "", "137-138", "137-138"), true},
      {"both", ipv4("80", "80", "53", "53"), true},
      {"TCP with half of UDP", ipv4("80", "80", "53", ""), false},
      {"UDP with half of TCP", ipv4("80", "", "53", "53"), false},
      {"no ports", ipv4("", "", "", ""), false},
      {"host that does not parse",
       [&](WBPortMapping& m) {
         // Starts from a valid TCP mapping and then overwrites the address, so the host is the one
         // thing wrong.
         ipv4("80", "80", "", "")(m);
         m.setPrivateIP(QStringLiteral("10.0.1"));
       },
       false},
      {"IPv6 without ports or allow-all", ipv6("fe80::1", false, "", ""), false},
      {"IPv6 allowing all", ipv6("fe80::1", true, "", ""), true},
      {"IPv6 with UDP ports", ipv6("2001:db8::5", false, "", "500"), true},
      {"IPv6 with an IPv4 host", ipv6("10.0.1.5", true, "", ""), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WBPortMapping mapping;
    mapping.setDescription(QStringLiteral("web"));
    row.fill(mapping);
    EXPECT_EQ(mapping.isValid(), row.valid);
    // Run for each row, but telling for the valid ones: removing the description alone has to make
    // them invalid.
    mapping.setDescription(QString());
    EXPECT_FALSE(mapping.isValid()) << "no description";
  }
}

TEST(WBPortMapping, EntryDictionariesBothWays) {
  // Made without a document, so there is no proposed address, and the dictionary below is expected
  // to have no hosts.
  WBPortMapping unset;
  unset.setEnableMapping(true);
  auto ipv4 = unset.saveDataDictionary();
  // Unlike the dictionary of a reservation, which is immutable, this one may still be changed by
  // the caller.
  EXPECT_TRUE(ipv4->isMutable());
  EXPECT_FALSE(ipv4->get(kFirewallEntryKey_IsIPv6)->asBoolean()->value());
  for (const char* key : {kFirewallEntryKey_UDPPublicPorts, kFirewallEntryKey_TCPPublicPorts,
                          kFirewallEntryKey_UDPPrivatePorts, kFirewallEntryKey_TCPPrivatePorts,
                          kFirewallEntryKey_ServiceName, kFirewallEntryKey_ServiceType}) {
    EXPECT_EQ(Text(ipv4.get(), key), QString()) << key;
  }
  EXPECT_FALSE(ipv4->contains(kFirewallEntryKey_Description));
  EXPECT_FALSE(ipv4->contains(kFirewallEntryKey_Hosts));
  EXPECT_FALSE(ipv4->contains(kFirewallEntryKey_Host));
  EXPECT_TRUE(ipv4->get(kFirewallEntryKey_Enabled)->asBoolean()->value());

  WBPortMapping mapping;
  mapping.setDescription(QStringLiteral("web"));
  // Two addresses in one string become an array of two hosts when saved, and reading joins them
  // again with a comma and a space.
  mapping.setPrivateIP(QStringLiteral("10.0.1.5, 10.0.1.6"));
  mapping.setPublicTCP(QStringLiteral("80"));
  mapping.setPrivateTCP(QStringLiteral("8080"));
  mapping.setAdvertiseGlobally(true);
  auto saved = mapping.saveDataDictionary();
  ASSERT_TRUE(saved->get(kFirewallEntryKey_Hosts)->asArray());
  EXPECT_EQ(saved->get(kFirewallEntryKey_Hosts)->asArray()->count(), 2u);
  auto read = WBPortMapping::fromEntryDictionary(saved.get());
  EXPECT_FALSE(read->firewallEntryIsIPv6());
  EXPECT_EQ(read->privateIP(), QStringLiteral("10.0.1.5, 10.0.1.6"));
  EXPECT_EQ(read->publicTCP(), QStringLiteral("80"));
  EXPECT_TRUE(read->advertiseGlobally());
  // Enabling was not set on this mapping, so it is saved and read back as off, unlike the first
  // one above.
  EXPECT_FALSE(read->enableMapping());
  // Saving what was read gives an equal dictionary, so the round trip loses none of the saved
  // keys.
  EXPECT_TRUE(read->saveDataDictionary()->equals(*saved));

  WBPortMapping firewall;
  firewall.setFirewallEntryIsIPv6(true);
  firewall.setIpv6Address(QStringLiteral("fe80::1"));
  firewall.setTcpPorts(QStringLiteral("22"));
  auto ipv6 = firewall.saveDataDictionary();
  EXPECT_TRUE(ipv6->get(kFirewallEntryKey_IsIPv6)->asBoolean()->value());
  EXPECT_EQ(Text(ipv6.get(), kFirewallEntryKey_Host), QStringLiteral("fe80::1"));
  EXPECT_EQ(Text(ipv6.get(), kFirewallEntryKey_UDPPorts), QString());
  EXPECT_FALSE(ipv6->get(kFirewallEntryKey_AllowAll)->asBoolean()->value());
  // Keys of the IPv4 form must not appear in an IPv6 entry, not even as empty values.
  for (const char* key : {kFirewallEntryKey_Enabled, kFirewallEntryKey_Hosts, kFirewallEntryKey_TCPPublicPorts,
                          kFirewallEntryKey_ServiceType, kFirewallEntryKey_Advertise}) {
    EXPECT_FALSE(ipv6->contains(key)) << key;
  }
  auto back = WBPortMapping::fromEntryDictionary(ipv6.get());
  EXPECT_TRUE(back->firewallEntryIsIPv6());
  EXPECT_EQ(back->tcpPorts(), QStringLiteral("22"));
  // isNull() is stricter than comparing with QString(), which an empty string would also satisfy.
  EXPECT_TRUE(back->privateIP().isNull());

  auto empty = wb::Dictionary::create();
  auto blank = WBPortMapping::fromEntryDictionary(empty.get());
  // Without the key that tells the families apart, an entry is read as IPv4.
  EXPECT_FALSE(blank->firewallEntryIsIPv6());
  EXPECT_TRUE(blank->description().isNull());
  EXPECT_TRUE(blank->publicUDP().isNull());
}

TEST(WBPortMapping, PresetServiceKeepsTheTypedTitle) {
  const QVariantMap fileSharing = WBPortMapping::sharedFirewallServices().at(0).toMap();
  ASSERT_EQ(fileSharing.value("type").toString(), QStringLiteral("Personal File Sharing"));
  WBPortMapping mapping;
  mapping.setDescription(QStringLiteral("My files"));
  // False keeps the description the user typed while ports and service type come from the preset;
  // the call further down leaves the argument out and gets the preset's title.
  mapping.setWithServiceDictionary(fileSharing, false);
  EXPECT_EQ(mapping.description(), QStringLiteral("My files"));
  EXPECT_EQ(mapping.publicTCP(), QStringLiteral("548"));
  // The preset's TCP port goes to both the public and the private side.
  EXPECT_EQ(mapping.privateTCP(), QStringLiteral("548"));
  EXPECT_EQ(mapping.publicUDP(), QString());
  EXPECT_EQ(mapping.serviceType(), QStringLiteral("_vfpovertcp._tcp"));
  EXPECT_TRUE(mapping.serviceName().isNull());

  mapping.setWithServiceDictionary(fileSharing);
  EXPECT_NE(mapping.description(), QStringLiteral("My files"));
  // A title that still began with this prefix would be the raw lookup key.
  EXPECT_FALSE(mapping.description().startsWith(QStringLiteral("firewall.service."))) << "a localized title";

  WBPortMapping firewall;
  firewall.setFirewallEntryIsIPv6(true);
  // The entry's family decides where the ports go: for IPv6 they fill the plain TCP and UDP lists,
  // and the public and private fields stay null.
  firewall.setWithServiceDictionary(WBPortMapping::sharedFirewallServices().at(1).toMap(), false);
  EXPECT_EQ(firewall.tcpPorts(), QStringLiteral("139, 445"));
  EXPECT_EQ(firewall.udpPorts(), QStringLiteral("137-138"));
  EXPECT_TRUE(firewall.publicTCP().isNull());
}

TEST(WBPortMappingTransformers, FollowTheEntryFamily) {
  const WBPortMappingTypeTransform type;
  const QString ipv6Title = type.transformedValue(true).toString();
  const QString ipv4Title = type.transformedValue(false).toString();
  EXPECT_NE(ipv6Title, ipv4Title);
  EXPECT_NE(ipv6Title, QStringLiteral("IPv6Firewall")) << "a localized title";
  // Ties the titles to their places in the shared list: IPv4 first, IPv6 second.
  EXPECT_EQ(ipv4Title, WBPortMapping::sharedTypes().at(0));
  EXPECT_EQ(ipv6Title, WBPortMapping::sharedTypes().at(1));
  EXPECT_TRUE(type.reverseTransformedValue(ipv6Title).toBool());
  EXPECT_FALSE(type.reverseTransformedValue(ipv4Title).toBool());
  // An unknown title falls back to false, the IPv4 side.
  EXPECT_FALSE(type.reverseTransformedValue(QStringLiteral("other")).toBool());

  const WBFirewallEntryTypeTabIdentifierTransformer side;
  // Fixed identifiers, compared literally, whereas the titles above are localized and compared
  // only with each other and the shared list.
  EXPECT_EQ(side.transformedValue(true).toString(), QStringLiteral("IPv6"));
  EXPECT_EQ(side.transformedValue(false).toString(), QStringLiteral("IPv4"));
  const WBFirewallEntryTypeTransformer family;
  EXPECT_FALSE(family.transformedValue(true).toString().isEmpty());
  EXPECT_NE(family.transformedValue(true), family.transformedValue(false));
}

#include "network_records_test.moc"

// The pop-up's titles in type order: 1 by client identifier, 2 by MAC address.
TEST(WBDHCPReservation, PopUpTitlesNameTheTypesInOrder) {
  const WBDHCPReservation reservation;
  // The positions have to match the type-to-index transformer, under which type 1 has index 0 and
  // type 2 has index 1; swapping the titles would label each type with the other's name.
  const QStringList titles = reservation.reservationTypeValues();
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0], QStringLiteral("DHCP client ID"));
  EXPECT_EQ(titles[1], QStringLiteral("Ethernet address"));
}
