#pragma once
// Interim test hooks of the in-memory logging preference; they go with
// log_config_preferences_interim.cpp when the host's preferences are wired in.
#include <functional>

// Forgets every stored value and the hook.
void LogConfigPreferencesInterim_Reset();
// Runs `hook` inside every preference read (logging reads "LogUtils.config"
// during its set-up, holding its mutex), as a preference store that logs would.
void LogConfigPreferencesInterim_SetReadHook(std::function<void()> hook);
