#pragma once
// Text forms of numbers: packed version numbers, source versions and 32-bit
// integers in several bases. Plain functions; any thread may call.
#include "core/text/text_compare.h"
#include "host/status.h"

#include <cstddef>
#include <cstdint>

// Packed version: major in bits 24-31, minor 20-23, bug-fix 16-19, stage
// 8-15, build 0-7.
using NumVersion = uint32_t;

enum : uint8_t {
  kNumVersionStage_Development = 0x20,
  kNumVersionStage_Alpha = 0x40,
  kNumVersionStage_Beta = 0x60,
  kNumVersionStage_Final = 0x80,
};

inline constexpr NumVersion NumVersion_Make(uint32_t major, uint32_t minor, uint32_t bugFix, uint32_t stage,
                                            uint32_t build) {
  return major << 24 | (minor & 0xF) << 20 | (bugFix & 0xF) << 16 | (stage & 0xFF) << 8 | (build & 0xFF);
}

// "7.7.9", "7.6b3", "1.2d5", "7": -6742 without a major number, -6710 when a
// part is over its limit (major 255, minor and bug-fix 15). A missing or
// out-of-range build makes the version final with build 0.
MXPStatus NumVersion_FromString(const char* text, size_t length, NumVersion* outVersion);

// major × 10,000 + minor × 100 + patch from "major[.minor[.patch]]", or 0 when
// a part is over its limit (major 214,747, minor and patch 99).
uint32_t SourceVersion_FromString(const char* text, size_t length);

// An integer after leading white space. "0x" selects base 16 and "0b" base 2
// whatever `defaultBase` (0, 2, 8, 10 or 16) says; base 0 reads a leading '0'
// and octal digit as octal, else decimal. Base 10 takes one sign and ignores
// ',' between digits. Stops at the first other character; wraps on overflow.
// An unsupported base gives 0.
int32_t StringToInt32(const char* text, size_t length, int defaultBase);
