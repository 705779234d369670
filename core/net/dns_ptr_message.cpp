/*
 * Writes the DNS query that asks for the host name of an IPv4 address, and reads the datagram that
 * answers it. The query is appended piece by piece to the caller's buffer. The parser walks
 * header, question, answer and answer data in order, passing one offset along and checking it
 * against the length before each read. Names go through one reader that follows compression
 * pointers, and the caller's answer is written only after every step has succeeded.
 */
#include "core/net/dns_ptr_message.h"

#include "core/text/ip_address_text.h"
#include "host/byte_order.h"

#include <cstdio>
#include <strings.h>

namespace {
constexpr size_t kDNSHeaderSize = 12;
// Counts the bytes of a name as sent: each label with its length byte, plus the final zero byte.
constexpr size_t kDNSNameWireMax = 255;
constexpr uint8_t kDNSLabelMax = 63;
// A length byte with both top bits set starts a two-byte pointer. Values from 64 to 191 are
// neither a label nor a pointer and are refused.
constexpr uint8_t kDNSPointerTag = 0xC0;
constexpr uint16_t kDNSFlagRecursionDesired = 0x0100;
constexpr char kReverseSuffix[] = ".in-addr.arpa";
}  // namespace

static void _DNSPTR_AppendBig16(DataBuffer* buffer, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  DataBuffer_Append(buffer, bytes, 2);
}

// The length is not checked against the 63-byte limit; the callers here pass at most 7 bytes.
static void _DNSPTR_AppendLabel(DataBuffer* buffer, const char* text, size_t length) {
  const uint8_t prefix = static_cast<uint8_t>(length);
  DataBuffer_Append(buffer, &prefix, 1);
  DataBuffer_Append(buffer, text, static_cast<ptrdiff_t>(length));
}

MXPStatus DNSPTRQuery_Build(uint32_t address, uint16_t queryID, DataBuffer* buffer) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
  _DNSPTR_AppendBig16(buffer, queryID);
  _DNSPTR_AppendBig16(buffer, kDNSFlagRecursionDesired);
  _DNSPTR_AppendBig16(buffer, 1);  // one question, no records
  // Three zero counts bring the header to its 12 bytes, after ID, flags and question count.
  for (int i = 0; i < 3; ++i) _DNSPTR_AppendBig16(buffer, 0);
  for (int i = 3; i >= 0; --i) {
    // Room for "255" and its terminator.
    char label[4];
    const int length = snprintf(label, sizeof(label), "%u", unsigned{bytes[i]});
    _DNSPTR_AppendLabel(buffer, label, static_cast<size_t>(length));
  }
  _DNSPTR_AppendLabel(buffer, "in-addr", 7);
  _DNSPTR_AppendLabel(buffer, "arpa", 4);
  DataBuffer_Append(buffer, "", 1);  // the root label
  _DNSPTR_AppendBig16(buffer, kDNSTypePTR);
  _DNSPTR_AppendBig16(buffer, kDNSClassIN);
  // The appends above are not checked one by one; the buffer's first error stands for them all.
  return buffer->firstError;
}

// Reads the name at `offset` into dotted text; `outEnd` gets the offset just
// after the name where it stands (after its first pointer, if any). Each
// pointer must point before every label read so far, so no loop can form.
static MXPStatus _DNSPTR_ReadName(const uint8_t* message, size_t length, size_t offset, std::string* outName,
                                  size_t* outEnd) {
  std::string name;
  size_t position = offset;
  size_t lowest = offset;
  size_t end = 0;
  // Starts at 1 for the zero byte that ends the name.
  size_t wireLength = 1;
  for (;;) {
    if (position >= length) return kMXPStatus_Underrun;
    const uint8_t prefix = message[position];
    if (prefix >= kDNSPointerTag) {
      if (position + 1 >= length) return kMXPStatus_Underrun;
      // The low 14 bits are an offset from the start of the message: the bytes C0 0C give 12, the
      // first name after the header.
      const size_t target = (size_t{prefix & 0x3Fu} << 8) | message[position + 1];
      // Only the first pointer sets the end, since the following field comes right after it. Zero
      // can mean "none yet" because position + 2 is never 0.
      if (end == 0) end = position + 2;
      if (target >= lowest) return kMXPStatus_Malformed;
      // Each jump lowers the limit. After a jump from 40 to 12, reading may run forward again, but
      // the next pointer must aim below 12.
      lowest = position = target;
      continue;
    }
    if (prefix > kDNSLabelMax) return kMXPStatus_Malformed;  // the extended label types
    if (prefix == 0) break;
    // A label may end exactly at the limit; the next pass then finds no length byte and reports
    // the underrun.
    if (position + 1 + prefix > length) return kMXPStatus_Underrun;
    wireLength += 1 + prefix;
    if (wireLength > kDNSNameWireMax) return kMXPStatus_Malformed;
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(message + position + 1), prefix);
    position += 1 + prefix;
  }
  *outEnd = end != 0 ? end : position + 1;
  *outName = std::move(name);
  return kMXPStatus_NoError;
}

