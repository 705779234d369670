/*
 * Keeps the values of each domain in memory beside the identity of the file they came from, and
 * compares that identity with the disk before the values are used. Reads, writes and the watcher's
 * thread all go through refreshLocked under one mutex. A write also holds the folder lock, builds
 * a new dictionary, saves it and only then puts it in place of the old one. Notifications are
 * posted after the mutex is released, because it is not recursive and an observer may read
 * preferences from its callback.
 */
#include "host/prefs/preferences.h"

#include "host/folders/app_folders.h"
#include "host/hostlog/host_log.h"
#include "host/prefs/folder_watcher.h"
#include "host/prefs/preferences_file.h"

#include <map>
#include <mutex>
#include <vector>

namespace wb {

// The longest file name made from a domain is the temporary one: 1 for the leading dot, 200 for
// the name, 6 for ".plist", 5 for ".tmp-" and 6 filled in by mkostemp, 218 in all, within the
// usual Linux limit of 255 bytes.
static constexpr size_t kMaxDomainNameLength = 200;

// The name becomes a file name: no separators, no "." or "..", no hidden files.
static bool _IsValidDomainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDomainNameLength || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {

struct DomainState {
  Ref<Dictionary> values;             // immutable; replaced whole on every change
  PreferencesFileIdentity identity;   // of the file the values match
  // Needed beside the identity, because a fresh identity equals that of a missing file: without
  // this flag the first look at an absent domain would pass for up to date and leave values null.
  bool loaded = false;
};

}  // namespace

struct Preferences::Impl {
  Preferences* owner = nullptr;
  std::string folder;
  std::string applicationDomain;
  NotificationCenter* center = nullptr;  // not owned; outlives this object

  std::mutex lock;
  std::map<std::string, DomainState, std::less<>> domains;  // guarded by lock
  std::vector<std::string> suites;                          // guarded by lock

  std::unique_ptr<FolderWatcher> watcher;  // last: stops calling before the rest goes

  std::string pathOf(std::string_view domain) const { return folder + "/" + std::string(domain) + ".plist"; }

  // Brings a domain up to date with its file. `changed` tells whether values
  // known before were replaced by different ones. A malformed file leaves the
  // values read before (none at first) and is replaced by the next save; a
  // file that cannot be read for a system reason is tried again next time
  // and fails the call.
  MXPStatus refreshLocked(std::string_view domain, DomainState** outState, bool* changed) {
    auto it = domains.find(domain);
    if (it == domains.end()) it = domains.emplace(std::string(domain), DomainState()).first;
    DomainState& state = it->second;
    *outState = &state;
    *changed = false;
    const std::string path = pathOf(domain);
    const PreferencesFileIdentity now = PreferencesFile_Identity(path);
    // One stat settles the common case. After a save of our own the recorded identity is that of
    // the new file, so the watcher's wake-up for it ends here and nothing is posted twice.
    if (state.loaded && now == state.identity) return kMXPStatus_NoError;

    Ref<Dictionary> values;
    PreferencesFileIdentity identity;
    MXPStatus status = PreferencesFile_Read(path, &values, &identity);
    if (status > 0) {
      HostLog_Failure("preferences: cannot read %s: %d", path.c_str(), status);
      // The reads ignore the status and still dereference values, so it must not be null. loaded
      // stays false, which makes the next call read again.
      if (!state.loaded) state.values = Dictionary::create(false);
      return status;
    }
    if (status != kMXPStatus_NoError) {
      // Possibly a file another program is still writing in place: keep what
      // was read before rather than blanking the domain for a moment.
      HostLog_Failure("preferences: %s is unreadable (%d); keeping the values read before", path.c_str(), status);
      values = state.loaded ? state.values : Dictionary::create(false);
      // Recorded for a malformed file too, so one version is parsed and logged once. If the file
      // changed after the stat above, the next look finds another identity and reads it.
      identity = now;
    }
    *changed = state.loaded && !values->equals(*state.values);
    state.values = std::move(values);
    state.identity = identity;
    state.loaded = true;
    return kMXPStatus_NoError;
  }

