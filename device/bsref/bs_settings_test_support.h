#pragma once
// Helpers shared by the settings functions' tests.
#include "core/values/cf_build_format.h"

#include <gtest/gtest.h>

#include <cstdarg>

// A value from the builder's format language.
inline wb::ValuePtr Build(const char* format, ...) {
  va_list args;
  va_start(args, format);
  wb::ValuePtr value;
  EXPECT_EQ(CFBuildWithFormatV(nullptr, &value, format, args), 0) << format;
  va_end(args);
  return value;
}
