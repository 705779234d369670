/*
 * Checks how a device's change is judged to move the host between networks, against a simulated
 * world of access points and a keychain. Each case builds a browse record and radio settings, puts
 * the host on a network, changes the radio name in the model and runs the judgement on a worker
 * thread. The record decides how the device is reached, and the match between its address and the
 * host's BSSID decides whether the host is on the device itself. A second test covers the name and
 * password copied from the model alone. The log is captured as well, to show that the keychain
 * password stays out of it.
 */
#include "engines/configuration/bs_configuration_network_transition.h"

#include "core/wifi/wifi_shim.h"
#include "core/log/log.h"
#include "engines/configuration/bs_configuration_world_test_support.h"
#include "host/syslog/system_log.h"

#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::String;

// Serves both as the "raMA" of the browse record and as the BSSID of the device's network in the
// simulated world. That match is what makes the host count as being on the device.
constexpr char kDeviceMAC[] = "02:10:00:00:00:01";
constexpr char kDeviceNetwork[] = "Box Network";
constexpr char kHomeNetwork[] = "Home";
constexpr char kNewNetwork[] = "Loft Network";
// A throw-away password.
constexpr char kHomePassword[] = "home-pw-6y2u";

enum class Reach { WiFi, Wired, WideArea };

// A browse record of the device, its first service of the kind given (a
// Wi-Fi service seen on `seenOn`).
Ref<Dictionary> DeviceRecord(Reach reach, const std::string& seenOn) {
  // These entries go into the record twice: copied to its top level below, and kept together under
  // "txt".
  auto txt = Dictionary::create();
  txt->set("raMA", wb::MakeString(kDeviceMAC));
  txt->set("hlSd", wb::MakeNumber(7));
  txt->set("syVs", wb::MakeString("7.9.1"));
  txt->set("syWV", wb::MakeNumber(120));
  auto service = Dictionary::create();
  service->set("domain", wb::MakeString(reach == Reach::WideArea ? "wavebox.example." : "local."));
  service->set("dnsName", wb::MakeString("Box.local."));
  // Without "wifiname" a local service stands for a wired one, so the wired case differs from the
  // Wi-Fi case in this key alone.
  if (reach == Reach::WiFi) service->set("wifiname", wb::MakeString(seenOn));
  auto services = wb::Array::create();
  services->append(service);
  auto record = Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", wb::MakeString("Box"));
  record->set("services", services);
  return record;
}

// The device's radio as read: an open network named `readName`.
Ref<Dictionary> RadioSettings(const std::string& readName) {
  // No "bsSK" is set, so the model has no password for the device's network and the copied
  // password stays none.
  auto radio = Dictionary::create();
  radio->set("raNm", wb::MakeString(readName));
  auto radios = wb::Array::create();
  radios->append(radio);
  auto wifi = Dictionary::create();
  wifi->set("radios", radios);
  auto settings = Dictionary::create();
  settings->set("WiFi", wifi);
  return settings;
}

std::string Text(const Ref<String>& text) { return text ? text->str() : "<none>"; }

class NetworkTransitionTest : public ConfigurationWorldTest {};

