/*
 * Builds an escaped DNS-SD name in a fixed-size buffer from an instance, a service type and a
 * domain. Arguments are checked before anything is written; after that each character goes through
 * a bounded writer, and the first refusal stops the rest. The caller ends up with a complete
 * terminated name, an empty string when it did not fit, or an untouched buffer when an argument
 * was bad.
 */
#include "device/discovery/hailnet_full_name.h"

#include "host/dnssd/dnssd.h"

#include <cstring>

namespace {

// Appends with room for the terminating zero; false when it does not fit.
class FullNameWriter {
 public:
  explicit FullNameWriter(char* buffer) : m_buffer(buffer) {}
  bool put(char c) {
    // With a size of 1,005 the last character accepted lands at index 1,003, which leaves index
    // 1,004 for the zero that finish() writes without a check.
    if (m_length + 1 >= kHailnetFullNameSize) return false;
    m_buffer[m_length++] = c;
    return true;
  }
  bool putEscapedByte(unsigned char c) {
    return put('\\') && put(static_cast<char>('0' + c / 100)) && put(static_cast<char>('0' + c / 10 % 10)) &&
           put(static_cast<char>('0' + c % 10));
  }
  // Copies an already escaped name and ends it with an unescaped dot.
  bool putDotted(const char* text) {
    bool escaped = false;
    bool endsInDot = false;
    for (const char* p = text; *p; ++p) {
      if (!put(*p)) return false;
      // Must be worked out before the escape state moves on: a final "\." is an escaped dot and
      // still needs a separator, while "\\." ends in a real one.
      endsInDot = *p == '.' && !escaped;
      escaped = *p == '\\' && !escaped;
    }
    return endsInDot || put('.');
  }
  void finish() { m_buffer[m_length] = '\0'; }

 private:
  char* m_buffer;
  size_t m_length = 0;
};

bool _HailnetServiceType_IsValid(const char* type) {
  size_t length = strlen(type);
  if (length > 0 && type[length - 1] == '.') --length;
  if (length < 6) return false;
  const char* suffix = type + length - 4;
  return strncmp(suffix, "_tcp", 4) == 0 || strncmp(suffix, "_udp", 4) == 0;
}

}  // namespace

MXPStatus HailnetConstructFullName(char outName[kHailnetFullNameSize], const char* instance, const char* serviceType,
                                   const char* domain) {
  if (!outName || !serviceType || !_HailnetServiceType_IsValid(serviceType) || !domain || !*domain) {
    return kDNSSDError_BadParam;
  }
  FullNameWriter writer(outName);
  bool fits = true;
  if (instance) {
    // Read as unsigned so that UTF-8 bytes of 128 and above are copied as they are and do not
    // compare as below 33.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(instance); *p && fits; ++p) {
      if (*p == '.' || *p == '\\') {
        fits = writer.put('\\') && writer.put(static_cast<char>(*p));
      } else if (*p < 33 || *p == '%' || *p == ':') {
        fits = writer.putEscapedByte(*p);
      } else {
        fits = writer.put(static_cast<char>(*p));
      }
    }
    fits = fits && writer.put('.');
  }
  fits = fits && writer.putDotted(serviceType) && writer.putDotted(domain);
  if (!fits) {
    outName[0] = '\0';
    return kDNSSDError_BadParam;
  }
  writer.finish();
  return kMXPStatus_NoError;
}
