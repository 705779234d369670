/*
 * Turns an account name and password into an account object and runs its one blocking retrieval
 * through a replaceable back end. The account takes hold of the current back end when it is
 * created, the retrieval stores that back end's answer in a transaction, and the remaining
 * functions read the transaction. The installed back end is shared state under a mutex, and a
 * default that reports the service unavailable is made on first need.
 */
#include "host/accounts/online_accounts.h"

#include "host/hostlog/host_log.h"

#include <mutex>

struct NMKAccount {
  // Held by the account itself, so a later install does not redirect accounts that already exist.
  std::shared_ptr<OnlineAccountsBackend> backend;
  std::string name;
  std::string password;
  wb::Ref<wb::Dictionary> options;
};

struct NMKTransaction {
  OnlineAccountsBackend::Answer answer;
};

namespace {

// This platform has no online-account service.
class UnavailableOnlineAccounts final : public OnlineAccountsBackend {
 public:
  std::string defaultMailDomain() const override { return "nimbra.invalid"; }
  bool canCreateAccount(const std::string&) const override { return true; }
  Answer retrieveInfo(const std::string&, const std::string&, const wb::Dictionary*) override {
    return {nullptr, {kNMKErrorDomain, kNMKError_ServiceUnavailable}};
  }
};

std::mutex g_lock;
std::shared_ptr<OnlineAccountsBackend> g_backend;

std::shared_ptr<OnlineAccountsBackend> _Backend() {
  // The lock covers only the choice. Callers get their own reference and call the back end
  // unlocked, so a slow retrieval does not hold up other threads.
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_backend) g_backend = std::make_shared<UnavailableOnlineAccounts>();
  return g_backend;
}

}  // namespace

void OnlineAccounts_Install(std::shared_ptr<OnlineAccountsBackend> backend) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_backend = std::move(backend);
}

std::string NMKAccount_DefaultMailDomain() { return _Backend()->defaultMailDomain(); }

NMKAccountRef NMKAccountCreate(const std::string& name, const std::string& password, const wb::Dictionary* options) {
  // Fetched once, so the back end that accepts the name is also the one the account keeps.
  std::shared_ptr<OnlineAccountsBackend> backend = _Backend();
  if (name.empty() || !backend->canCreateAccount(name)) {
    HostLog_Failure("### online accounts: no account object for the name");
    return nullptr;
  }
  auto account = std::make_shared<NMKAccount>();
  account->backend = std::move(backend);
  account->name = name;
  account->password = password;
  if (options) account->options = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(options));
  return account;
}

NMKTransactionRef NMKAccountRetrieveInfo(const NMKAccountRef& account) {
  if (!account) return nullptr;
  auto transaction = std::make_shared<NMKTransaction>();
  transaction->answer = account->backend->retrieveInfo(account->name, account->password, account->options.get());
  // An answer with neither result nor error is given an error, so every transaction made here
  // either succeeds or has an error to show. If both are set, the error wins and the result is
  // withheld.
  if (!transaction->answer.result && transaction->answer.error.isNull()) {
    transaction->answer.error = {kNMKErrorDomain, kNMKError_ServiceUnavailable};
  }
  return transaction;
}

bool NMKTransactionSuccessful(const NMKTransactionRef& transaction) {
  return transaction && transaction->answer.error.isNull() && transaction->answer.result;
}

wb::Ref<wb::Dictionary> NMKTransactionGetResult(const NMKTransactionRef& transaction) {
  return NMKTransactionSuccessful(transaction) ? transaction->answer.result : nullptr;
}

NMKError NMKTransactionGetError(const NMKTransactionRef& transaction) {
  // A null transaction gives a null error although it did not succeed, so test for success with
  // NMKTransactionSuccessful and not by the error.
  return transaction ? transaction->answer.error : NMKError{};
}
