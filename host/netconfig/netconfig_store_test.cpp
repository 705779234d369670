/*
 * Exercises the store through the fake back end: what one batch reports to a watcher, what a
 * stored value keeps, and how keys are spelled. Changes are set first and take effect at
 * commitChanges(), and callbacks arrive through the main thread's executor, so the tests spin the
 * main loop before they look at the recorded calls.
 */
#include "host/netconfig/netconfig_fake.h"

#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

namespace wb {
namespace {

// Builds a new dictionary each time, so two calls with one address give separate objects with
// equal contents.
Ref<Dictionary> _Addresses(const char* address) {
  auto dict = Dictionary::create();
  auto list = Array::create();
  list->append(MakeString(address));
  dict->set(kNetConfigKey_Addresses, list);
  return dict;
}

TEST(NetConfigFakeStore, OneCallPerBatchWithOnlyTheChangedMatchingKeys) {
  NetConfigFakeStore store;
  std::vector<std::vector<std::string>> calls;
  auto token =
      store.addWatcher({NetConfigPattern_ServiceState(kNetConfigEntity_IPv4)}, MainThreadExecutor(),
                       [&](const std::vector<std::string>& keys) { calls.push_back(keys); });
  ASSERT_NE(token, 0u);
  const std::string a = NetConfigKey_ServiceState("A", kNetConfigEntity_IPv4);
  const std::string b = NetConfigKey_ServiceState("B", kNetConfigEntity_IPv4);
  store.setValue(a, _Addresses("10.0.0.1"));
  store.setValue(b, _Addresses("10.0.0.2"));
  // In the same batch but outside the watched pattern, so it must not appear in calls[0].
  store.setValue(NetConfigKey_ServiceState("A", kNetConfigEntity_DNS), Dictionary::create());
  store.commitChanges();
  ASSERT_TRUE(SpinMainLoopUntil([&] { return calls.size() == 1; }));
  // a comes before b because commit() walks a map sorted by key.
  EXPECT_EQ(calls[0], (std::vector<std::string>{a, b}));

  // An unchanged value is no change; a removal is.
  store.setValue(a, _Addresses("10.0.0.1"));
  store.removeValue(b);
  store.commitChanges();
  ASSERT_TRUE(SpinMainLoopUntil([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls[1], (std::vector<std::string>{b}));
  EXPECT_FALSE(store.copyValue(b));
  EXPECT_EQ(store.copyKeyList(NetConfigPattern_ServiceState(kNetConfigEntity_IPv4)),
            (std::vector<std::string>{a}));

  store.removeWatcher(token);
  store.removeValue(a);
  store.commitChanges();
  // Gives a wrongly queued call its chance to run before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.size(), 2u);
}

TEST(NetConfigFakeStore, StoredValuesDoNotFollowTheCallersMutations) {
  NetConfigFakeStore store;
  auto value = _Addresses("10.0.0.1");
  store.setValue("State:/Network/Service/A/IPv4", value);
  store.commitChanges();
  // Swaps in an empty array after the commit; the stored copy must still hold one address.
  value->set(kNetConfigKey_Addresses, Array::create());
  auto stored = store.copyValue("State:/Network/Service/A/IPv4");
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->isMutable());
  EXPECT_EQ(stored->get(kNetConfigKey_Addresses)->asArray()->count(), 1u);
}

// The expected keys are spelled out so that a change of layout fails here. Split at "/", the first
// gives "State:", "Network", "Service", "S1" and "IPv6".
TEST(NetConfigStoreKeys, HaveFiveComponents) {
  EXPECT_EQ(NetConfigKey_ServiceState("S1", "IPv6"), "State:/Network/Service/S1/IPv6");
  EXPECT_EQ(NetConfigKey_InterfaceState("eth0", "Link"), "State:/Network/Interface/eth0/Link");
  EXPECT_EQ(NetConfigKey_ServiceSetup("S1", "Interface"), "Setup:/Network/Service/S1/Interface");
}

}  // namespace
}  // namespace wb
