/*
 * Checks the interface choice with a table of links and recent pairs, and the change check with
 * sequences of calls on one identity object backed by real preferences in a temporary directory.
 * The helpers build link statuses and turn the stored list into plain pairs, so expectations can
 * be written as literals. Within a test the order of calls matters, as each accepted hash is the
 * baseline for the next check.
 */
#include "topology/engine/topo_network_identity.h"

#include "core/net/network_link_manager.h"
#include "host/prefs/preferences.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;

constexpr uint32_t kHashA = 0x0A0A0A0A;
constexpr uint32_t kHashB = 0x0000B00B;

// Hash 0 leaves the signature out, so such a status reads back with an empty identifier.
Ref<Dictionary> LinkStatus(const char* ifName, uint32_t hash, const char* signature = "IPv4.Router=10.0.0.1") {
  Ref<Dictionary> status = Dictionary::create();
  status->set(kNetworkLinkManager_LinkChangeKey_IfName, wb::String::create(ifName));
  status->set(kNetworkLinkManager_LinkChangeKey_LinkState, wb::Number::create(1));
  status->set(kNetworkLinkManager_LinkChangeKey_HashIdentifier, wb::Number::createUnsigned(hash));
  if (hash != 0) status->set(kNetworkLinkManager_LinkChangeKey_NetworkSignature, wb::String::create(signature));
  return status;
}

Ref<Array> ArrayOf(std::vector<Ref<Dictionary>> items) {
  Ref<Array> array = Array::create();
  for (auto& item : items) array->append(std::move(item));
  return array;
}

using Pair = std::pair<uint32_t, std::string>;

// A null list gives no pairs. Entries are read without checks, so each must be a dictionary
// holding both keys with the right types.
std::vector<Pair> PairsOf(const wb::Value* list) {
  std::vector<Pair> pairs;
  for (const wb::ValuePtr& item : list ? list->asArray()->items() : std::span<const wb::ValuePtr>{}) {
    const Dictionary* entry = item->asDictionary();
    pairs.emplace_back(static_cast<uint32_t>(entry->get(kTopoPrefs_RecentNetworks_Hash)->asNumber()->uint64Value()),
                       entry->get(kTopoPrefs_RecentNetworks_Interface)->asString()->str());
  }
  return pairs;
}

// Adds the pairs from last to first, because each call puts its pair at the front. For {A, en1},
// {B, en0} it adds B, then A before it, which restores the written order.
Ref<Array> Recent(const std::vector<Pair>& pairs) {
  Ref<Array> list;
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    list = TopoNetwork_RecentNetworksWith(list.get(), it->first, it->second);
  }
  return list ? list : Array::create();
}

TEST(TopoNetworkDefaultInterface, ChoosesTheMostRecentPairAmongTheLinks) {
  struct Case {
    const char* what;
    std::vector<Ref<Dictionary>> links;
    std::vector<Pair> recent;
    std::string chosen;
  };
  // Cases that expect no choice despite having links use two of them, since a single link is
  // chosen without any match. In the third case hash A is recorded for en1 but seen on en0, so
  // neither half of the pair is enough alone.
  const Case cases[] = {
      {"the most recent pair wins over the link order",
       {LinkStatus("en0", kHashB), LinkStatus("en1", kHashA)}, {{kHashA, "en1"}, {kHashB, "en0"}}, "en1"},
      {"the only interface is chosen without any recent entry", {LinkStatus("en0", kHashB)}, {}, "en0"},
      {"a hash recorded for another interface is no match",
       {LinkStatus("en0", kHashA), LinkStatus("en1", kHashB)}, {{kHashA, "en1"}}, ""},
      {"without any match nothing is chosen", {LinkStatus("en0", kHashA), LinkStatus("en1", kHashB)}, {}, ""},
      {"no interfaces choose nothing", {}, {{kHashA, "en0"}}, ""},
  };
  for (const Case& c : cases) {
    Ref<Array> links = ArrayOf(c.links);
    EXPECT_EQ(TopoNetwork_PickDefaultInterface(links.get(), Recent(c.recent).get()), c.chosen) << c.what;
  }
}

class TopoNetworkIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_dir.path().toStdString(), "app.domain", &m_center);
    m_identity = std::make_unique<TopoNetworkIdentity>(m_prefs.get());
  }
  // The copied value lives until the call ends, and the pairs hold their own strings, so nothing
  // returned points into it.
  std::vector<Pair> recent() { return PairsOf(m_prefs->copyValue(kTopoPrefs_RecentNetworks).get()); }

  // The order matters at destruction, which runs backwards: the identity goes before the
  // preferences it points to, and those before the notification center and the directory.
  QTemporaryDir m_dir;
  wb::NotificationCenter m_center;
  std::unique_ptr<wb::Preferences> m_prefs;
  std::unique_ptr<TopoNetworkIdentity> m_identity;
};

// The accepted hash goes from 0 to A, then B, then back to A. The return to A finds its pair
// already in the list, which shows that the old entry is removed when the new one goes in front.
TEST_F(TopoNetworkIdentityTest, AnAcceptedPairMovesToTheFrontOnceAndEqualHashesChangeNothing) {
  EXPECT_TRUE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", kHashA).get(), false, "en0", true, 0));
  EXPECT_TRUE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", kHashB).get(), false, "en0", true, 0));
  EXPECT_EQ(recent(), (std::vector<Pair>{{kHashB, "en0"}, {kHashA, "en0"}}));

  EXPECT_FALSE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", kHashB).get(), false, "en0", true, 0))
      << "the accepted hash again is no change";
  EXPECT_TRUE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", kHashA).get(), false, "en0", true, 0));
  EXPECT_EQ(recent(), (std::vector<Pair>{{kHashA, "en0"}, {kHashB, "en0"}})) << "moved to the front, not repeated";

  // Force is needed here because A is already the accepted hash; without it the move to en1 would
  // return false and write nothing.
  EXPECT_TRUE(m_identity->isNetworkConfigurationChanged(LinkStatus("en1", kHashA).get(), true, "en1", true, 0));
  EXPECT_EQ(recent(), (std::vector<Pair>{{kHashA, "en1"}, {kHashA, "en0"}, {kHashB, "en0"}}))
      << "the same hash on another interface is its own entry";
  EXPECT_EQ(m_identity->networkHashForArchive(), kHashA);
  EXPECT_EQ(m_identity->networkIdentifierForArchive(), "IPv4.Router=10.0.0.1");
}

// Hash A is accepted first so that zero differs from the baseline; from a fresh object zero would
// equal the initial value and never count as a change.
TEST_F(TopoNetworkIdentityTest, HashZeroIsAChangeOnlyWhileDiscoveryRunsWithNothingPaused) {
  ASSERT_TRUE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", kHashA).get(), false, "en0", true, 0));
  EXPECT_FALSE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", 0).get(), false, "en0", true, 2))
      << "paused nodes keep the topology";
  EXPECT_FALSE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", 0).get(), false, "en0", false, 0))
      << "paused discovery keeps the topology";
  // The two refused checks left the accepted hash alone but did update the archive hash.
  EXPECT_EQ(m_identity->lastGoodNetworkHash(), kHashA);
  EXPECT_EQ(m_identity->networkHashForArchive(), 0u) << "the file name follows the link all the same";
  EXPECT_TRUE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", 0).get(), false, "en0", true, 0));
  EXPECT_EQ(m_identity->lastGoodNetworkHash(), 0u);
}

TEST_F(TopoNetworkIdentityTest, AForcedCheckAcceptsTheSameHashAndAForgottenHashIsNewAgain) {
  ASSERT_TRUE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", kHashA).get(), false, "en0", true, 0));
  EXPECT_TRUE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", kHashA).get(), true, "en0", true, 0));
  // Resets the accepted hash to 0, so the unforced check that follows sees A as different. The
  // list still ends with one entry, since accepting a pair again replaces it.
  m_identity->forgetAcceptedHash();
  EXPECT_TRUE(m_identity->isNetworkConfigurationChanged(LinkStatus("en0", kHashA).get(), false, "en0", true, 0));
  EXPECT_EQ(recent(), (std::vector<Pair>{{kHashA, "en0"}}));
}

}  // namespace
