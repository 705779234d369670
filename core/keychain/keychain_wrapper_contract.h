#pragma once
// The wrapper's behaviour that every keychain back end must give alike: one
// value-parameterised suite (keychain_wrapper_contract.cpp), instantiated with
// the in-memory fake by core_keychain_tests and with the Secret Service by
// core_keychain_integration_tests. Each test runs at the chattiest log level
// and checks that no captured line holds a password it stored. Test code only.
#include "host/keychain/keychain_backend.h"
#include "host/syslog/system_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Forwards to a back end and counts the item calls that reach it, so that
// "changes nothing" can be seen on any back end.
class CountingKeychain final : public wb::KeychainBackend {
 public:
  explicit CountingKeychain(wb::KeychainBackend* target) : m_target(target) {}
  struct Counts {
    int searches = 0, adds = 0, updates = 0, deletes = 0;
    int changes() const { return adds + updates + deletes; }
  };
  MXPStatus search(const wb::KeychainAttributes& query, uint32_t flags, wb::KeychainMatch* out) override {
    ++m_counts.searches;
    return m_target->search(query, flags, out);
  }
  MXPStatus add(const wb::KeychainAttributes& attributes, const wb::KeychainSecret& data,
                const wb::KeychainAccess* access) override {
    ++m_counts.adds;
    return m_target->add(attributes, data, access);
  }
  MXPStatus update(const wb::KeychainItemRef& item, const wb::KeychainAttributes& changes,
                   const wb::KeychainSecret* data) override {
    ++m_counts.updates;
    return m_target->update(item, changes, data);
  }
  MXPStatus remove(const wb::KeychainItemRef& item) override {
    ++m_counts.deletes;
    return m_target->remove(item);
  }
  MXPStatus watchEvents(wb::KeychainEventSink sink) override { return m_target->watchEvents(std::move(sink)); }
  Counts counts() const { return m_counts; }

 private:
  wb::KeychainBackend* m_target;
  Counts m_counts;  // the tests call from one thread
};

struct KeychainContractBackend {
  const char* name;
  // The back end for one test (null with a reason in `skip` when it cannot run here).
  std::function<std::unique_ptr<wb::KeychainBackend>(std::string* skip)> make;
  // For printing the parameter.
  friend std::ostream& operator<<(std::ostream& out, const KeychainContractBackend& backend) {
    return out << backend.name;
  }
};

class KeychainContractTest : public ::testing::TestWithParam<KeychainContractBackend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Stores through the wrapper are made with these; TearDown checks the log for them.
  const char* secret(const char* password) {
    m_passwords.push_back(password);
    return password;
  }
  // The first item matching the query, with its data and attributes.
  std::optional<wb::KeychainMatch> find(const wb::KeychainAttributes& query);
  static wb::KeychainAttributes diskQuery(const std::string& server, uint32_t protocol);
  static std::string text(const std::optional<wb::KeychainSecret>& secret) {
    return secret ? std::string(secret->text()) : "<none>";
  }
  // Removes every item of the program's two item classes.
  static void removeAllItems();

  std::unique_ptr<wb::KeychainBackend> m_backend;
  std::unique_ptr<CountingKeychain> m_counting;
  std::unique_ptr<SystemLogCapture> m_log;
  std::vector<std::string> m_passwords;
};
