/*
 * Runs the three validation functions on a base-station context whose target holds known
 * reservations and port mappings. The cases are tables of key, field, value and expected answer;
 * the loop under each table starts the result at the opposite of what it expects, so a function
 * that never writes its answer fails too. Argument errors are tried after the tables, because
 * there the status and the answer must be checked separately. Nothing is stored after SetUp, so
 * the order of cases within a table does not matter.
 */
#include "settings/settings_validation.h"

#include "device/bsref/bsref.h"
#include "settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The map sorts its keys, so fields are set in key order and not as written, and a key written
// twice keeps its first value.
wb::Ref<wb::Dictionary> Entry(std::map<std::string, wb::ValuePtr> fields) {
  wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
  for (auto& [key, value] : fields) entry->set(key, value);
  return entry;
}

// Items keep the order in which they are written; their positions are the indexes that the
// reservation and conflict cases pass.
wb::Ref<wb::Array> List(std::vector<wb::ValuePtr> items) {
  wb::Ref<wb::Array> list = wb::Array::create();
  for (auto& item : items) list->append(item);
  return list;
}

// The dual-band context with two DHCP reservations and two port mappings
// (the second one switched off).
class ValidationTest : public wb::settings_testing::ReadDualBandContextTest {
 protected:
  void SetUp() override {
    // Must come first: it makes the context and fills the target that the lines below change. This
    // override replaces the base SetUp, which would not run otherwise.
    ReadDualBandContextTest::SetUp();
    BSAddFeature(target(), MXPCode("DRes"));
    BSAddFeature(target(), MXPCode("FrWl"));
    set("DRes", Entry({{"dhcpReservations",
                        List({Entry({{"ipv4Address", wb::MakeString("10.0.1.20")}}),
                              Entry({{"ipv4Address", wb::MakeString("10.0.1.21")}})})}}));
    set("fire", Entry({{"entries", List({Entry({{"entryEnabled", wb::MakeBoolean(true)},
                                                {"tcpPublicPorts", wb::MakeString("8080")},
                                                {"udpPublicPorts", wb::MakeString("7000-7010")}}),
                                         Entry({{"entryEnabled", wb::MakeBoolean(false)},
                                                {"tcpPublicPorts", wb::MakeString("9090")}})})},
                       {"firewallEnabled", wb::MakeBoolean(true)}}));
    set("usbF", wb::MakeNumber(0));
  }
};