// A name followed by type PTR and class IN (exactly: a set top bit, the
// cache-flush bit of multicast answers, is refused).
static MXPStatus _DNSPTR_ReadNameTypeClass(const uint8_t* message, size_t length, size_t* ioOffset,
                                           std::string* outName) {
  size_t end = 0;
  MXPStatus status = _DNSPTR_ReadName(message, length, *ioOffset, outName, &end);
  if (status != kMXPStatus_NoError) return status;
  // Type and class take two bytes each. The caller's offset moves only when both are right.
  if (end + 4 > length) return kMXPStatus_Underrun;
  if (ByteOrder_ReadBig16(message + end) != kDNSTypePTR || ByteOrder_ReadBig16(message + end + 2) != kDNSClassIN) {
    return kMXPStatus_Malformed;
  }
  *ioOffset = end + 4;
  return kMXPStatus_NoError;
}

// "20.1.168.192.in-addr.arpa" -> the address 192.168.1.20.
static MXPStatus _DNSPTR_ParseReverseName(const std::string& name, DNSPTRAnswer* answer) {
  const size_t suffixLength = sizeof(kReverseSuffix) - 1;
  // "<=" also refuses a bare suffix with no address before it. The suffix is compared without
  // regard to case, as DNS names are.
  if (name.size() <= suffixLength ||
      strcasecmp(name.c_str() + name.size() - suffixLength, kReverseSuffix) != 0) {
    return kMXPStatus_Malformed;
  }
  const std::string reversed = name.substr(0, name.size() - suffixLength);
  uint8_t bytes[4];
  const char* end = nullptr;
  // The number text must be used up entirely, so anything left over before the suffix is refused.
  if (IPv4Address_ParseDotted(reversed.c_str(), bytes, &end) != kMXPStatus_NoError || *end != '\0') {
    return kMXPStatus_Malformed;
  }
  auto* out = reinterpret_cast<uint8_t*>(&answer->address);
  for (int i = 0; i < 4; ++i) out[i] = bytes[3 - i];
  char text[16];
  snprintf(text, sizeof(text), "%u.%u.%u.%u", unsigned{out[0]}, unsigned{out[1]}, unsigned{out[2]},
           unsigned{out[3]});
  answer->addressText = text;
  return kMXPStatus_NoError;
}

MXPStatus DNSPTRAnswer_Parse(const uint8_t* datagram, size_t length, DNSPTRAnswer* outAnswer) {
  // "<=" because a datagram that is only a header has no question to read.
  if (!datagram || length <= kDNSHeaderSize) return kMXPStatus_Underrun;
  // Offsets 4 and 6 hold the question and answer counts. Exactly one of each is required, which
  // lets the code below read them without a loop.
  if (ByteOrder_ReadBig16(datagram + 4) != 1 || ByteOrder_ReadBig16(datagram + 6) != 1) {
    return kMXPStatus_Malformed;
  }
  DNSPTRAnswer answer;
  answer.queryID = ByteOrder_ReadBig16(datagram);
  size_t offset = kDNSHeaderSize;
  std::string questionName;
  MXPStatus status = _DNSPTR_ReadNameTypeClass(datagram, length, &offset, &questionName);
  if (status != kMXPStatus_NoError) return status;
  std::string answerName;
  // The offset now stands after the question, so the same reader takes the answer's name, type and
  // class.
  status = _DNSPTR_ReadNameTypeClass(datagram, length, &offset, &answerName);
  if (status != kMXPStatus_NoError) return status;
  if (offset + 6 > length) return kMXPStatus_Underrun;  // time to live, data length
  const size_t dataLength = ByteOrder_ReadBig16(datagram + offset + 4);
  const size_t dataStart = offset + 6;
  if (dataStart + dataLength > length) return kMXPStatus_Underrun;
  size_t nameEnd = 0;
  // The name must end within the record's data, so the limit is the data's end and not the
  // datagram's. Pointers may still lead back to earlier names, as offsets count from the
  // datagram's start.
  status = _DNSPTR_ReadName(datagram, dataStart + dataLength, dataStart, &answer.hostName, &nameEnd);
  if (status != kMXPStatus_NoError) return status;
  // The address is taken from the question's name, not the answer's.
  status = _DNSPTR_ParseReverseName(questionName, &answer);
  if (status != kMXPStatus_NoError) return status;
  *outAnswer = std::move(answer);
  return kMXPStatus_NoError;
}