  MXPStatus setLocked(std::string_view domain, std::string_view key, const Value* value, bool* changed) {
    // Taken before the refresh and held until return. Otherwise a save by another process between
    // our read and our write would be overwritten from our older copy; this way the refresh picks
    // up its keys first.
    PreferencesFolderLock folderLock(folder);  // against writers in other processes
    DomainState* state = nullptr;
    MXPStatus status = refreshLocked(domain, &state, changed);
    if (status != kMXPStatus_NoError) return status;
    const Value* old = state->values->get(key);
    if (ValueEquals(old, value)) return kMXPStatus_NoError;

    Ref<Dictionary> values = Dictionary::create(true, state->values->count() + 1);
    for (const Dictionary::Entry& entry : *state->values) values->set(entry.key, entry.value);
    // The deep copy cuts the stored value off from the caller's, which may be altered after this
    // call.
    if (value) values->set(key, ValueDeepCopy(value, Mutability::Immutable));
    else values->remove(key);
    values->freeze();

    PreferencesFileIdentity identity;
    status = PreferencesFile_Write(pathOf(domain), *values, &identity);
    if (status != kMXPStatus_NoError) {
      HostLog_Failure("preferences: cannot save %s: %d", pathOf(domain).c_str(), status);
      return status;
    }
    // Done only once the file is in place, so a failed save leaves the old values in memory as
    // well as on disk.
    state->values = std::move(values);
    state->identity = identity;
    *changed = true;
    return kMXPStatus_NoError;
  }

  void postChanged(std::string_view domain) {
    Ref<Dictionary> info = Dictionary::create();
    info->set(kPreferences_DomainKey, MakeString(domain));
    info->freeze();
    center->post(kPreferences_DidChangeNotification, owner, info);
  }

  // Runs on the watcher's thread. The callback does not say which file changed, so every loaded
  // domain is compared with its file. A domain not loaded yet is skipped: it has no older values
  // to differ from.
  void folderChanged() {
    std::vector<std::string> changedDomains;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (auto& [name, state] : domains) {
        if (!state.loaded) continue;
        DomainState* refreshed = nullptr;
        bool changed = false;
        if (refreshLocked(name, &refreshed, &changed) == kMXPStatus_NoError && changed) changedDomains.push_back(name);
      }
    }
    for (const std::string& name : changedDomains) postChanged(name);
  }

  MXPStatus checkArguments(std::string_view domain, std::string_view key, const char* operation) const {
    if (folder.empty()) {
      HostLog_Failure("preferences: %s: no preferences folder", operation);
      return kMXPStatus_BadPath;
    }
    if (!_IsValidDomainName(domain) || key.empty()) {
      HostLog_Failure("preferences: %s: bad domain '%.*s' or empty key", operation, int(domain.size()), domain.data());
      return kMXPStatus_BadArgument;
    }
    return kMXPStatus_NoError;
  }
};

Preferences& Preferences::Standard() {
  // Built once, on first use, even when several threads call together, and never deleted, so code
  // running at process exit can still use it.
  static Preferences* preferences = [] {
    std::string folder;
    AppFolders_CopyPath(AppFolder::Preferences, &folder);  // logs its own failure; folder stays empty
    return new Preferences(folder, kPreferences_ApplicationDomain, &NotificationCenter::Default());
  }();
  return *preferences;
}

Preferences::Preferences(std::string folder, std::string applicationDomain, NotificationCenter* center)
    : m_impl(std::make_unique<Impl>()) {
  m_impl->owner = this;
  m_impl->folder = std::move(folder);
  m_impl->applicationDomain = std::move(applicationDomain);
  m_impl->center = center;
  if (m_impl->folder.empty()) return;
  Impl* impl = m_impl.get();
  // This starts the thread, which may call folderChanged at once, so owner, folder and center have
  // to be set before it.
  m_impl->watcher = std::make_unique<FolderWatcher>(m_impl->folder, [impl] { impl->folderChanged(); });
  if (!m_impl->watcher->isWatching()) {
    HostLog_Failure("preferences: cannot watch %s; changes by other processes are seen on the next read",
                    m_impl->folder.c_str());
  }
}

