#pragma once
// Interim test hooks of the in-process configuration sources; they go with
// log_config_sources_interim.cpp when the host's notification centers and
// preferences are wired in.
#include "host/values/value.h"

#include <cstddef>
#include <functional>
#include <string_view>

// Delivers a notification to the observers of `name`, on this thread;
// returns how many were called.
size_t LogConfigSourcesInterim_Post(std::string_view name, const wb::Dictionary* userInfo);
// Drops every observer, preference and hook.
void LogConfigSourcesInterim_Reset();
// Runs `hook` inside every LogConfigSources_Observe call, after the
// observers are recorded (as a notification center that logs would).
void LogConfigSourcesInterim_SetObserveHook(std::function<void()> hook);
