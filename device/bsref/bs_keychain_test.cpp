/*
 * Checks the password lookup for a browse record against a fake keychain backend. The fixture
 * installs the fake before the wrapper is initialized and takes both down in reverse order, and
 * each test has its own fake. Tests save passwords through the wrapper and then look them up by
 * the record's addresses.
 */
#include "device/bsref/bs_keychain.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/values/cf_build_format.h"
#include "host/keychain/keychain_fake.h"
#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BaseStationKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wb::KeychainBackend_Install(&m_fake);
    KeychainWrapper::keychainWrapperInitialize();
  }
  void TearDown() override {
    // The refusal is state of the wrapper class, not of the fixture, so it would reach into the
    // next test. After the unlock the main loop has to run until the refusal is gone, and only
    // then is the wrapper finalized.
    if (KeychainWrapper::accessRefused()) {
      m_fake.unlock();
      EXPECT_TRUE(SpinMainLoopUntil([] { return !KeychainWrapper::accessRefused(); }));
    }
    KeychainWrapper::keychainWrapperFinalize();
    wb::KeychainBackend_Install(nullptr);
  }
  void store(const char* address, const char* password) {
    auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress(address);
    ASSERT_TRUE(wrapper);
    ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription(password, "Office", "d"), kMXPStatus_NoError);
  }
  static std::string text(const std::optional<wb::KeychainSecret>& secret) {
    return secret ? std::string(secret->text()) : "<none>";
  }

  wb::KeychainFake m_fake;
};

// The record names its addresses in the keychain's order ("waMA", "raMA",
// "laMA", "raM2") in any form; the first one with a password gives it.
TEST_F(BaseStationKeychainTest, FirstStoredPasswordInTheRecordsOrder) {
  wb::ValuePtr record;
  ASSERT_EQ(CFCreateWithFormat(&record, "{raM2=00:11:22:33:44:04;laMA=00-11-22-33-44-03;raMA=00:11:22:33:44:02;"
                                        "waMA=00:11:22:33:44:01;syNm=Office;}"),
            0);
  const wb::Dictionary* browseRecord = record->asDictionary();
  // The passwords add up from step to step. The last one is stored under "raMA", but "waMA" comes
  // earlier in the order and already has one, so "pw-wan" is still found. The "laMA" address has
  // dashes in the record and colons in the store.
  struct {
    const char* address;  // stored next, as the keychain keeps it
    const char* password;
    const char* found;
  } steps[] = {{"00:11:22:33:44:04", "pw-radio-2", "pw-radio-2"},
               {"00:11:22:33:44:03", "pw-lan", "pw-lan"},
               {"00:11:22:33:44:01", "pw-wan", "pw-wan"},
               {"00:11:22:33:44:02", "pw-radio", "pw-wan"}};
  EXPECT_EQ(text(keychainPasswordForBaseStation(browseRecord)), "<none>");
  for (const auto& step : steps) {
    SCOPED_TRACE(step.address);
    store(step.address, step.password);
    EXPECT_EQ(text(keychainPasswordForBaseStation(browseRecord)), step.found);
  }
  wb::ValuePtr noAddresses;
  ASSERT_EQ(CFCreateWithFormat(&noAddresses, "{syNm=Office;}"), 0);
  EXPECT_EQ(text(keychainPasswordForBaseStation(noAddresses->asDictionary())), "<none>");
  EXPECT_EQ(text(keychainPasswordForBaseStation(nullptr)), "<none>");
}

TEST_F(BaseStationKeychainTest, RefusedAccessAsksOnce) {
  wb::ValuePtr record;
  ASSERT_EQ(CFCreateWithFormat(&record, "{waMA=00:11:22:33:44:01;raMA=00:11:22:33:44:02;}"), 0);
  store("00:11:22:33:44:02", "pw-radio");
  m_fake.lock();
  const int before = m_fake.callCounts().searches;
  EXPECT_EQ(text(keychainPasswordForBaseStation(record->asDictionary())), "<none>");
  // The password lies under the second address, but the refusal at the first ends the lookup, so
  // one search is counted and not two.
  EXPECT_EQ(m_fake.callCounts().searches - before, 1);
  EXPECT_TRUE(KeychainWrapper::accessRefused());
}

}  // namespace
