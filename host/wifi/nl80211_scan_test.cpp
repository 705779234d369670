/*
 * Builds netlink dump messages byte by byte and checks what the scan reader makes of them. The
 * helpers work from the inside out: elements go into attributes, attributes into a BSS nest, the
 * nest into a message, and joined messages form one run as a receive buffer would hold it.
 * Malformed input comes from lengths that claim more than is there. The last test alone goes
 * through the real dump entry point.
 */
#include "host/wifi/nl80211_scan.h"

#include "core/wifi/vendor_ie_ids.h"
#include "host/syslog/system_log.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

namespace wb {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes attributes in the kernel's layout: 16-bit length (header included),
// 16-bit type, body, padding to 4 bytes.
Bytes _Attribute(uint16_t type, const Bytes& body, int lengthDelta = 0) {
  Bytes out(NLA_HDRLEN);
  // `lengthDelta` changes only the length written, not the bytes, so an attribute can claim more
  // than it has. Padding is not counted: a 6-byte body gives length 10 and 12 bytes of output, and
  // with a delta of 40 it claims 50.
  const uint16_t length = uint16_t(NLA_HDRLEN + body.size() + lengthDelta);
  std::memcpy(out.data(), &length, 2);
  std::memcpy(out.data() + 2, &type, 2);
  out.insert(out.end(), body.begin(), body.end());
  out.resize(NLA_ALIGN(out.size()));
  return out;
}

Bytes _Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes _Message(uint16_t type, const Bytes& payload) {
  Bytes out(NLMSG_HDRLEN);
  nlmsghdr header = {};
  // The length leaves out the padding added below, but the padding must be there: the next message
  // of a joined run starts at a 4-byte boundary.
  header.nlmsg_len = uint32_t(NLMSG_HDRLEN + payload.size());
  header.nlmsg_type = type;
  header.nlmsg_flags = NLM_F_MULTI;
  std::memcpy(out.data(), &header, sizeof(header));
  out.insert(out.end(), payload.begin(), payload.end());
  out.resize(NLMSG_ALIGN(out.size()));
  return out;
}

constexpr uint16_t kFamily = 0x1c;  // what the control family handed out

// One scan result message whose BSS nest holds `bss`.
Bytes _ScanResult(const Bytes& bss) {
  Bytes genl = {NL80211_CMD_NEW_SCAN_RESULTS, 1, 0, 0};
  const uint32_t ifindex = 3;
  Bytes index(4);
  std::memcpy(index.data(), &ifindex, 4);
  return _Message(kFamily, _Join({genl, _Attribute(NL80211_ATTR_IFINDEX, index),
                                  _Attribute(NLA_F_NESTED | NL80211_ATTR_BSS, bss)}));
}

Bytes _Done(int error = 0) {
  Bytes body(4);
  std::memcpy(body.data(), &error, 4);
  return _Message(NLMSG_DONE, body);
}

Bytes _BSSID(uint8_t last) { return _Attribute(NL80211_BSS_BSSID, {0x02, 0x11, 0x22, 0x33, 0x44, last}); }

Bytes _SSIDElement(const std::string& name) {
  // The first byte stays 0, the element ID of an SSID; "Good" becomes 00 04 47 6f 6f 64.
  Bytes out(2 + name.size());
  out[1] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), out.begin() + 2);
  return out;
}

// The maker's device-info element: OUI and type, product ID, flags.
Bytes _DeviceInfoElement() {
  // The length 7 covers the three OUI bytes, the type and the three bytes after it; it must change
  // with them.
  return {kIEElementID_Vendor, 7, uint8_t(kVendorOUI_First >> 16), uint8_t(kVendorOUI_First >> 8),
          uint8_t(kVendorOUI_First), kVendorIE_DeviceInfoType, 120, 0x00, 0x02};
}

