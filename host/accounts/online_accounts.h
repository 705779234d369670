#pragma once
// The online-account framework: an account object made from an account name
// and password (with options, among them the client context that names the
// program and the device), whose account information is retrieved in one
// transaction; a transaction either succeeded, with the account information
// as its result, or failed with an error of the framework's domain.
//
// No such service exists on this platform. The program's back end answers
// every retrieval with kNMKError_ServiceUnavailable; tests install the fake
// (online_accounts_fake.h), which answers from accounts they give it.
//
// Retrieval blocks the calling thread until the back end answers: call it
// off the main thread. Every function may be called from any thread. The
// password and the information are secrets: nothing here logs them.
#include "host/values/value.h"

#include <memory>
#include <string>

// The framework's error domain and codes.
inline constexpr char kNMKErrorDomain[] = "NMKErrorDomain";
inline constexpr int kNMKError_WrongPassword = 5000;    // the password does not match the account
inline constexpr int kNMKError_UnknownAccount = 5001;   // no account of that name
inline constexpr int kNMKError_AccountDisabled = 5002;  // the account may not sign in
inline constexpr int kNMKError_ServiceUnavailable = 5100;

// The keys of the account information.
inline constexpr char kNMKVantoAccountInfoKey[] = "NMKVantoAccountInfo";  // {kNMKPersonIDKey, "vantoId", "vantoIdAlias"}
inline constexpr char kNMKTokensKey[] = "NMKTokens";                      // {token name: token}
inline constexpr char kNMKNimInfoKey[] = "NMKNimInfo";                    // {data class: {kNMKURLKey: address}}
inline constexpr char kNMKPersonIDKey[] = "NMKPersonID";
inline constexpr char kNMKURLKey[] = "NMKURL";
// The option that carries the client context string.
inline constexpr char kNMKOption_ClientContext[] = "X-Vanto-Client-Context";

struct NMKError {
  std::string domain;
  int code = 0;
  bool isNull() const { return domain.empty() && code == 0; }
};

struct NMKAccount;
using NMKAccountRef = std::shared_ptr<NMKAccount>;
struct NMKTransaction;
using NMKTransactionRef = std::shared_ptr<NMKTransaction>;

// An account object, or null when the back end cannot make one.
NMKAccountRef NMKAccountCreate(const std::string& name, const std::string& password, const wb::Dictionary* options);
// The transaction that retrieves the account's information; null for a null account.
NMKTransactionRef NMKAccountRetrieveInfo(const NMKAccountRef& account);
bool NMKTransactionSuccessful(const NMKTransactionRef& transaction);
// The account information of a successful transaction (null otherwise).
wb::Ref<wb::Dictionary> NMKTransactionGetResult(const NMKTransactionRef& transaction);
// The error of a failed transaction (null otherwise).
NMKError NMKTransactionGetError(const NMKTransactionRef& transaction);
// The mail domain a name without one signs in with.
std::string NMKAccount_DefaultMailDomain();

// What answers the framework's calls.
class OnlineAccountsBackend {
 public:
  struct Answer {
    wb::Ref<wb::Dictionary> result;  // set on success
    NMKError error;                  // set on failure
  };
  virtual ~OnlineAccountsBackend() = default;
  virtual std::string defaultMailDomain() const = 0;
  // False when no account object can be made for the name.
  virtual bool canCreateAccount(const std::string& name) const = 0;
  // Runs on the caller's thread and may block.
  virtual Answer retrieveInfo(const std::string& name, const std::string& password,
                              const wb::Dictionary* options) = 0;
};
// Null installs the program's own back end (the service is unavailable).
void OnlineAccounts_Install(std::shared_ptr<OnlineAccountsBackend> backend);
