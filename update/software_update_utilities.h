#pragma once
// Questions asked of version texts and the update feed. Plain functions;
// any thread may call.
#include <cstdint>

// -1 when `a` is older than `b`, 1 when newer, 0 when they are equal in the
// version order or when either text is missing or does not parse as a
// packed version ("7.7" and "7.7.0" are equal). The order compares the upper
// 24 bits first, then the pre-release numbers less one modulo 256, so that a
// final release sorts after its own pre-releases.
int32_t SoftwareUpdateUtilities_CompareVersions(const char* a, const char* b);

// The program's own version text (the project version of the build).
const char* SoftwareUpdateUtilities_ProgramVersion();
