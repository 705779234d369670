/*
 * Runs the password choice against a fake keychain and a fresh device node, checking the password,
 * its reported source and whether the keychain was asked. A second test drains a node's list of
 * propagated passwords through repeated picks.
 */
#include "topology/engine/topo_password_choice.h"

#include "device/mxp/mxp_header.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wb::Dictionary;
using wb::Ref;

// Builds a browse record whose flags are hexadecimal text, so 0x2000 is stored as "0x2000", while
// the product is a number.
Ref<Dictionary> Record(uint32_t product, uint32_t flags) {
  Ref<Dictionary> txt = Dictionary::create();
  txt->set("syWV", wb::Number::create(product));
  txt->set("syFl", wb::String::create("0x" + [&] {
             char hex[16];
             snprintf(hex, sizeof hex, "%X", flags);
             return std::string(hex);
           }()));
  txt->set("waMA", wb::String::create("02:20:00:00:00:00"));
  Ref<Dictionary> record = Dictionary::create();
  record->set("txt", txt);
  record->set("raMA", wb::String::create("02:20:00:00:00:01"));
  record->set("name", wb::String::create("Box"));
  return record;
}

class PasswordChoice : public ::testing::Test {
 protected:
  // The default password is set outside the nodes and records, so it is put in place for each test
  // and cleared afterwards.
  void SetUp() override { MXPSetDefaultDevicePassword("factory-setting-pw"); }
  void TearDown() override { MXPSetDefaultDevicePassword(nullptr); }
};

TEST_F(PasswordChoice, TakesTheFirstSourceThatHasOne) {
  // Rows fill in later sources as well where precedence is at stake: the unconfigured row offers
  // all three and must still get the factory password. Product 3 carries the same 0x40 flag, which
  // shows that the product check comes before it.
  struct Case {
    const char* name;
    uint32_t product;
    uint32_t flags;
    const char* keychain;    // null: the keychain has none
    const char* propagated;  // null: the node has none
    const char* expected;    // null: no password
    TopoPasswordSource source;
    bool keychainAsked;
  } cases[] = {
      {"unconfigured", 120, 0x40, "kc-pw", "prop-pw", "factory-setting-pw", TopoPasswordSource::Default, false},
      {"factory password flag", 120, 0x2000, "kc-pw", nullptr, "factory-setting-pw", TopoPasswordSource::Default, false},
      {"keychain", 120, 0, "kc-pw", "prop-pw", "kc-pw", TopoPasswordSource::Keychain, true},
      {"propagated", 120, 0, nullptr, "prop-pw", "prop-pw", TopoPasswordSource::Propagated, true},
      {"streaming receiver", 118, 0, nullptr, nullptr, "factory-setting-pw", TopoPasswordSource::Default, true},
      {"none", 120, 0, nullptr, nullptr, nullptr, TopoPasswordSource::None, true},
      {"product 3 is never read", 3, 0x40, "kc-pw", "prop-pw", nullptr, TopoPasswordSource::None, false},
      {"product 102 is never read", 102, 0, "kc-pw", "prop-pw", nullptr, TopoPasswordSource::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own node, because a pick can take a password off the list.
    auto node = TopoWaveboxDeviceNode::create();
    if (c.propagated) node->recordPossiblePasswordIfUnconnected(wb::String::create(c.propagated).get());
    int asked = 0;
    TopoKeychainLookup keychain = [&](const Dictionary*) -> std::optional<wb::KeychainSecret> {
      ++asked;
      if (!c.keychain) return std::nullopt;
      return wb::KeychainSecret::fromText(c.keychain);
    };
    // Starts at a value that the rows expecting None or Default would fail on, so they prove that
    // the source is written.
    TopoPasswordSource source = TopoPasswordSource::Keychain;
    Ref<wb::String> chosen = TopoPassword_ChooseForFirstRead(Record(c.product, c.flags).get(), *node, keychain, &source);
    EXPECT_EQ(chosen ? chosen->str() : "<none>", c.expected ? c.expected : "<none>");
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(asked > 0, c.keychainAsked);
  }
}

// Propagated passwords are tried one after the other, each once.
TEST_F(PasswordChoice, PropagatedPasswordsAreTakenInTurn) {
  auto node = TopoWaveboxDeviceNode::create();
  node->recordPossiblePasswordIfUnconnected(wb::String::create("first").get());
  node->recordPossiblePasswordIfUnconnected(wb::String::create("second").get());
  const TopoKeychainLookup none = [](const Dictionary*) { return std::optional<wb::KeychainSecret>(); };
  // Product 120 without flags has no factory fallback, so the loop ends with null once the list is
  // empty. Product 118 would get the factory password on every further pick and never stop.
  const Ref<Dictionary> record = Record(120, 0);
  std::string tried;
  while (Ref<wb::String> next = TopoPassword_PickForDevice(record.get(), *node, none, nullptr)) {
    tried += next->str() + " ";
  }
  EXPECT_EQ(tried, "first second ");
}

}  // namespace
