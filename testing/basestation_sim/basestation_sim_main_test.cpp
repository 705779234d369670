// The simulator executable serves the device its fixture describes and takes
// the switches of the in-process simulator on its command line.
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_monitoring.h"
#include "host/runtime/bounded_test_wait.h"
#include "testing/basestation_sim/basestation_sim_options.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using wb::testing::SimFault;
using wb::testing::SimOptions;

// SimOptions_Parse starts at index 1, so a program name has to fill index 0 or the first switch
// would be skipped. The list is taken by value, which leaves the caller's copy without the
// inserted name.
std::string _Parse(std::vector<const char*> arguments, SimOptions* options) {
  arguments.insert(arguments.begin(), "wavebox-basestation-sim");
  return SimOptions_Parse(static_cast<int>(arguments.size()), arguments.data(), options);
}

TEST(BaseStationSimOptions, EverySwitchReachesTheConfiguration) {
  SimOptions options;
  // Repeated switches add up: three faults become one bit mask and two codes one set. "WBL =-3"
  // shows that a code is cut by position, not at a blank, so its trailing space belongs to it.
  ASSERT_EQ(_Parse({"--port", "5009", "--password", "pw", "--fixture", "f.plist", "--legacy", "-7",
                    "--request-status", "-6", "--second-login-status", "-16", "--fault", "stall", "--fault",
                    "unknown-group", "--scrambled", "syPW",
                    "--scrambled", "6!at", "--set-status", "syFl=-15", "--set-status", "WBL =-3", "--event-interval",
                    "250", "--srp-bits", "2048", "--max-connections", "4", "--fault", "wrong-size-set-reply",
                    "--parse-answer", "no-result", "--restart-ms", "1500"},
                   &options),
            "");
  EXPECT_EQ(options.port, 5009);
  EXPECT_EQ(options.config.password, "pw");
  EXPECT_EQ(options.fixture, "f.plist");
  EXPECT_EQ(options.config.loginRefusal, -7);
  EXPECT_EQ(options.config.requestStatus, -6);
  EXPECT_EQ(options.config.secondLoginStatus, -16);
  EXPECT_EQ(options.config.faults, SimFault::Stall | SimFault::UnknownGroup | SimFault::WrongSizeSetReply);
  EXPECT_EQ(options.config.parseAnswer, wb::testing::SimParseAnswer::NoResult);
  EXPECT_EQ(options.config.restartMs, 1500);
  EXPECT_EQ(options.config.scrambledCodes, (std::set<MXPPropertyCode>{MXPCode("syPW"), MXPCode("6!at")}));
  EXPECT_EQ(options.config.setStatuses,
            (std::map<MXPPropertyCode, MXPStatus>{{MXPCode("syFl"), -15}, {MXPCode("WBL "), -3}}));
  EXPECT_EQ(options.eventIntervalMs, 250);
  EXPECT_EQ(options.config.srpGroupBits, 2048);
  EXPECT_EQ(options.config.maxConnections, 4);
  EXPECT_FALSE(options.help);

  // --help takes no value and does not count as an error, and the other options keep their
  // defaults.
  SimOptions defaults;
  ASSERT_EQ(_Parse({"--help"}, &defaults), "");
  EXPECT_TRUE(defaults.help);
  EXPECT_EQ(defaults.port, 0);
  EXPECT_EQ(defaults.config.faults, SimFault::None);
}

