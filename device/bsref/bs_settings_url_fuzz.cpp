// Application URLs as any program or web page may hand them over: the
// dictionary of base stations they describe. Every value stored is UTF-8 of
// at most 255 bytes without a NUL; a failure hands out nothing.
#include "device/bsref/bs_settings.h"

#include "host/values/utf8.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Its own allocation without a NUL, so any read past the end trips the sanitizer.
  std::unique_ptr<char[]> text(new char[size]);
  if (size > 0) std::memcpy(text.get(), data, size);
  wb::Ref<wb::Dictionary> dictionary;
  if (BSCreateDictionaryFromURL(std::string_view(text.get(), size), &dictionary) != kMXPStatus_NoError) {
    if (dictionary) __builtin_trap();
    return 0;
  }
  const wb::Value* stations = dictionary->get("baseStations");
  if (!stations || !stations->asArray()) __builtin_trap();
  for (const wb::ValuePtr& station : stations->asArray()->items()) {
    for (const auto& entry : *station->asDictionary()) {
      const std::string_view value = entry.value->asString()->view();
      if (value.size() > 255 || value.find('\0') != std::string_view::npos || !UTF8_IsValid(value)) __builtin_trap();
    }
  }
  return 0;
}
