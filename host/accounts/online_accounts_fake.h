#pragma once
// A scripted online-account service for tests: accounts by name, each with
// its password and the information a sign-in returns, or an error code it
// answers; names whose account object cannot be made; and a record of every
// retrieval (the name and the client context asked with). Install it with
// OnlineAccounts_Install. Any thread.
#include "host/accounts/online_accounts.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class OnlineAccountsFake final : public OnlineAccountsBackend {
 public:
  inline static constexpr char kDefaultDomain[] = "nimbra.invalid";

  // An account that signs in with `password`; `canonicalName` is the
  // account's own name (empty: `name`).
  void addAccount(const std::string& name, const std::string& password, const std::string& canonicalName = {});
  // Every sign-in of `name` fails with the framework's `code`.
  void failAccount(const std::string& name, int code);
  void refuseAccountObject(const std::string& name);

  // The information the fake answers for an account (its token is
  // "token-" followed by the canonical name).
  static wb::Ref<wb::Dictionary> informationFor(const std::string& canonicalName);

  struct Retrieval {
    std::string name;
    std::string clientContext;
  };
  std::vector<Retrieval> retrievals() const;

  std::string defaultMailDomain() const override { return kDefaultDomain; }
  bool canCreateAccount(const std::string& name) const override;
  Answer retrieveInfo(const std::string& name, const std::string& password, const wb::Dictionary* options) override;

 private:
  struct Account {
    std::string password;
    std::string canonicalName;
    int failure = 0;
  };
  mutable std::mutex m_lock;
  std::map<std::string, Account> m_accounts;
  std::set<std::string> m_refused;
  std::vector<Retrieval> m_retrievals;
};
