/*
 * Checks the name conversions against literal expected text and bytes. The valid wire names go to
 * text and back to wire, so an escape that loses a byte shows up as a mismatch, while malformed
 * input in either direction must give a status rather than a name. Full-name building and
 * comparison are tested last, on escapes, final dots and letter case.
 */
#include "host/dnssd/dns_name.h"

#include "host/dnssd/dnssd.h"

#include <gtest/gtest.h>

namespace {

std::string _Wire(std::initializer_list<std::string> labels) {
  std::string wire;
  for (const auto& l : labels) wire += static_cast<char>(l.size()) + l;
  // Appending a char keeps the zero byte inside the string's size, so {"base", "local"} gives 1+4
  // + 1+5 + 1 = 12 bytes.
  return wire + '\0';
}

TEST(DNSName, WireToTextEscapes) {
  struct {
    std::string wire;
    const char* expected;
  } cases[] = {
      {_Wire({"base", "local"}), "base.local."},
      {_Wire({"a.b", "c\\d"}), "a\\.b.c\\\\d."},
      {_Wire({"CI Base", "x"}), "CI\\032Base.x."},
      {_Wire({std::string("\x01", 1)}), "\\001."},
      {std::string(1, '\0'), "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string text;
    size_t used = 0;
    ASSERT_EQ(DNSName_FromWire(reinterpret_cast<const uint8_t*>(c.wire.data()), c.wire.size(), &text, &used),
              kMXPStatus_NoError);
    EXPECT_EQ(text, c.expected);
    // The root case must report 1 byte used, since its zero byte counts too.
    EXPECT_EQ(used, c.wire.size());
    std::string back;
    ASSERT_EQ(DNSName_ToWire(text.c_str(), &back), kMXPStatus_NoError);
    EXPECT_EQ(back, c.wire);
  }
}

TEST(DNSName, RefusesNamesThatCannotBeConverted) {
  std::string text;
  const std::string longLabel = _Wire({std::string(64, 'a')});
  EXPECT_EQ(DNSName_FromWire(reinterpret_cast<const uint8_t*>(longLabel.data()), longLabel.size(), &text, nullptr),
            kMXPStatus_Malformed);
  std::string longName;
  for (int i = 0; i < 5; ++i) longName += std::string(1, 63) + std::string(63, 'a');
  longName += '\0';  // 321 bytes
  EXPECT_EQ(DNSName_FromWire(reinterpret_cast<const uint8_t*>(longName.data()), longName.size(), &text, nullptr),
            kMXPStatus_Malformed);
  // The 8 bytes kept are 4, "base", 5, "lo": the second label claims five bytes and only two
  // follow.
  const std::string truncated = _Wire({"base", "local"}).substr(0, 8);
  EXPECT_EQ(DNSName_FromWire(reinterpret_cast<const uint8_t*>(truncated.data()), truncated.size(), &text, nullptr),
            kMXPStatus_Malformed);

  std::string wire;
  EXPECT_EQ(DNSName_ToWire("a..b", &wire), kMXPStatus_Malformed);
  EXPECT_EQ(DNSName_ToWire("bad\\9", &wire), kMXPStatus_Malformed);
  // Three digits are present here, but 999 does not fit in a byte.
  EXPECT_EQ(DNSName_ToWire("bad\\999x", &wire), kMXPStatus_Malformed);
  EXPECT_EQ(DNSName_ToWire((std::string(64, 'a') + ".local").c_str(), &wire), kMXPStatus_Malformed);
}

TEST(DNSName, FullNamesAndComparison) {
  std::string name;
  ASSERT_EQ(DNSSD_ConstructFullName("My.Base Station", "_wavebox._tcp", "local.", &name), kMXPStatus_NoError);
  EXPECT_EQ(name, "My\\.Base\\032Station._wavebox._tcp.local.");
  // Final dots are mixed on purpose: with or without one on the input, type and domain each end in
  // exactly one.
  ASSERT_EQ(DNSSD_ConstructFullName(nullptr, "_wavebox._tcp.", "local", &name), kMXPStatus_NoError);
  EXPECT_EQ(name, "_wavebox._tcp.local.");
  EXPECT_EQ(DNSSD_ConstructFullName("x", nullptr, "local", &name), kDNSSDError_BadParam);
  EXPECT_EQ(DNSSD_ConstructFullName("x", "_a._tcp", "", &name), kDNSSDError_BadParam);

  EXPECT_TRUE(DNSName_Equal("My\\032Base._wavebox._tcp.local.", "my base._WAVEBOX._tcp.local"));
  // An escaped dot belongs to its label, so two labels are compared with three.
  EXPECT_FALSE(DNSName_Equal("a\\.b.local.", "a.b.local."));
}

}  // namespace
