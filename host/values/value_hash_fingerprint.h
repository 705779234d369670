#pragma once
// Test support: what one process makes of many dictionary keys, for the test
// that hashes are seeded per process (host/values/value_test.cpp) and the
// helper executable that prints it from a second process.
#include "host/values/binary_plist.h"
#include "host/values/value.h"

#include <string>
#include <vector>

namespace wb {

// The hash of one key, then what shows outside: the order of the entries, a
// lookup of every key and the binary file.
inline std::string ValueHashFingerprint() {
  auto dictionary = Dictionary::create();
  for (int i = 0; i < 200; ++i) dictionary->set("key" + std::to_string(i * 7919 % 200), MakeNumber(i));
  std::string text = "hash " + std::to_string(MakeString("key")->hash()) + " order";
  for (const auto& entry : *dictionary) {
    text += ' ';
    text += entry.key->asString()->view();
    if (dictionary->get(entry.key->asString()->view()) != entry.value.get()) text += "(lost)";
  }
  std::vector<uint8_t> bytes;
  if (PropertyList_WriteBinary(*dictionary, &bytes) != kMXPStatus_NoError) return text + " (no file)";
  text += " file";
  for (uint8_t byte : bytes) text += std::to_string(byte) + ',';
  return text;
}

}  // namespace wb
