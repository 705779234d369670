// host_value_hash_fingerprint: prints this process's value-hash fingerprint
// for ValueHash.IsSeededPerProcess, which compares it with its own.
#include "host/values/value_hash_fingerprint.h"

#include <cstdio>

int main() {
  std::printf("fingerprint: %s\n", wb::ValueHashFingerprint().c_str());
  return 0;
}
