#pragma once
// The operating system's product version ("VERSION_ID" of os-release, such
// as "12" or "22.04"), read once and kept, with cached "at least" tests. Any
// thread may call.
#include <optional>
#include <string>

// A fresh read of the product version, or nothing when the system reports none.
std::optional<std::string> SystemVersion_CopyProductVersion();

// The version read on first use and kept for the process (borrowed), or
// nullptr when the system reports none.
const std::string* SystemVersion_CopyCachedProductVersion();

// Compares two dotted version texts numerically, component by component (a
// missing component counts as 0): negative, 0 or positive.
int SystemVersion_Compare(const std::string& a, const std::string& b);

// The cached version compared with 10.8, 10.9, 10.10 and 10.15: true when it
// is equal or greater; false without a version (and then not cached).
bool SystemVersion_IsAtLeast10_8();
bool SystemVersion_IsAtLeast10_9();
bool SystemVersion_IsAtLeast10_10();
bool SystemVersion_IsAtLeast10_15();