TEST(BaseStationSimOptions, RefusesWhatItCannotUseAndLeavesTheOptionsAlone) {
  // The unknown switch is given with a value because the parser checks for a missing value first:
  // a lone "--verbose" would be reported as needing one. Several numbers lie just past a limit,
  // such as 65536 for a port.
  struct Case {
    std::vector<const char*> arguments;
    const char* error;
  } cases[] = {
      {{"--port"}, "option --port needs a value"},
      {{"--verbose", "1"}, "unknown option --verbose"},
      {{"--port", "65536"}, "bad value for --port: 65536"},
      {{"--port", "50x"}, "bad value for --port: 50x"},
      {{"--port", ""}, "bad value for --port: "},
      {{"--legacy", "2147483648"}, "bad value for --legacy: 2147483648"},
      {{"--fault", "sometimes"}, "bad value for --fault: sometimes"},
      {{"--scrambled", "syP"}, "bad value for --scrambled: syP"},
      {{"--set-status", "syFl"}, "bad value for --set-status: syFl"},
      {{"--set-status", "syFl="}, "bad value for --set-status: syFl="},
      {{"--set-status", "syFl:-15"}, "bad value for --set-status: syFl:-15"},
      {{"--event-interval", "-1"}, "bad value for --event-interval: -1"},
      {{"--srp-bits", "1024"}, "bad value for --srp-bits: 1024"},
      {{"--max-connections", "-2"}, "bad value for --max-connections: -2"},
      {{"--parse-answer", "maybe"}, "bad value for --parse-answer: maybe"},
      {{"--restart-ms", "-1"}, "bad value for --restart-ms: -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SimOptions options;
    // A marker that differs from the default port 0. The parser fills its own copy and hands it
    // over only on success, so 77 has to survive each refusal, even a refused --port.
    options.port = 77;
    EXPECT_EQ(_Parse(c.arguments, &options), c.error);
    EXPECT_EQ(options.port, 77);
  }
}

TEST(BaseStationSimOptions, ProfilesAndReadFaults) {
  SimOptions options;
  ASSERT_EQ(_Parse({"--profile", "legacy", "--error-element", "raNm=-5", "--fault", "no-hw01", "--fault",
                    "failing-syfl", "--fault", "wrong-size-end-element"},
                   &options),
            "");
  EXPECT_EQ(options.profile, "legacy");
  EXPECT_EQ(options.config.loginRefusal, kMXPStatus_LoginExchangeRefused);  // the legacy device's login
  EXPECT_EQ(options.config.errorCodes, (std::map<MXPPropertyCode, MXPStatus>{{MXPCode("raNm"), -5}}));
  EXPECT_EQ(options.config.faults,
            SimFault::NoHardwareWord | SimFault::FailingSystemFlags | SimFault::WrongSizeEndElement);
  // A later switch overrides the profile's login.
  ASSERT_EQ(_Parse({"--profile", "legacy", "--legacy", "0"}, &options), "");
  // The earlier parse left the legacy login status in this same object. Zero shows both that the
  // later switch wins and that a successful parse replaces the whole object.
  EXPECT_EQ(options.config.loginRefusal, 0);
  EXPECT_EQ(_Parse({"--profile", "modern"}, &options), "bad value for --profile: modern");
  EXPECT_EQ(_Parse({"--error-element", "raNm"}, &options), "bad value for --error-element: raNm");
}

TEST(BaseStationSimExecutable, ServesItsFixture) {
  QTemporaryDir folder;  // the test's own: parallel runs never share the fixture
  ASSERT_TRUE(folder.isValid());
  const std::string fixture = folder.filePath("sim_fixture.plist").toStdString();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the child process opens it.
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
    // Reached when execl fails. _exit skips the exit handlers and the stdio buffers copied from
    // the test process, which would otherwise run or print twice.
    _exit(127);
  }
  // While the parent held its own write end, fgets below would never see the end of the pipe and
  // would hang if the child exited without printing.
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
  // The simulator blocks SIGTERM and collects it with sigwait, so it leaves through the end of
  // main with status 0. Death by the signal itself would fail the WIFEXITED check below.
  kill(child, SIGTERM);
  int status = 0;
  // The read end stays open until the child has ended, so a late line on its standard output
  // cannot kill it with SIGPIPE.
  waitpid(child, &status, 0);
  fclose(lines);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The executable started with `arguments`; its standard output and error
// come back through `out` and `err`.
struct Simulator {
  // Stays -1 when a pipe or the fork failed, and goes back to -1 once the process was waited for.
  // Tests assert that it is positive before they touch the streams, which may still be null.
  pid_t pid = -1;
  FILE* out = nullptr;
  FILE* err = nullptr;
  explicit Simulator(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), WB_SIM_EXECUTABLE);
    // execv finds the end of the list by this null pointer.
    arguments.push_back(nullptr);
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(outPipe[1], STDOUT_FILENO);
      dup2(errPipe[1], STDERR_FILENO);
      execv(WB_SIM_EXECUTABLE, const_cast<char* const*>(arguments.data()));
      _exit(127);
    }
    // Only the child may keep the write ends, or readAll and listeningHost would wait forever for
    // the end of a stream whose process is gone.
    close(outPipe[1]);
    close(errPipe[1]);
    out = fdopen(outPipe[0], "r");
    err = fdopen(errPipe[0], "r");
  }
  ~Simulator() {
    // A process that exitStatus already collected is skipped, as its number may belong to another
    // process by then. Otherwise the signal has to come before the wait, because a serving
    // simulator does not end by itself.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out) fclose(out);
    if (err) fclose(err);
  }
  // The host it listens on, from the line it prints once it listens (empty when it printed none).
  std::string listeningHost() {
    char line[128] = {};
    if (!fgets(line, sizeof(line), out)) return {};
    const std::string text(line);
    return text.rfind("listening on ", 0) == 0 ? text.substr(13, text.find('\n') - 13) : std::string();
  }
  // Reads until the stream ends, which happens when the process exits. It therefore suits runs
  // that stop by themselves; on a simulator that is serving it would block.
  static std::string readAll(FILE* file) {
    std::string text;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof(buffer), file)) text.append(buffer, n);
    return text;
  }
  // The exit status once it ended by itself.
  int exitStatus() {
    int status = 0;
    waitpid(pid, &status, 0);
    // Tells the destructor that nothing is left to signal or wait for.
    pid = -1;
    // -1 marks an end by a signal, which no real exit status can equal, as those are 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST(BaseStationSimExecutable, ServesAProfile) {
  Simulator sim({"--profile", "dualband", "--password", "pw"});
  ASSERT_GT(sim.pid, 0);
  const std::string host = sim.listeningHost();
  ASSERT_FALSE(host.empty());
  MXPClientRef client = nullptr;
  ASSERT_EQ(MXPClientCreate(kMXPClientKind, 0, &client), 0);
  std::vector<uint8_t> value;
  EXPECT_EQ(MXPClientGetProperty(client, 0, 5000, host.c_str(), "pw", MXPCode("feat"), &value), kMXPStatus_NoError);
  const std::string features(value.begin(), value.end());
  // The bytes are compared as one text, so a missing, added or reordered feature fails the test.
  EXPECT_EQ(features, "wiPLsbDBGstNRTClSyStpSTAWPA-AES-minrRsIN");
  MXPClientRelease(client);
}

