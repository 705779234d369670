/*
 * Checks the element walkers on hand-built byte runs, covering matches, the status of each failure
 * and the place where a walk stops. Two helpers run a finder over a whole buffer and gather its
 * outputs in one struct whose pointers refer to that buffer, so the buffer must outlive the
 * result.
 */
#include "core/wifi/wifi_ie.h"

#include "core/wifi/wifi_test_support.h"

#include <gtest/gtest.h>

namespace {

// The defaults let a test tell an output that was never written from one that was.
struct Walk {
  MXPStatus status;
  const uint8_t* body = nullptr;
  size_t length = 0;
  const uint8_t* next = nullptr;
};

Walk _Find(const Bytes& data, uint8_t id) {
  Walk walk{};
  walk.status = WiFiIE_FindElement(data.data(), data.data() + data.size(), id, &walk.body,
                                   &walk.length, &walk.next);
  return walk;
}

Walk _FindVendor(const Bytes& data, uint32_t vendor) {
  Walk walk{};
  walk.status = WiFiIE_FindVendorElement(data.data(), data.data() + data.size(), vendor, &walk.body,
                                         &walk.length, &walk.next);
  return walk;
}

TEST(WiFiIEFindElement, FindsBodyAndNextAndStopsWhereTheDataEnds) {
  // The elements take 6, 3 and 7 bytes, so the one with ID 3 covers offsets 6 to 8 and the next
  // position is 9.
  const Bytes data = Cat({IE(0, Text("Home")), IE(3, {6}), IE(221, {1, 2, 3, 4, 5})});
  Walk found = _Find(data, 3);
  ASSERT_EQ(found.status, 0);
  EXPECT_EQ(found.length, 1u);
  EXPECT_EQ(found.body[0], 6);
  EXPECT_EQ(found.next, data.data() + 9);

  // stopsAt is the offset of the element that ended the walk, not of the byte that was lacking. In
  // "one byte left" the empty element takes offsets 0 and 1, so the walk stops at 2; in "body past
  // the end" the first element takes three bytes and the second claims 5 with 2 present.
  struct Case {
    const char* name;
    Bytes data;
    uint8_t id;
    MXPStatus status;
    size_t stopsAt;
  } cases[] = {
      {"absent", data, 7, kMXPStatus_NotFound, data.size()},
      {"empty", {}, 0, kMXPStatus_NotFound, 0},
      {"one byte left", {0, 0, 9}, 9, kMXPStatus_NotFound, 2},
      {"body past the end", {0, 1, 'a', 3, 5, 1, 2}, 3, kMXPStatus_Underrun, 3},
      {"length byte 255 in a short run", {9, 255, 1}, 9, kMXPStatus_Underrun, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Walk walk = _Find(c.data, c.id);
    EXPECT_EQ(walk.status, c.status);
    EXPECT_EQ(walk.next, c.data.data() + c.stopsAt);
  }
  const uint8_t* body = nullptr;
  size_t length = 0;
  // Null bounds must count as empty data and not be read.
  EXPECT_EQ(WiFiIE_FindElementByID(nullptr, nullptr, 0, &body, &length), kMXPStatus_NotFound);
}

TEST(WiFiIEFindVendorElement, MatchesOUIAndTypeAndSkipsShortBodies) {
  const Bytes data = Cat({IE(221, {0x0A, 0xE1}),           // too short to carry an OUI: skipped
                          VendorIE(kVendorIE_Setup, {1}),  // same OUI family, other element
                          VendorIE(kVendorIE_DeviceInfo, {120, 0, 2}), IE(1, {0x82})});
  Walk found = _FindVendor(data, kVendorIE_DeviceInfo);
  ASSERT_EQ(found.status, 0);
  EXPECT_EQ(found.length, 3u);
  EXPECT_EQ(found.body[0], 120);
  // The trailing plain element is 3 bytes long, so the position after the match lies that far
  // before the end.
  EXPECT_EQ(found.next, data.data() + data.size() - 3);

  EXPECT_EQ(_FindVendor(data, kVendorIE_Accessory).status, kMXPStatus_NotFound);
  // A lone ID byte has no length byte, so it counts as the end of the data, not as a bad size.
  EXPECT_EQ(_FindVendor({221}, kVendorIE_DeviceInfo).status, kMXPStatus_NotFound);
  Bytes truncated = DeviceInfoIE(120, 0);
  // The length byte stays as it was and now claims one byte more than the data holds.
  truncated.pop_back();
  EXPECT_EQ(_FindVendor(truncated, kVendorIE_DeviceInfo).status, kMXPStatus_WrongSize);
  // A plain element that claims more than the data holds ends the walk too.
  EXPECT_EQ(_FindVendor(Cat({{0, 40, 'a'}, DeviceInfoIE(120, 0)}), kVendorIE_DeviceInfo).status,
            kMXPStatus_WrongSize);
}

TEST(WiFiIEVendorElements, DeviceInfoAndSetupElementChecks) {
  uint8_t product = 0;
  uint16_t flags = 0;
  // The two flag bytes differ, so swapping their order would show up as 0x8204.
  Bytes info = DeviceInfoIE(119, 0x0482);
  ASSERT_EQ(WiFiIE_GetVendorDeviceInfo(info.data(), info.data() + info.size(), &product, &flags),
            0);
  EXPECT_EQ(product, 119);
  EXPECT_EQ(flags, 0x0482);
  // Two bytes hold the product but only half of the flags.
  Bytes shortInfo = VendorIE(kVendorIE_DeviceInfo, {119, 0});
  EXPECT_EQ(WiFiIE_GetVendorDeviceInfo(shortInfo.data(), shortInfo.data() + shortInfo.size(),
                                       &product, &flags),
            kMXPStatus_WrongSize);

  // 8 plus 3 bytes of sub-elements; with type and version the body is 13 bytes, above the minimum
  // of 10. A lone 3-byte sub-element gives only 5.
  const Bytes subs = Cat({IE(1, {1, 2, 3, 4, 5, 6}), IE(2, {3})});
  // The type and version cases each spoil a single byte of an otherwise valid element, so each
  // status has one possible cause.
  struct Case {
    const char* name;
    Bytes data;
    MXPStatus status;
  } cases[] = {
      {"valid", SetupIE(subs), 0},
      {"body under 10 bytes", SetupIE(IE(2, {3})), kMXPStatus_WrongSize},
      {"type byte not 0", SetupIE(subs, 1, 1), kMXPStatus_WrongKind},
      {"version byte not 1", SetupIE(subs, 0, 2), kMXPStatus_UnsupportedVersion},
      {"absent", info, kMXPStatus_NotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t* area = nullptr;
    size_t length = 0;
    EXPECT_EQ(
        WiFiIE_GetVendorSetupElement(c.data.data(), c.data.data() + c.data.size(), &area, &length),
        c.status);
    // The area leaves out the type and version bytes, so its length is that of the sub-elements
    // alone, 11.
    if (c.status == 0) { EXPECT_EQ(length, subs.size()); }
  }
}

}  // namespace
