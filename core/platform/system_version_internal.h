#pragma once
// Shared with system_version.cpp and its test only.
#include <optional>
#include <string>

// The unquoted VERSION_ID of an os-release file, or nothing.
std::optional<std::string> _SystemVersion_ReadOSRelease(const std::string& path);

// Replaces the cached version and forgets every cached answer (nothing makes
// the system report no version).
void _SystemVersion_SetCachedForTesting(std::optional<std::string> version);
