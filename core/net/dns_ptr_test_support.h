#pragma once
// Builds PTR answer datagrams for the reverse look-up tests: the question
// echoed from a query, then one answer whose name points back at it. Test
// code only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dns_ptr_test {

using Bytes = std::vector<uint8_t>;

inline void AppendBig16(Bytes* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value >> 8));
  out->push_back(static_cast<uint8_t>(value));
}

// "a.b.c" in wire form, the zero label last.
inline Bytes WireName(const std::string& dotted) {
  Bytes out;
  size_t start = 0;
  while (start < dotted.size()) {
    size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    out.push_back(static_cast<uint8_t>(dot - start));
    out.insert(out.end(), dotted.begin() + static_cast<std::ptrdiff_t>(start), dotted.begin() + static_cast<std::ptrdiff_t>(dot));
    start = dot + 1;
  }
  out.push_back(0);
  return out;
}

// A reply to `query` (header and question as sent): response flags, one
// answer named by a pointer to the question, carrying `hostName`.
inline Bytes AnswerTo(const Bytes& query, const std::string& hostName, uint16_t answerClass = 1) {
  Bytes out = query;
  out[2] = 0x84;  // response, authoritative
  out[3] = 0x00;
  out[7] = 1;     // one answer
  AppendBig16(&out, 0xC00C);
  AppendBig16(&out, 12);
  AppendBig16(&out, answerClass);
  for (uint8_t b : {0, 0, 0x0E, 0x10}) out.push_back(b);  // time to live
  const Bytes data = WireName(hostName);
  AppendBig16(&out, static_cast<uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A query as the reverse look-up sends it, for `reversedName`.
inline Bytes Query(uint16_t id, const std::string& reversedName) {
  Bytes out;
  AppendBig16(&out, id);
  AppendBig16(&out, 0x0100);
  AppendBig16(&out, 1);
  for (int i = 0; i < 3; ++i) AppendBig16(&out, 0);
  const Bytes name = WireName(reversedName);
  out.insert(out.end(), name.begin(), name.end());
  AppendBig16(&out, 12);
  AppendBig16(&out, 1);
  return out;
}

}  // namespace dns_ptr_test