Preferences::~Preferences() = default;

const std::string& Preferences::applicationDomain() const { return m_impl->applicationDomain; }
const std::string& Preferences::folder() const { return m_impl->folder; }

ValuePtr Preferences::copyDomainValue(std::string_view domain, std::string_view key) {
  if (m_impl->checkArguments(domain, key, "read") != kMXPStatus_NoError) return nullptr;
  ValuePtr value;
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    DomainState* state = nullptr;
    m_impl->refreshLocked(domain, &state, &changed);  // a failed read keeps the values read before
    // Retained under the lock, since another thread may replace the dictionary holding the value
    // once it is released.
    value = ValuePtr::retain(state->values->get(key));
  }
  if (changed) m_impl->postChanged(domain);
  return value;
}

MXPStatus Preferences::setDomainValue(std::string_view domain, std::string_view key, const Value* value) {
  MXPStatus status = m_impl->checkArguments(domain, key, "write");
  if (status != kMXPStatus_NoError) return status;
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    status = m_impl->setLocked(domain, key, value, &changed);
  }
  // Posted whatever the status: the refresh before a failed save may have brought in another
  // process's change.
  if (changed) m_impl->postChanged(domain);
  return status;
}

Ref<Dictionary> Preferences::copyDomain(std::string_view domain) {
  if (m_impl->checkArguments(domain, "-", "read domain") != kMXPStatus_NoError) return Dictionary::create(false);
  Ref<Dictionary> values;
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    DomainState* state = nullptr;
    m_impl->refreshLocked(domain, &state, &changed);
    values = state->values;
  }
  if (changed) m_impl->postChanged(domain);
  return values;
}

MXPStatus Preferences::synchronize(std::string_view domain) {
  MXPStatus status = m_impl->checkArguments(domain, "-", "synchronize");
  if (status != kMXPStatus_NoError) return status;
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    DomainState* state = nullptr;
    // Unlike the reads, this hands a system error to the caller. A malformed file still gives
    // kMXPStatus_NoError, with the older values kept.
    status = m_impl->refreshLocked(domain, &state, &changed);
  }
  if (changed) m_impl->postChanged(domain);
  return status;
}

ValuePtr Preferences::copyValue(std::string_view key) {
  // The list is copied because copyDomainValue takes the same mutex. With suites "one" and "two"
  // added it holds the application's domain, "one", "two", and the first that has the key wins.
  // The domains are locked one at a time, so the search is not a snapshot across them.
  std::vector<std::string> searched{m_impl->applicationDomain};
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    searched.insert(searched.end(), m_impl->suites.begin(), m_impl->suites.end());
  }
  for (const std::string& domain : searched) {
    if (ValuePtr value = copyDomainValue(domain, key)) return value;
  }
  return nullptr;
}

MXPStatus Preferences::setValue(std::string_view key, const Value* value) {
  return setDomainValue(m_impl->applicationDomain, key, value);
}

MXPStatus Preferences::addSuite(std::string_view suite) {
  if (!_IsValidDomainName(suite)) {
    HostLog_Failure("preferences: bad suite name '%.*s'", int(suite.size()), suite.data());
    return kMXPStatus_BadArgument;
  }
  std::lock_guard<std::mutex> guard(m_impl->lock);
  for (const std::string& known : m_impl->suites) {
    // A suite added twice keeps its first place in the search order.
    if (known == suite) return kMXPStatus_NoError;
  }
  m_impl->suites.emplace_back(suite);
  return kMXPStatus_NoError;
}

void Preferences::removeSuite(std::string_view suite) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  std::erase(m_impl->suites, suite);
}

}  // namespace wb
