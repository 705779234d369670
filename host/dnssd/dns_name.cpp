/*
 * Converts DNS names between wire form, where each label follows a length byte and a zero byte
 * ends the name, and escaped text with dots between labels. DNSName_FromWire and
 * DNSSD_ConstructFullName share one escaper; DNSName_ToWire undoes it label by label.
 * DNSName_Equal compares wire forms, so different spellings of one name match. The conversions
 * write their result only on success.
 */
#include "host/dnssd/dns_name.h"

#include "host/dnssd/dnssd.h"

#include <cctype>
#include <cstring>

// A dot or backslash inside a label gets a backslash so that it cannot pass for a separator. Bytes
// up to 32 become three decimal digits: a space gives 0, 3, 2, hence \032. Other bytes, those
// above 127 included, pass unchanged.
static void _DNSName_AppendEscapedLabel(const char* bytes, size_t length, std::string* out) {
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '.' || c == '\\') {
      *out += '\\';
      *out += static_cast<char>(c);
    } else if (c <= 32) {
      char escape[5] = {'\\', static_cast<char>('0' + c / 100), static_cast<char>('0' + c / 10 % 10),
                        static_cast<char>('0' + c % 10), 0};
      *out += escape;
    } else {
      *out += static_cast<char>(c);
    }
  }
}

// The bytes 3 'a' '.' 'b' 0 give the text a\.b. and a used count of 5.
MXPStatus DNSName_FromWire(const uint8_t* wire, size_t length, std::string* outText, size_t* outUsed) {
  std::string text;
  size_t at = 0;
  for (;;) {
    if (at >= length) return kMXPStatus_Malformed;
    const size_t labelLength = wire[at];
    if (labelLength == 0) break;
    // The >= demands one more byte after the label, for the next length or the final zero. A
    // compression pointer starts at 192, far above a DNS label length, and is refused as well.
    if (labelLength > kDNSLabelMax || at + 1 + labelLength >= length) return kMXPStatus_Malformed;
    _DNSName_AppendEscapedLabel(reinterpret_cast<const char*>(wire + at + 1), labelLength, &text);
    text += '.';
    at += 1 + labelLength;
  }
  if (at + 1 > kDNSWireNameMax) return kMXPStatus_Malformed;
  *outText = text.empty() ? "." : text;
  if (outUsed) *outUsed = at + 1;
  return kMXPStatus_NoError;
}

// The next label of `text` from `*at`, escapes decoded; `*at` moves past its dot.
static MXPStatus _DNSName_NextLabel(const std::string& text, size_t* at, std::string* label) {
  label->clear();
  while (*at < text.size() && text[*at] != '.') {
    char c = text[(*at)++];
    if (c == '\\') {
      if (*at >= text.size()) return kMXPStatus_Malformed;
      // Three digits stand for one byte: \046 runs through 0, 4 and 46 and gives a dot. That dot
      // joins the label, because the loop tests for separators before decoding.
      if (isdigit(static_cast<unsigned char>(text[*at]))) {
        if (*at + 3 > text.size()) return kMXPStatus_Malformed;
        int value = 0;
        for (int i = 0; i < 3; ++i) {
          if (!isdigit(static_cast<unsigned char>(text[*at + i]))) return kMXPStatus_Malformed;
          value = value * 10 + (text[*at + i] - '0');
        }
        if (value > 255) return kMXPStatus_Malformed;
        c = static_cast<char>(value);
        *at += 3;
      } else {
        c = text[(*at)++];
      }
    }
    *label += c;
  }
  if (*at < text.size()) ++*at;  // the dot
  return kMXPStatus_NoError;
}

MXPStatus DNSName_ToWire(const char* text, std::string* outWire) {
  if (!text) return kMXPStatus_BadArgument;
  const std::string name = text;
  std::string wire;
  // The root \".\" would otherwise read as an empty label and be refused. An empty text skips the
  // loop and also gives the single zero byte.
  if (name != ".") {
    std::string label;
    for (size_t at = 0; at < name.size();) {
      MXPStatus status = _DNSName_NextLabel(name, &at, &label);
      if (status != kMXPStatus_NoError) return status;
      // Refuses names such as a..b. A final dot does no harm, because it is consumed with the
      // label before it, so a and a. give the same bytes.
      if (label.empty() || label.size() > kDNSLabelMax) return kMXPStatus_Malformed;
      wire += static_cast<char>(label.size());
      wire += label;
    }
  }
  wire += '\0';
  if (wire.size() > kDNSWireNameMax) return kMXPStatus_Malformed;
  *outWire = std::move(wire);
  return kMXPStatus_NoError;
}

// An odd number of backslashes before the dot escapes it: a\. has one and no final dot, while a\\.
// has two, which are an escaped backslash followed by a real final dot.
static bool _DNSName_HasFinalDot(const std::string& name) {
  if (name.empty() || name.back() != '.') return false;
  size_t backslashes = 0;
  for (size_t i = name.size() - 1; i > 0 && name[i - 1] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

std::string DNSName_WithFinalDot(const std::string& name) {
  return _DNSName_HasFinalDot(name) ? name : name + '.';
}

std::string DNSName_WithoutFinalDot(const std::string& name) {
  return _DNSName_HasFinalDot(name) ? name.substr(0, name.size() - 1) : name;
}

// The instance is one raw label and gets escaped; type and domain are taken as text already
// escaped. My.Printer, _ipp._tcp and local give My\.Printer._ipp._tcp.local. with its final dot.
MXPStatus DNSSD_ConstructFullName(const char* instance, const char* type, const char* domain, std::string* outName) {
  if (!type || !*type || !domain || !*domain || !outName) return kDNSSDError_BadParam;
  std::string name;
  if (instance && *instance) {
    _DNSName_AppendEscapedLabel(instance, strlen(instance), &name);
    name += '.';
  }
  name = DNSName_WithFinalDot(name + type);
  name = DNSName_WithFinalDot(name + domain);
  if (name.size() >= kDNSSDMaxDomainName) return kDNSSDError_BadParam;
  *outName = std::move(name);
  return kMXPStatus_NoError;
}

// A name that does not convert equals nothing, not even itself.
bool DNSName_Equal(const std::string& a, const std::string& b) {
  std::string wireA, wireB;
  if (DNSName_ToWire(a.c_str(), &wireA) != kMXPStatus_NoError || DNSName_ToWire(b.c_str(), &wireB) != kMXPStatus_NoError) {
    return false;
  }
  if (wireA.size() != wireB.size()) return false;
  for (size_t i = 0; i < wireA.size(); ++i) {
    // Length bytes pass through tolower too, but values up to 63 lie below 'A' (65) and stay as
    // they are.
    if (tolower(static_cast<unsigned char>(wireA[i])) != tolower(static_cast<unsigned char>(wireB[i]))) return false;
  }
  return true;
}
