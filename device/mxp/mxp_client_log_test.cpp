// Runs the client with every log category at its chattiest level, so this
// test changes the levels of its whole process: it has an executable of its own.
#include "core/log/log.h"
#include "device/mxp/mxp_client_requests.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/fixtures/secret_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using wb::testing::BaseStationSim;
using wb::testing::SimLoginSecrets;

TEST(MXPClientLog, ChattiestLevelsShowNoPasswordSRPValueOrKey) {
  ASSERT_EQ(LogUtils_ApplyConfigString(".*:level=all"), 0);
  SystemLogCapture log;
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  sim.setProperty(MXPCode("syNm"), *wb::MakeString("Living Room"));
  MXPClientRef client = nullptr;
  ASSERT_EQ(MXPClientCreate(kMXPClientKind, 0, &client), 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(MXPClientGetProperty(client, kMXPClientOption_KeepOpen, 5000, sim.address().c_str(), "admin-password",
                                   MXPCode("syNm"), nullptr),
              kMXPStatus_NoError);
  }
  MXPClientTearDownConnection(client);
  EXPECT_EQ(MXPClientGetProperty(client, 0, 5000, sim.address().c_str(), "wrong-password", MXPCode("syNm"), nullptr),
            kMXPStatus_AuthRequired);
  MXPClientRelease(client);

  const std::vector<SimLoginSecrets> logins = sim.loginSecrets();
  ASSERT_EQ(logins.size(), 2u);  // the login and the refused one
  std::vector<std::string> forbidden = {"admin-password", "wrong-password"};
  for (const auto& login : logins) {
    for (const auto* secret : {&login.clientPublic, &login.serverPublic, &login.clientEvidence, &login.serverEvidence,
                               &login.premaster, &login.sessionKey, &login.clientKey, &login.deviceKey}) {
      if (secret->empty()) continue;  // no device evidence for a wrong password
      for (auto& form : wb::testing::SecretForms(*secret)) forbidden.push_back(form);
    }
  }
  const std::vector<std::string> lines = log.texts();
  size_t clientLines = 0;
  for (const auto& line : lines) {
    if (line.find("authenticated server") != line.npos || line.find("connecting to") != line.npos) ++clientLines;
    for (const auto& text : forbidden) EXPECT_EQ(line.find(text), line.npos) << line;
  }
  EXPECT_GE(clientLines, 3u);  // the client did log at this level
}

}  // namespace