TEST_F(ValidationTest, FieldsOfListEntries) {
  // None of the fields here has a port companion, so the entry may be empty. It still has to
  // exist, because the port-mapping settings return kMXPStatus_BadArgument without one.
  const wb::Ref<wb::Dictionary> entry = Entry({});
  // The single host shows how the setting matters: "fe80::1" is good under "6fwl", where presence
  // is enough, while "host" fails under "bsFE", which wants an IPv4 address. For a MAC address the
  // length counts but not the separator, so the form with dashes passes.
  struct Case {
    const char* key;
    const char* field;
    wb::ValuePtr value;
    bool valid;
  } cases[] = {
      {"DRes", "macAddress", wb::MakeString("00:1a:22:33:44:55"), true},
      {"tACL", "macAddress", wb::MakeString("00-1A-22-33-44-55"), true},
      // Every byte in two digits: a shorter text that still names an address is refused.
      {"DRes", "macAddress", wb::MakeString("0:1a:22:33:44:55"), false},
      {"tACL", "macAddress", wb::MakeString("00:1a:22:33:4g:55"), false},
      {"tACL", "macAddress", wb::MakeString(""), false},
      {"DRes", "macAddress", wb::MakeNumber(17), false},
      {"DRes", "ipv4Address", wb::MakeString("10.0.1.5"), true},
      {"DRes", "ipv4Address", wb::MakeString("10.0.1"), false},
      {"DRes", "ipv4Address", wb::MakeString("10.0.1.5:80"), false},
      {"fire", "kMetaDataKey_FirewallSingleHost", wb::MakeString("10.0.1.7"), true},
      {"bsFE", "kMetaDataKey_FirewallSingleHost", wb::MakeString("host"), false},
      {"fire", "kMetaDataKey_FirewallSingleHost", wb::MakeString(""), false},
      {"6fwl", "kMetaDataKey_FirewallSingleHost", wb::MakeString("fe80::1"), true},
      {"bsFE", "description", wb::MakeString("Web"), true},
      {"bsFE", "description", wb::MakeString(""), false},
      // Any other field: present, where a value that is not text always is.
      {"usrd", "name", wb::MakeString("anna"), true},
      {"usrd", "name", wb::MakeString(""), false},
      {"tACL", "wirelessAccessTimes", wb::Array::create(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.field);
    bool valid = !c.valid;
    // An invalid field is an ordinary answer, so the status is good for the refused values as
    // well.
    EXPECT_EQ(SettingsContext_IsValidValue(context(), c.key, c.value.get(), c.field, entry.get(), &valid),
              kMXPStatus_NoError);
    EXPECT_EQ(valid, c.valid);
  }
}

TEST_F(ValidationTest, PortFieldsNeedTheirCompanionInTheEntry) {
  // The public and private fields are tried both filled and empty, with the right companion and
  // with a wrong or missing one. UDP public "53" is satisfied by a filled "udpPrivatePorts" but
  // not by "tcpPublicPorts"; once it is empty the two change places.
  struct Case {
    const char* field;
    const char* value;
    std::map<std::string, wb::ValuePtr> entry;
    bool valid;
  } cases[] = {
      {"udpPublicPorts", "53", {{"udpPrivatePorts", wb::MakeString("53")}}, true},
      {"udpPublicPorts", "53", {{"udpPrivatePorts", wb::MakeString("")}}, false},
      {"udpPublicPorts", "53", {{"tcpPublicPorts", wb::MakeString("53")}}, false},
      {"udpPublicPorts", "", {{"tcpPublicPorts", wb::MakeString("80")}}, true},
      {"udpPublicPorts", "", {{"udpPrivatePorts", wb::MakeString("53")}}, false},
      {"tcpPublicPorts", "80", {{"tcpPrivatePorts", wb::MakeString("8080")}}, true},
      {"tcpPublicPorts", "80", {}, false},
      // An empty TCP public port list needs UDP public ports.
      {"tcpPublicPorts", "", {{"udpPublicPorts", wb::MakeString("53")}}, true},
      {"tcpPublicPorts", "", {{"tcpPrivatePorts", wb::MakeString("80")}}, false},
      {"udpPrivatePorts", "53", {{"udpPublicPorts", wb::MakeString("53")}}, true},
      {"udpPrivatePorts", "", {{"tcpPrivatePorts", wb::MakeString("80")}}, true},
      {"udpPrivatePorts", "", {{"udpPublicPorts", wb::MakeString("53")}}, false},
      {"tcpPrivatePorts", "80", {{"tcpPublicPorts", wb::MakeString("80")}}, true},
      {"tcpPrivatePorts", "", {{"udpPrivatePorts", wb::MakeString("53")}}, true},
      {"tcpPrivatePorts", "", {}, false},
      {"tcpPorts", "22", {}, true},
      {"tcpPorts", "", {{"udpPorts", wb::MakeString("53")}}, true},
      {"tcpPorts", "", {{"udpPorts", wb::MakeString("")}}, false},
      {"udpPorts", "53", {}, true},
      {"udpPorts", "", {{"tcpPorts", wb::MakeString("22")}}, true},
      {"udpPorts", "", {}, false},
  };
  // The port rules do not look at which of the three settings is asked about, so the same table
  // must hold for each.
  for (const char* key : {"6fwl", "fire", "bsFE"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(key) + " " + c.field + " '" + c.value + "'");
      const wb::Ref<wb::Dictionary> entry = Entry(c.entry);
      bool valid = !c.valid;
      // The temporary string lives until the end of the full expression, so the pointer taken from
      // it is good for the whole call.
      EXPECT_EQ(SettingsContext_IsValidValue(context(), key, wb::MakeString(c.value).get(), c.field, entry.get(), &valid),
                kMXPStatus_NoError);
      EXPECT_EQ(valid, c.valid);
    }
  }

  // A companion of the wrong kind makes the value invalid and is reported;
  // without the entry the answer is whether the value is present.
  bool valid = true;
  // "tcpPublicPorts" with "80" looks for "tcpPrivatePorts" and finds a number where text is
  // needed.
  const wb::Ref<wb::Dictionary> odd = Entry({{"tcpPrivatePorts", wb::MakeNumber(80)}});
  EXPECT_EQ(SettingsContext_IsValidValue(context(), "fire", wb::MakeString("80").get(), "tcpPublicPorts", odd.get(),
                                         &valid),
            kMXPStatus_WrongKind);
  EXPECT_FALSE(valid);
  // `valid` is false from the call before, so the true expected here must have been written by
  // this call, although its status is a failure.
  EXPECT_EQ(SettingsContext_IsValidValue(context(), "fire", wb::MakeString("80").get(), "tcpPublicPorts", nullptr,
                                         &valid),
            kMXPStatus_BadArgument);
  EXPECT_TRUE(valid);
  // The same call with empty text turns the answer back to false: without an entry it follows
  // presence alone.
  EXPECT_EQ(SettingsContext_IsValidValue(context(), "fire", wb::MakeString("").get(), "tcpPublicPorts", nullptr,
                                         &valid),
            kMXPStatus_BadArgument);
  EXPECT_FALSE(valid);
}

