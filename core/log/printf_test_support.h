#pragma once
// Test helper: formats through the allocating front end and returns the text
// and the engine's result.
#include "core/log/printf_engine.h"

#include <cstdarg>
#include <cstdlib>
#include <string>

struct Formatted {
  std::string text;
  int32_t result;
};

inline Formatted FormatExt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = nullptr;
  int32_t result = VASPrintFExt(&text, format, args);
  va_end(args);
  Formatted formatted{text ? std::string(text) : std::string(), result};
  std::free(text);
  return formatted;
}

inline std::string Ext(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = nullptr;
  int32_t result = VASPrintFExt(&text, format, args);
  va_end(args);
  std::string out = result >= 0 && text ? std::string(text) : "<<status " + std::to_string(result) + ">>";
  std::free(text);
  return out;
}
