// Reads every device profile with every log category at its chattiest
// level, so this test changes the levels of its whole process: it has an
// executable of its own. No line may show the device password or a Wi-Fi
// pass phrase or key; the lines the read promises are there.
#include "core/log/log.h"
#include "device/bsref/bsref_device_test_support.h"
#include "host/syslog/system_log.h"
#include "testing/fixtures/secret_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using wb::testing::DeviceHandle;
using wb::testing::ProfileConfig;
using wb::testing::SimConfig;
using wb::testing::SimFault;
using wb::testing::SimProfile;
using wb::testing::StartProfile;

bool _Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != line.npos; });
}

TEST(BSReadLog, ChattiestLevelsShowNoPasswordPassPhraseOrKey) {
  ASSERT_EQ(LogUtils_ApplyConfigString(".*:level=all"), 0);
  SystemLogCapture log;
  for (const auto& profile : wb::testing::SimProfiles()) {
    SCOPED_TRACE(profile.name);
    SimConfig config = ProfileConfig(profile.profile);
    config.scrambledCodes = {MXPCode("raCr"), MXPCode("raWE")};
    auto sim = StartProfile(profile.profile, config);
    DeviceHandle h;
    wb::testing::OpenDeviceHandle(&h, *sim, profile.profile);
    ASSERT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_NoError);
    // Product 102 has no pass phrase to read.
    EXPECT_EQ(BSRefreshProperty(h.ref, "WiFi.radios.[0].raCr"), profile.product == 102 ? kMXPStatus_Absent : 0);
    bool changed = false;
    EXPECT_EQ(BSReadPropertyFromDevice(h.ref, MXPCode("raCr"), &changed), profile.product == 3 ? 0 : kMXPStatus_Absent);
  }
  {
    // A wrong password, and a reply that ends badly.
    auto sim = StartProfile(SimProfile::DualBand, ProfileConfig(SimProfile::DualBand, SimFault::WrongSizeEndElement));
    DeviceHandle wrong;
    wb::testing::OpenDeviceHandle(&wrong, sim->address(), "not-the-password", 108);
    EXPECT_EQ(BSReadConfiguration(wrong.ref, nullptr, false), kMXPStatus_AuthRequired);
    DeviceHandle h;
    wb::testing::OpenDeviceHandle(&h, *sim, SimProfile::DualBand);
    EXPECT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_WrongSize);
  }

  const std::vector<std::string> lines = log.texts();
  std::vector<std::string> forbidden = {SimConfig().password, "not-the-password", "legacy-pass", "radio-pass",
                                        "guest-pass"};
  std::vector<uint8_t> wepKey(32);  // the legacy fixture's "raWE"
  for (size_t i = 0; i < wepKey.size(); ++i) wepKey[i] = static_cast<uint8_t>(i);
  for (const std::string& form : wb::testing::SecretForms({wepKey.begin() + 1, wepKey.end()})) forbidden.push_back(form);
  for (const auto& line : lines) {
    for (const auto& text : forbidden) EXPECT_EQ(line.find(text), line.npos) << line;
  }
  // The read did log at this level: the refused product, the bad end element.
  EXPECT_TRUE(_Contains(lines, "product 102 is reached without the secure login"));
  EXPECT_TRUE(_Contains(lines, "product 3 is reached without the secure login"));
  EXPECT_TRUE(_Contains(lines, "expected=4, actual=8"));
  EXPECT_TRUE(_Contains(lines, "read property error"));
}

}  // namespace
