// Interim back end of the logging configuration sources until the host's
// notification centers and preferences are available to this library:
// notifications are delivered within the process only (by the test hook
// below) and preferences live in memory for the life of the process.
#include "core/log/log_config_sources.h"

#include "core/log/log_config_sources_interim.h"

#include <map>
#include <mutex>

namespace {

struct InterimSources {
  std::mutex lock;
  std::vector<std::pair<std::string, std::function<void(const wb::Dictionary*)>>> observers;
  std::map<std::string, wb::ValuePtr, std::less<>> preferences;
  std::function<void()> observeHook;
};

InterimSources& _Sources() {
  static InterimSources* sources = new InterimSources;  // lives for the whole process
  return *sources;
}

}  // namespace

void LogConfigSources_Observe(const std::vector<std::string>& names,
                              std::function<void(const wb::Dictionary* userInfo)> handler) {
  InterimSources& sources = _Sources();
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(sources.lock);
    for (const std::string& name : names) sources.observers.emplace_back(name, handler);
    hook = sources.observeHook;
  }
  if (hook) hook();
}

wb::ValuePtr LogConfigSources_CopyPreference(std::string_view key) {
  InterimSources& sources = _Sources();
  std::lock_guard<std::mutex> guard(sources.lock);
  auto found = sources.preferences.find(key);
  return found == sources.preferences.end() ? nullptr : found->second;
}

void LogConfigSources_StorePreference(std::string_view key, wb::ValuePtr value) {
  InterimSources& sources = _Sources();
  std::lock_guard<std::mutex> guard(sources.lock);
  sources.preferences[std::string(key)] = std::move(value);
}

std::string LogConfigSources_ApplicationIdentifier() { return std::string(); }

size_t LogConfigSourcesInterim_Post(std::string_view name, const wb::Dictionary* userInfo) {
  std::vector<std::function<void(const wb::Dictionary*)>> handlers;
  {
    InterimSources& sources = _Sources();
    std::lock_guard<std::mutex> guard(sources.lock);
    for (const auto& [observed, handler] : sources.observers) {
      if (observed == name) handlers.push_back(handler);
    }
  }
  for (const auto& handler : handlers) handler(userInfo);
  return handlers.size();
}

void LogConfigSourcesInterim_Reset() {
  InterimSources& sources = _Sources();
  std::lock_guard<std::mutex> guard(sources.lock);
  sources.observers.clear();
  sources.preferences.clear();
  sources.observeHook = nullptr;
}

void LogConfigSourcesInterim_SetObserveHook(std::function<void()> hook) {
  InterimSources& sources = _Sources();
  std::lock_guard<std::mutex> guard(sources.lock);
  sources.observeHook = std::move(hook);
}
