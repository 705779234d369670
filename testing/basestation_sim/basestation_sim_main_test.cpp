// The simulator executable serves the device its fixture describes.
#include "device/mxp/mxp_client_requests.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(BaseStationSimExecutable, ServesItsFixture) {
  QTemporaryDir folder;  // the test's own: parallel runs never share the fixture
  ASSERT_TRUE(folder.isValid());
  const std::string fixture = folder.filePath("sim_fixture.plist").toStdString();
  std::ofstream(fixture) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>syNm</key><string>Fixture Base</string></dict></plist>\n";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // ends with the test, even one killed midway
    dup2(out[1], STDOUT_FILENO);
    execl(WB_SIM_EXECUTABLE, WB_SIM_EXECUTABLE, "--fixture", fixture.c_str(), "--password", "pw", nullptr);
    _exit(127);
  }
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[128] = {};
  ASSERT_NE(fgets(line, sizeof(line), lines), nullptr);  // blocks until the simulator listens or exits
  const std::string text(line);
  ASSERT_EQ(text.rfind("listening on ", 0), 0u) << text;
  const std::string host = text.substr(13, text.find('\n') - 13);

  MXPClientRef client = nullptr;
  ASSERT_EQ(MXPClientCreate(kMXPClientKind, 0, &client), 0);
  std::vector<uint8_t> value;
  EXPECT_EQ(MXPClientGetProperty(client, 0, 5000, host.c_str(), "pw", MXPCode("syNm"), &value), kMXPStatus_NoError);
  EXPECT_EQ(std::string(value.begin(), value.end()), "Fixture Base");
  MXPClientRelease(client);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  fclose(lines);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