TEST_F(ValidationTest, ValuesOfSettingsAreValidWhenTheyConvert) {
  // The good rows use the status 0. "showPasswords" has no property code and is never converted;
  // the other keys go through the conversion, whose own status comes back, which is why the two
  // refused values differ in theirs.
  struct Case {
    const char* key;
    wb::ValuePtr value;
    MXPStatus status;
    bool valid;
  } cases[] = {
      {"showPasswords", wb::MakeNumber(1), 0, true},  // a virtual key
      {"syNm", wb::MakeString("Base"), 0, true},
      {"bsFE", wb::MakeString("not a list"), kMXPStatus_BadArgument, false},
      {"tACL", wb::Array::create(), kMXPStatus_NotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    bool valid = !c.valid;
    // With neither a metadata key nor a record the value is judged as the whole setting.
    EXPECT_EQ(SettingsContext_IsValidValue(context(), c.key, c.value.get(), nullptr, nullptr, &valid), c.status);
    EXPECT_EQ(valid, c.valid);
  }
  bool valid = true;
  // The answer is cleared before the missing value is noticed, so it is false and not left at
  // true.
  EXPECT_EQ(SettingsContext_IsValidValue(context(), "syNm", nullptr, nullptr, nullptr, &valid), kMXPStatus_BadArgument);
  EXPECT_FALSE(valid);
  // Without a place for the answer the call fails before it looks at anything else.
  EXPECT_EQ(SettingsContext_IsValidValue(context(), "syNm", wb::MakeString("x").get(), nullptr, nullptr, nullptr),
            kMXPStatus_BadArgument);
}

TEST_F(ValidationTest, AReservedAddressIsValidOnlyForItsOwnReservation) {
  struct Case {
    const char* address;
    int index;
    bool valid;
  } cases[] = {
      {"10.0.1.21", 1, true},   // the reservation itself
      {"10.0.1.21", 0, false},  // another reservation's address
      {"10.0.1.21", -1, false}, // a new reservation
      {"10.0.1.22", -1, true},
      {"10.0.1.22", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " at " + std::to_string(c.index));
    // Holds only the address, the one field of the record that the check reads.
    const wb::Ref<wb::Dictionary> record = Entry({{"ipv4Address", wb::MakeString(c.address)}});
    bool valid = !c.valid;
    EXPECT_EQ(SettingsContext_IsValidMetaDataRecord(context(), record.get(), c.index, "DRes", &valid),
              kMXPStatus_NoError);
    EXPECT_EQ(valid, c.valid);
  }
  bool valid = true;
  const wb::Ref<wb::Dictionary> noAddress = Entry({{"macAddress", wb::MakeString("00:11:22:33:44:55")}});
  EXPECT_EQ(SettingsContext_IsValidMetaDataRecord(context(), noAddress.get(), 0, "DRes", &valid), kMXPStatus_NoMemory);
  EXPECT_FALSE(valid);
  // The same record passes under "usrd", because the address is looked for only under "DRes".
  EXPECT_EQ(SettingsContext_IsValidMetaDataRecord(context(), noAddress.get(), 0, "usrd", &valid), kMXPStatus_NoError);
  EXPECT_TRUE(valid);
  // `valid` is true from the call before, so the false below shows that a missing record clears
  // the answer.
  EXPECT_EQ(SettingsContext_IsValidMetaDataRecord(context(), nullptr, 0, "DRes", &valid), kMXPStatus_BadArgument);
  EXPECT_FALSE(valid);
}

TEST_F(ValidationTest, PublicPortsConflictWithTheDevicesOwnAndWithOtherEnabledMappings) {
  // The mappings are stored under "fire", yet entries of "bsFE" are compared with them too. 7005
  // lies inside UDP 7000-7010, so it clashes as a UDP port and not as a TCP one. Index 0 excuses
  // the mapping of 8080 from clashing with itself, but does not excuse 5000-5010 from the device's
  // own ports.
  struct Case {
    const char* key;
    const char* field;
    const char* ports;
    int index;
    bool conflict;
    const char* messageKey;
  } cases[] = {
      {"fire", "tcpPublicPorts", "5009", -1, true, "ConflictingPortTCPMXP"},
      {"bsFE", "tcpPublicPorts", "5000-5010", 0, true, "ConflictingPortTCPMXP"},
      {"fire", "tcpPublicPorts", "8080", -1, true, "duplicatePortMapping"},
      {"fire", "tcpPublicPorts", "8080", 0, false, nullptr},  // the mapping itself
      {"fire", "tcpPublicPorts", "9090", -1, false, nullptr}, // a mapping that is off
      {"fire", "tcpPublicPorts", "7005", -1, false, nullptr}, // that is a UDP port of the mapping
      {"bsFE", "udpPublicPorts", "7005", -1, true, "duplicatePortMapping"},
      {"fire", "udpPublicPorts", "5353", -1, true, "ConflictingPortUDP"},
      {"fire", "udpPublicPorts", "", -1, false, nullptr},
      {"fire", "tcpPrivatePorts", "5009", -1, false, nullptr},
      {"6fwl", "tcpPublicPorts", "5009", -1, false, nullptr},
      {"DRes", "tcpPublicPorts", "5009", -1, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.field + " " + c.ports);
    bool conflict = !c.conflict;
    // A marker that no message equals: where null is expected, the function must have cleared it.
    const char* messageKey = "untouched";
    EXPECT_EQ(SettingsContext_IsConflictingValue(context(), c.key, wb::MakeString(c.ports).get(), c.field, c.index,
                                                 &conflict, &messageKey),
              kMXPStatus_NoError);
    EXPECT_EQ(conflict, c.conflict);
    // Compares the text and takes two nulls as equal, so it serves the rows without a message as
    // well.
    EXPECT_STREQ(messageKey, c.messageKey);
  }
  bool conflict = true;
  // Without a field it cannot be told whether 5009 is meant as a TCP or a UDP port, so the call
  // fails and reports no conflict.
  EXPECT_EQ(SettingsContext_IsConflictingValue(context(), "fire", wb::MakeString("5009").get(), nullptr, -1, &conflict,
                                               nullptr),
            kMXPStatus_BadArgument);
  EXPECT_FALSE(conflict);
  // The message is optional: a null pointer for it still gives the conflict.
  EXPECT_EQ(SettingsContext_IsConflictingValue(context(), "fire", wb::MakeString("5009").get(), "tcpPublicPorts", -1,
                                               &conflict, nullptr),
            kMXPStatus_NoError);
  EXPECT_TRUE(conflict);
}

}  // namespace
