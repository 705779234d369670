// Splits arbitrary input as a URL, percent-decodes each part and walks the
// query, checking that every range stays inside the input.
#include "core/text/url.h"

#include <cstdint>
#include <cstring>
#include <memory>

static void CheckRange(const URLRange& r, const char* begin, const char* end) {
  if (r.start && (r.start < begin || r.start + r.length > end)) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Its own allocation without a NUL, so any read past the end trips the sanitizer.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  const char* begin = text.get();
  const char* end = begin + size;
  URLParts parts;
  const char* stop = nullptr;
  URL_Split(begin, end, &parts, &stop);
  if (stop < begin || stop > end) __builtin_trap();
  for (const URLRange* r : {&parts.scheme, &parts.user, &parts.password, &parts.host, &parts.path, &parts.query,
                            &parts.fragment}) {
    CheckRange(*r, begin, end);
    if (!r->start) continue;
    char decoded[64];
    size_t length = 0;
    URL_PercentDecode(r->start, r->length, decoded, sizeof(decoded), &length, nullptr);
    URL_PercentDecode(r->start, r->length, nullptr, 0, &length, nullptr);
  }
  if (parts.query.start) {
    const char* p = parts.query.start;
    const char* queryEnd = p + parts.query.length;
    const char *name, *value;
    size_t nameLength, valueLength;
    while (URL_NextQueryPair(p, queryEnd, &name, &nameLength, &value, &valueLength, &p) == 0) {
      CheckRange(URLRange{name, nameLength}, begin, end);
      CheckRange(URLRange{value, valueLength}, begin, end);
    }
  }
  return 0;
}