TEST(BaseStationSimExecutable, PrintsItsUsageOnRequestAndOnABadArgument) {
  Simulator help({"--help"});
  ASSERT_GT(help.pid, 0);
  // The output is drained before the exit status is awaited: a usage text larger than the pipe's
  // buffer would otherwise block the child in its write while the test waits for it to end.
  const std::string usage = Simulator::readAll(help.out);
  EXPECT_EQ(help.exitStatus(), 0);
  EXPECT_EQ(usage.rfind("usage: ", 0), 0u) << usage;
  // The fault list in the usage is built from the parser's own table, and one of its names stands
  // for the rest here.
  EXPECT_NE(usage.find("missing-response-key"), std::string::npos) << usage;

  Simulator bad({"--fault", "sometimes"});
  ASSERT_GT(bad.pid, 0);
  const std::string error = Simulator::readAll(bad.err);
  EXPECT_EQ(bad.exitStatus(), 2);
  EXPECT_EQ(error.rfind("bad value for --fault: sometimes\nusage: ", 0), 0u) << error;
}

// The context is the test's vector of sequence numbers. An event without a number is recorded as
// -1, which breaks the run of consecutive numbers checked at the end instead of passing unnoticed.
void _OnEvent(MXPStatus, const wb::Dictionary& event, void* context) {
  const wb::Value* sequence = event.get("sequence");
  static_cast<std::vector<int64_t>*>(context)->push_back(
      sequence && sequence->asNumber() ? sequence->asNumber()->int64Value() : -1);
}

TEST(BaseStationSimExecutable, PushesAnEventToMonitoringChannelsAtItsInterval) {
  Simulator sim({"--event-interval", "20"});
  ASSERT_GT(sim.pid, 0);
  const std::string host = sim.listeningHost();
  ASSERT_FALSE(host.empty());
  std::vector<int64_t> sequences;
  MXPMonitoringClientRef channel = nullptr;
  ASSERT_EQ(MXPMonitoringClient_Create(&channel, host.c_str(), "admin-password", 0, nullptr, _OnEvent, &sequences),
            kMXPStatus_NoError);
  // An expectation rather than an assertion, so that after a timeout the channel is still stopped
  // while the vector its callback writes to exists.
  EXPECT_TRUE(SpinMainLoopUntil([&] { return sequences.size() >= 3; }));
  EXPECT_EQ(MXPMonitoringClient_Stop(channel), kMXPStatus_NoError);
  ASSERT_GE(sequences.size(), 2u);
  // Numbering starts with the simulator, not with the channel, so the first number received may be
  // above 1. What has to hold is that each event follows the one before it without a gap or a
  // repeat.
  for (size_t i = 1; i < sequences.size(); ++i) EXPECT_EQ(sequences[i], sequences[i - 1] + 1);
}

}  // namespace