bool _Logged(const SystemLogCapture& capture, const char* text) {
  for (const auto& line : capture.texts()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Nl80211ScanDump, EachBSSGetsExactlyItsOwnElements) {
  const Bytes vendorProbe = _Join({_SSIDElement("Wavebox Setup"), _DeviceInfoElement()});
  const Bytes beaconOnly = _SSIDElement("Beacon");
  const Bytes run = _Join({
      _ScanResult(_Join({_BSSID(0x10), _Attribute(NL80211_BSS_INFORMATION_ELEMENTS, vendorProbe)})),
      _ScanResult(_Join({_BSSID(0x20), _Attribute(NL80211_BSS_BEACON_IES, beaconOnly)})),
      // The probe response's elements are preferred to the beacon's.
      _ScanResult(_Join({_BSSID(0x30), _Attribute(NL80211_BSS_BEACON_IES, beaconOnly),
                         _Attribute(NL80211_BSS_INFORMATION_ELEMENTS, _SSIDElement("Probe"))})),
      _ScanResult(_BSSID(0x40)),  // no elements at all
      _Done(),
  });
  Nl80211ScanElements found;
  // Not 0, so that the check below proves the reader wrote it.
  int error = -1;
  EXPECT_TRUE(Nl80211Scan_ReadDumpRun(run.data(), run.size(), &found, &error));
  EXPECT_EQ(error, 0);
  // 02:11:22:33:44:40 is absent on purpose: a BSS without elements gets no entry, not an empty
  // one.
  EXPECT_EQ(found, (Nl80211ScanElements{{"02:11:22:33:44:10", vendorProbe},
                                        {"02:11:22:33:44:20", beaconOnly},
                                        {"02:11:22:33:44:30", _SSIDElement("Probe")}}));
}

TEST(Nl80211ScanDump, MalformedAttributesAreSkippedWithALogLine) {
  SystemLogCapture capture;
  const Bytes good = _SSIDElement("Good");
  // The vendor element announces 9 bytes and only 2 follow. The whole BSS is then dropped, the
  // intact "Cut" element before it too.
  Bytes cutElements = _Join({_SSIDElement("Cut"), Bytes{kIEElementID_Vendor, 9, 0x0a, 0xe1}});
  // A BSS attribute whose length runs past its nest: the BSSID before it counts.
  Bytes overlong = _Join({_BSSID(0x60), _Attribute(NL80211_BSS_INFORMATION_ELEMENTS, good, 40)});
  struct Case {
    const char* name;
    Bytes bss;
    const char* logged;
  } cases[] = {
      {"elements cut inside an element",
       _Join({_BSSID(0x50), _Attribute(NL80211_BSS_INFORMATION_ELEMENTS, cutElements)}),
       "end inside an element"},
      {"attribute past its nest", overlong, "runs past its nest"},
      {"no BSSID", _Attribute(NL80211_BSS_INFORMATION_ELEMENTS, good), "without a BSSID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A log line left from the case before must not pass for this one's.
    capture.clear();
    // The good BSS comes after the bad one, so it is found only if the reader goes on.
    const Bytes run = _Join({_ScanResult(c.bss),
                             _ScanResult(_Join({_BSSID(0x70),
                                                _Attribute(NL80211_BSS_INFORMATION_ELEMENTS, good)})),
                             _Done()});
    Nl80211ScanElements found;
    EXPECT_TRUE(Nl80211Scan_ReadDumpRun(run.data(), run.size(), &found, nullptr));
    EXPECT_EQ(found, (Nl80211ScanElements{{"02:11:22:33:44:70", good}})) << "the next BSS is read";
    EXPECT_TRUE(_Logged(capture, c.logged));
  }

  // A top-level attribute that runs past its message ends that message only.
  capture.clear();
  // A well-formed message in spite of the variable's name: it stands after the bad one and must
  // still be read.
  Bytes truncated = _ScanResult(_Join({_BSSID(0x80), _Attribute(NL80211_BSS_INFORMATION_ELEMENTS, good)}));
  const Bytes genl = {NL80211_CMD_NEW_SCAN_RESULTS, 1, 0, 0};
  // The BSS attribute has 16 bytes and claims 80, while the message's own length is right, so the
  // reader can still find the next message.
  Bytes bad = _Message(kFamily, _Join({genl, _Attribute(NL80211_ATTR_BSS, _BSSID(0x90), 64)}));
  const Bytes run = _Join({bad, truncated, _Done()});
  Nl80211ScanElements found;
  EXPECT_TRUE(Nl80211Scan_ReadDumpRun(run.data(), run.size(), &found, nullptr));
  EXPECT_EQ(found, (Nl80211ScanElements{{"02:11:22:33:44:80", good}}));
  EXPECT_TRUE(_Logged(capture, "runs past its message"));
}

TEST(Nl80211ScanDump, EndsAtTheDumpsEndOrAnErrorReply) {
  const Bytes bss = _ScanResult(_Join({_BSSID(0x10), _Attribute(NL80211_BSS_BEACON_IES, _SSIDElement("A"))}));
  Nl80211ScanElements found;
  int error = -1;
  EXPECT_FALSE(Nl80211Scan_ReadDumpRun(bss.data(), bss.size(), &found, &error)) << "more is to come";
  EXPECT_EQ(found.size(), 1u);

  // The error is the first field of nlmsgerr, a negative errno; the reader hands it out positive.
  Bytes refusal(sizeof(nlmsgerr));
  const int refused = -EOPNOTSUPP;
  std::memcpy(refusal.data(), &refused, sizeof(refused));
  const Bytes reply = _Message(NLMSG_ERROR, refusal);
  EXPECT_TRUE(Nl80211Scan_ReadDumpRun(reply.data(), reply.size(), &found, &error));
  EXPECT_EQ(error, EOPNOTSUPP);

  // A message cut short by the end of what was received is not read.
  const Bytes cut(bss.begin(), bss.end() - 8);
  // The whole message is 52 bytes and its header still says so, but only 44 are given. The map is
  // emptied first, or the BSS read above would still be in it.
  found.clear();
  EXPECT_FALSE(Nl80211Scan_ReadDumpRun(cut.data(), cut.size(), &found, &error));
  EXPECT_TRUE(found.empty());
}

TEST(Nl80211ScanDump, AnInterfaceThatIsNotThereIsNoDevice) {
  Nl80211ScanElements found;
  EXPECT_EQ(Nl80211Scan_DumpInterface("wbnosuch0", &found), ENODEV);
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace wb
