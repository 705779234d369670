/*
 * Answers account retrievals from a table that tests fill in, and logs each request. Setup calls,
 * retrievals and the log share one mutex. Refused names affect only the creation of account
 * objects; retrievals look at the account table alone.
 */
#include "host/accounts/online_accounts_fake.h"

void OnlineAccountsFake::addAccount(const std::string& name, const std::string& password,
                                    const std::string& canonicalName) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Replaces the whole entry, so adding a name again also clears a failure set earlier.
  m_accounts[name] = {password, canonicalName.empty() ? name : canonicalName, 0};
}

void OnlineAccountsFake::failAccount(const std::string& name, int code) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Creates the entry if the name is new, and otherwise keeps its password and canonical name.
  m_accounts[name].failure = code;
}

void OnlineAccountsFake::refuseAccountObject(const std::string& name) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_refused.insert(name);
}

std::vector<OnlineAccountsFake::Retrieval> OnlineAccountsFake::retrievals() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_retrievals;
}

bool OnlineAccountsFake::canCreateAccount(const std::string& name) const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_refused.count(name) == 0;
}

// For "ann" the person is "person-ann" and the token "token-ann". It touches no members, so
// retrieveInfo can call it with the mutex held.
wb::Ref<wb::Dictionary> OnlineAccountsFake::informationFor(const std::string& canonicalName) {
  auto account = wb::Dictionary::create();
  account->set(kNMKPersonIDKey, wb::MakeString("person-" + canonicalName));
  account->set("vantoId", wb::MakeString(canonicalName));
  account->set("vantoIdAlias", wb::MakeString("alias-" + canonicalName));
  auto tokens = wb::Dictionary::create();
  tokens->set("nimFLNKInfiniteToken", wb::MakeString("token-" + canonicalName));
  auto service = wb::Dictionary::create();
  service->set(kNMKURLKey, wb::MakeString("https://farlink.invalid/" + canonicalName));
  auto services = wb::Dictionary::create();
  services->set("com.vanto.Dataclass.Farlink", service);
  auto information = wb::Dictionary::create();
  information->set(kNMKVantoAccountInfoKey, account);
  information->set(kNMKTokensKey, tokens);
  information->set(kNMKNimInfoKey, services);
  return information;
}

OnlineAccountsBackend::Answer OnlineAccountsFake::retrieveInfo(const std::string& name, const std::string& password,
                                                             const wb::Dictionary* options) {
  std::lock_guard<std::mutex> hold(m_lock);
  const wb::Value* context = options ? options->get(kNMKOption_ClientContext) : nullptr;
  // Logged before any check, so failed retrievals are counted too. A context that is absent or not
  // a string is logged as an empty string.
  m_retrievals.push_back({name, context && context->asString() ? context->asString()->str() : std::string()});
  const auto found = m_accounts.find(name);
  if (found == m_accounts.end()) return {nullptr, {kNMKErrorDomain, kNMKError_UnknownAccount}};
  // A set failure is answered before the password is compared: after failAccount("ann", 5002),
  // right and wrong passwords both give 5002.
  if (found->second.failure != 0) return {nullptr, {kNMKErrorDomain, found->second.failure}};
  if (found->second.password != password) return {nullptr, {kNMKErrorDomain, kNMKError_WrongPassword}};
  // Built from the canonical name, so an account added as "a" with canonical name "b" returns
  // "token-b".
  return {informationFor(found->second.canonicalName), {}};
}
