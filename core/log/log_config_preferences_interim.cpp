// Interim store of the logging preference until the host's preferences are
// available to this library: the values live in memory for the life of the
// process.
#include "core/log/log_config_preferences_interim.h"
#include "core/log/log_config_sources.h"

#include <map>
#include <mutex>

namespace {

struct InterimPreferences {
  std::mutex lock;
  std::map<std::string, wb::ValuePtr, std::less<>> values;
  std::function<void()> readHook;
};

InterimPreferences& _Preferences() {
  static InterimPreferences* preferences = new InterimPreferences;  // lives for the whole process
  return *preferences;
}

}  // namespace

wb::ValuePtr LogConfigSources_CopyPreference(std::string_view key) {
  InterimPreferences& preferences = _Preferences();
  std::function<void()> hook;
  wb::ValuePtr value;
  {
    std::lock_guard<std::mutex> guard(preferences.lock);
    auto found = preferences.values.find(key);
    if (found != preferences.values.end()) value = found->second;
    hook = preferences.readHook;
  }
  if (hook) hook();
  return value;
}

void LogConfigSources_StorePreference(std::string_view key, wb::ValuePtr value) {
  InterimPreferences& preferences = _Preferences();
  std::lock_guard<std::mutex> guard(preferences.lock);
  preferences.values[std::string(key)] = std::move(value);
}

void LogConfigPreferencesInterim_Reset() {
  InterimPreferences& preferences = _Preferences();
  std::lock_guard<std::mutex> guard(preferences.lock);
  preferences.values.clear();
  preferences.readHook = nullptr;
}

void LogConfigPreferencesInterim_SetReadHook(std::function<void()> hook) {
  InterimPreferences& preferences = _Preferences();
  std::lock_guard<std::mutex> guard(preferences.lock);
  preferences.readHook = std::move(hook);
}