// The assessment, case by case: how the device is reached, the network the
// host is on, and the name the device will have (its network is open: the
// final password is the keychain's for a network the host stays on).
TEST_F(NetworkTransitionTest, HowTheDevicesChangeMovesTheHost) {
  // Capturing starts before the trace level is raised, so the lines of all cases are there for the
  // password check at the end.
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=trace");
  m_world.addNetwork(kDeviceNetwork, kDeviceMAC, "", "10.77.0.20");
  m_world.addNetwork(kHomeNetwork, "02:20:00:00:00:01", kHomePassword, "10.78.0.20");
  m_world.addNetwork(kNewNetwork, "02:30:00:00:00:01", "", "10.79.0.20");  // another access point of that name
  // Needed by the case in which the host stays on "Home": its final password can only come from
  // the keychain, as the model holds none for that network.
  ASSERT_EQ(WiFiShim_KeychainPasswordSet(wb::MakeString(kHomeNetwork).get(), wb::MakeString(kHomePassword).get()),
            kMXPStatus_NoError);
  struct Case {
    const char* what;
    Reach reach;
    const char* seenOn;   // the Wi-Fi network the record was seen on
    const char* host;     // the host's network; empty: none
    const char* newName;  // the device's network name as changed; empty: none
    const char* finalName;
    const char* finalPassword;
    const char* goingAway;
    bool mayTransition;
    bool mayLoseTouch;
  } cases[] = {
      {"reached by wire", Reach::Wired, "", kDeviceNetwork, kNewNetwork, "<none>", "<none>", "<none>", false, false},
      {"reached only remotely", Reach::WideArea, "", kDeviceNetwork, kNewNetwork, "<none>", "<none>", "<none>", false,
       false},
      {"host on no network", Reach::WiFi, kDeviceNetwork, "", kNewNetwork, "<none>", "<none>", "<none>", false, false},
      {"host on the device, renamed", Reach::WiFi, kDeviceNetwork, kDeviceNetwork, kNewNetwork, kNewNetwork,
       "<none>", kDeviceNetwork, false, false},
      {"host on the device, name kept", Reach::WiFi, kDeviceNetwork, kDeviceNetwork, kDeviceNetwork, kDeviceNetwork,
       "<none>", kDeviceNetwork, true, false},
      {"host on another access point of the new name", Reach::WiFi, kDeviceNetwork, kNewNetwork, kNewNetwork,
       kNewNetwork, "<none>", "<none>", true, false},
      {"host on the device, which will have no name", Reach::WiFi, kDeviceNetwork, kDeviceNetwork, "", "<none>",
       "<none>", kDeviceNetwork, false, true},
      {"host elsewhere, device without a new name", Reach::WiFi, kHomeNetwork, kHomeNetwork, "", "<none>", "<none>",
       "<none>", false, false},
      {"host on another network the device is seen on", Reach::WiFi, kHomeNetwork, kHomeNetwork, kNewNetwork,
       kHomeNetwork, kHomePassword, "<none>", true, false},
      {"host on another network the device is not seen on", Reach::WiFi, kDeviceNetwork, kHomeNetwork, kNewNetwork,
       kNewNetwork, "<none>", "<none>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new context per case keeps the target and the changed name of the previous case out of
    // this one.
    newContext();
    // The simulated world outlives the cases, so the host is taken off its network first;
    // otherwise the "host on no network" case would inherit the previous one.
    m_world.wifi().radio->defaultInterface()->disassociate();
    if (*c.host) { ASSERT_EQ(m_world.joinHost(c.host, c.host == std::string(kHomeNetwork) ? kHomePassword : ""), 0); }
    // The settings carry the old name as the value read. The change made below then gives the
    // model two different names, as a pending rename does.
    ASSERT_EQ(BSConfiguration_SetTargetBaseAndSettings(m_context, DeviceRecord(c.reach, c.seenOn).get(),
                                                       RadioSettings(kDeviceNetwork).get()),
              kMXPStatus_NoError);
    BSRef ref = nullptr;
    ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &ref), kMXPStatus_NoError);
    // An empty `newName` is set as "", which the copy from the model turns into none; this is how
    // the cases without a new name come about.
    ASSERT_EQ(BSSetPropertyCF(ref, "WiFi.radios.[0].raNm", wb::MakeString(c.newName).get()), kMXPStatus_NoError);

    Ref<String> finalName, finalPassword, goingAway;
    // `mayLoseTouch` starts as the opposite of what is expected, so an out that is never written
    // fails the case. `mayTransition` starts true, which shows the same for the cases expecting
    // false.
    bool mayTransition = true, mayLoseTouch = !c.mayLoseTouch;
    // The judgement may block on questions to the assistant, so it runs on a worker. The lambda
    // fills the locals by reference; they are read only after waitDone().
    Worker worker([&] {
      return _BSConfiguration_CopyNetworkTransitionInfo(m_context, &finalName, &finalPassword, &goingAway,
                                                        &mayTransition, &mayLoseTouch);
    });
    ASSERT_TRUE(worker.waitDone());
    EXPECT_EQ(worker.result(), kMXPStatus_NoError);
    EXPECT_EQ(Text(finalName), c.finalName);
    EXPECT_EQ(Text(finalPassword), c.finalPassword);
    EXPECT_EQ(Text(goingAway), c.goingAway);
    EXPECT_EQ(mayTransition, c.mayTransition);
    EXPECT_EQ(mayLoseTouch, c.mayLoseTouch);
  }
  LogUtils_ApplyConfigString(".*:level=notice");
  const std::vector<std::string> lines = log.texts();
  // Without this the search below would pass on an empty log and prove nothing.
  EXPECT_GT(lines.size(), 20u);  // the trace was on
  for (const std::string& line : lines) EXPECT_EQ(line.find(kHomePassword), std::string::npos) << line;
}

// The device's network as the model holds it: the name it will have, the
// name read from it and the password; an open network has none.
TEST_F(NetworkTransitionTest, TheTargetNetworkComesFromTheModel) {
  // The fixture's context has no target yet, which gives "not found", while the null context below
  // gives "not initialized". The null outs also show that each out is optional.
  EXPECT_EQ(_BSConfiguration_CopyTargetNetworkNameAndPassword(m_context, nullptr, nullptr, nullptr),
            kMXPStatus_NotFound);
  EXPECT_EQ(_BSConfiguration_CopyTargetNetworkNameAndPassword(nullptr, nullptr, nullptr, nullptr),
            kMXPStatus_NotInitialized);

  ASSERT_EQ(BSConfiguration_SetTargetBaseAndSettings(m_context, DeviceRecord(Reach::WiFi, kDeviceNetwork).get(),
                                                     RadioSettings(kDeviceNetwork).get()),
            kMXPStatus_NoError);
  BSRef ref = nullptr;
  ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &ref), kMXPStatus_NoError);
  // Changes the model only; the read name must still be the old one afterwards, which the two name
  // checks below tell apart.
  ASSERT_EQ(BSSetPropertyCF(ref, "WiFi.radios.[0].raNm", wb::MakeString(kNewNetwork).get()), kMXPStatus_NoError);
  Ref<String> newName, password, readName;
  EXPECT_EQ(_BSConfiguration_CopyTargetNetworkNameAndPassword(m_context, &newName, &password, &readName),
            kMXPStatus_NoError);
  EXPECT_EQ(Text(newName), kNewNetwork);
  EXPECT_EQ(Text(readName), kDeviceNetwork);
  EXPECT_EQ(Text(password), "<none>");
}

}  // namespace
