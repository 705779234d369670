#pragma once
// The changes the write benchmarks send: three settings of the dual-band
// device, one of them a radio's, changed to values of the iteration.
#include "device/bsref/bsref.h"

#include <cstdint>
#include <string>

inline bool BenchWrite_Change(BSRef ref, int64_t iteration) {
  const std::string suffix = std::to_string(iteration);
  return BSSetPropertyCFByCode(ref, MXPCode("syNm"), wb::MakeString("Bench " + suffix).get()) == 0 &&
         BSSetPropertyCF(ref, "WiFi.radios.[0].raNm", wb::MakeString("Bench Net " + suffix).get()) == 0 &&
         BSSetPropertyCFByCode(ref, MXPCode("syDN"), wb::MakeString("bench" + suffix + ".example").get()) == 0;
}
