/*
 * Loads the user's names from the account database once and lends them to readers without a lock.
 * Load fills gCard while holding gLoadLock and then sets gLoaded with release order; Get tests
 * that flag with acquire order, so a reader that sees it set also sees the complete card. Release
 * clears both, after which borrowed names are invalid and a new Load reads again.
 */
#include "core/platform/user_contact_names.h"

#include "core/log/log.h"
#include "core/platform/user_contact_names_internal.h"
#include "host/runtime/main_loop.h"

#include <atomic>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

WB_LOG_CATEGORY_DEFINE(user_contact_names, "user_contact_names", kLogLevelOff, 0);

namespace {
std::mutex gLoadLock;                // held by one loader at a time
std::atomic<bool> gLoaded{false};    // set after gCard is complete
UserContactCard gCard;               // written only while gLoaded is false
std::function<UserContactCard()> gSourceForTesting;
}  // namespace

UserContactCard _UserContactNames_CardFromFullName(const std::string& fullName) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < fullName.size()) {
    while (i < fullName.size() && fullName[i] == ' ') ++i;
    size_t start = i;
    while (i < fullName.size() && fullName[i] != ' ') ++i;
    // Trailing spaces leave i equal to start, and no empty word is added.
    if (i > start) words.push_back(fullName.substr(start, i - start));
  }
  // The nickname stays absent, as a full name has no part for it.
  UserContactCard card;
  if (!words.empty()) card.givenName = words.front();
  if (words.size() > 1) card.familyName = words.back();
  return card;
}

void _UserContactNames_SetSourceForTesting(std::function<UserContactCard()> source) {
  gSourceForTesting = std::move(source);
}

// The account's full name: the first comma-separated field of its GECOS entry.
static UserContactCard _UserContactNames_ReadCard() {
  if (gSourceForTesting) return gSourceForTesting();
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // An unknown user is reported as success with a null result, so both must be tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_gecos) {
    return UserContactCard{};
  }
  // pw_gecos points into the local buffer, so the text is copied before that goes away.
  std::string gecos = found->pw_gecos;
  // Without a comma, find gives npos and the whole text is kept; "Ada Lovelace,Room 4" gives "Ada
  // Lovelace".
  return _UserContactNames_CardFromFullName(gecos.substr(0, gecos.find(',')));
}

MXPStatus UserContactNames_Load() {
  if (gLoaded.load(std::memory_order_acquire)) return kMXPStatus_NoError;
  if (MainLoop_IsMainThread()) {
    WB_LOG(user_contact_names, kLogLevelError, "### load contact names: called on the main thread\n");
    return kMXPStatus_OnMainThread;
  }
  // A second loader is turned away with Busy instead of waiting for a look-up that may block.
  std::unique_lock<std::mutex> lock(gLoadLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    WB_LOG(user_contact_names, kLogLevelError, "### load contact names: another load is running\n");
    return kMXPStatus_Busy;
  }
  // Another thread may have finished loading between the first test and taking the lock.
  if (gLoaded.load(std::memory_order_acquire)) return kMXPStatus_NoError;
  gCard = _UserContactNames_ReadCard();
  gLoaded.store(true, std::memory_order_release);
  return kMXPStatus_NoError;
}

bool UserContactNames_Get(const std::string** outGivenName, const std::string** outFamilyName,
                          const std::string** outNickname) {
  if (!outGivenName && !outFamilyName && !outNickname) return false;
  if (!gLoaded.load(std::memory_order_acquire)) return false;
  auto borrow = [](const std::optional<std::string>& name) { return name ? &*name : nullptr; };
  if (outGivenName) *outGivenName = borrow(gCard.givenName);
  if (outFamilyName) *outFamilyName = borrow(gCard.familyName);
  if (outNickname) *outNickname = borrow(gCard.nickname);
  // Counts names that were not asked for as well: with only a nickname on the card, asking for the
  // given name returns true and writes nullptr.
  return gCard.givenName || gCard.familyName || gCard.nickname;
}

void UserContactNames_Release() {
  // Waits for a running load to end, so that it cannot fill the card after this has cleared it.
  std::lock_guard<std::mutex> lock(gLoadLock);
  gLoaded.store(false, std::memory_order_release);
  gCard = UserContactCard{};
}
