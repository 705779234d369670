/*
 * Turns the simulator's command line into a SimOptions value and builds the help text for it.
 * Switches are read from left to right into a local copy that reaches the caller only when every
 * argument was accepted; the first one refused ends the parse with a message, and an empty message
 * means success. Small helpers check numbers, statuses and four-character codes against the whole
 * text, so trailing characters are refused. The fault table serves both the parser and the help
 * text, while the ranges and other value names in the help are written by hand and have to be kept
 * in step.
 */
#include "testing/basestation_sim/basestation_sim_options.h"

#include "device/mxp/mxp_property_table.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "host/srp/srp6a.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace wb::testing {
namespace {

struct FaultName {
  const char* name;
  SimFault fault;
};

// A row added here is accepted by --fault and listed by --help without further changes.
constexpr FaultName kFaultNames[] = {
    {"wrong-iv-size", SimFault::WrongIVSize},
    {"missing-response-key", SimFault::MissingResponseKey},
    {"bad-header-checksum", SimFault::BadHeaderChecksum},
    {"stall", SimFault::Stall},
    {"drop-connection", SimFault::DropConnection},
    {"wrong-size-error-element", SimFault::WrongSizeErrorElement},
    {"close-mid-stream", SimFault::CloseMidStream},
    {"oversized-element", SimFault::OversizedElement},
    {"stall-mid-reply-once", SimFault::StallMidReplyOnce},
    {"malformed-second-login-reply", SimFault::MalformedSecondLoginReply},
    {"zero-server-public", SimFault::ZeroServerPublic},
    {"unknown-group", SimFault::UnknownGroup},
    {"long-monitoring-start-reply", SimFault::LongMonitoringStartReply},
    {"wrong-size-set-reply", SimFault::WrongSizeSetReply},
    {"stall-mid-image", SimFault::StallMidImage},
    {"drop-mid-image", SimFault::DropMidImage},
    {"no-hw01", SimFault::NoHardwareWord},
    {"failing-syfl", SimFault::FailingSystemFlags},
    {"wrong-size-end-element", SimFault::WrongSizeEndElement},
};

struct ParseAnswerName {
  const char* name;
  SimParseAnswer answer;
};

// Unlike the fault names, these are repeated by hand in the usage text, so a new row needs a
// change there too.
constexpr ParseAnswerName kParseAnswerNames[] = {
    {"rule", SimParseAnswer::ByRule},
    {"not-minimal", SimParseAnswer::NotMinimal},
    {"no-result", SimParseAnswer::NoResult},
    {"minimal-without-interruptions", SimParseAnswer::MinimalWithoutInterruptions},
};

// A whole decimal number within [low, high].
bool _Number(std::string_view text, long long low, long long high, long long* out) {
  // from_chars stops at the first character that does not fit: "50x" reads 50 but ends before the
  // x, so the end check refuses it. Overflow comes back as an error, and the output is left alone
  // on failure.
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  *out = value;
  return true;
}

bool _Status(std::string_view text, MXPStatus* out) {
  long long value = 0;
  // The limits of the status type are the range, so the cast below cannot change the value:
  // 2147483648 is refused rather than wrapped to a negative status.
  if (!_Number(text, std::numeric_limits<MXPStatus>::min(), std::numeric_limits<MXPStatus>::max(), &value)) {
    return false;
  }
  *out = static_cast<MXPStatus>(value);
  return true;
}

bool _Code(std::string_view text, MXPPropertyCode* out) {
  // The length is checked first and passed along, because the text may be a slice of CODE=STATUS
  // with no terminator after its fourth character.
  return text.size() == 4 &&
         MXPPropertyCode_FromCString(text.data(), static_cast<ssize_t>(text.size()), out) == kMXPStatus_NoError;
}

// CODE=STATUS; a code is four characters and may hold '=' itself.
bool _CodeStatus(std::string_view text, MXPPropertyCode* outCode, MXPStatus* outStatus) {
  // Six characters are the least possible: four for the code, the '=' and one digit; testing that
  // first keeps text[4] within bounds. "syFl=-15" splits into "syFl" and "-15". The code may
  // already be written when the status is refused, so callers use neither output on failure.
  return text.size() >= 6 && text[4] == '=' && _Code(text.substr(0, 4), outCode) && _Status(text.substr(5), outStatus);
}

}  // namespace

std::string SimOptions_Parse(int argc, const char* const* argv, SimOptions* outOptions) {
  SimOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Parsing goes on after --help, so a bad switch later on the line still yields an error
    // instead of the help.
    if (option == "--help") {
      options.help = true;
      continue;
    }
    // This comes before the name is looked at, so an unknown switch at the end of the line is
    // reported as lacking a value.
    if (i + 1 >= argc) return "option " + std::string(option) + " needs a value";
    // The next argument is taken whatever it looks like: after --password, the text "--help" is a
    // password.
    const std::string_view value = argv[++i];
    const std::string bad = "bad value for " + std::string(option) + ": " + std::string(value);
    long long number = 0;
    if (option == "--port") {
      if (!_Number(value, 0, 65535, &number)) return bad;
      options.port = static_cast<int>(number);
    } else if (option == "--password") {
      options.config.password = value;
    } else if (option == "--fixture") {
      options.fixture = value;
    } else if (option == "--legacy") {
      if (!_Status(value, &options.config.loginRefusal)) return bad;
    } else if (option == "--request-status") {
      if (!_Status(value, &options.config.requestStatus)) return bad;
    } else if (option == "--second-login-status") {
      if (!_Status(value, &options.config.secondLoginStatus)) return bad;
    } else if (option == "--fault") {
      const FaultName* found = nullptr;
      for (const auto& entry : kFaultNames) {
        if (value == entry.name) found = &entry;
      }
      if (!found) return bad;
      // Combined with the faults already set, so repeating the switch adds to them.
      options.config.faults = options.config.faults | found->fault;
    } else if (option == "--scrambled") {
      MXPPropertyCode code = 0;
      if (!_Code(value, &code)) return bad;
      options.config.scrambledCodes.insert(code);
    } else if (option == "--set-status") {
      MXPPropertyCode code = 0;
      MXPStatus status = 0;
      if (!_CodeStatus(value, &code, &status)) return bad;
      // A second status for the same code replaces the first.
      options.config.setStatuses[code] = status;
    } else if (option == "--error-element") {
      MXPPropertyCode code = 0;
      MXPStatus status = 0;
      if (!_CodeStatus(value, &code, &status)) return bad;
      options.config.errorCodes[code] = status;
    } else if (option == "--profile") {
      const SimProfileInfo* profile = SimProfile_Find(value);
      if (!profile) return bad;
      // main looks this name up again and uses the result without a null check, so nothing but a
      // name found in the profile list may be stored here.
      options.profile = profile->name;
      SimProfile_Configure(profile->profile, &options.config);  // a later --legacy still overrides
    } else if (option == "--event-interval") {
      // The upper limit is one day in milliseconds, which fits the int below. With 0 no event
      // thread is started.
      if (!_Number(value, 0, 86400000, &number)) return bad;
      options.eventIntervalMs = static_cast<int>(number);
    } else if (option == "--srp-bits") {
      Bytes modulus, generator;
      // The range check runs first so that the cast to int is harmless; the group lookup then
      // decides. 1024 is within the range but is refused for lack of a group. The modulus and
      // generator are fetched just for this test and dropped.
      if (!_Number(value, 0, 1 << 16, &number) || !SRP_GetGroup(static_cast<int>(number), &modulus, &generator)) {
        return bad;
      }
      options.config.srpGroupBits = static_cast<int>(number);
    } else if (option == "--parse-answer") {
      const ParseAnswerName* found = nullptr;
      for (const auto& entry : kParseAnswerNames) {
        if (value == entry.name) found = &entry;
      }
      if (!found) return bad;
      // Assigned, not combined: the last --parse-answer on the line counts.
      options.config.parseAnswer = found->answer;
    } else if (option == "--restart-ms") {
      // At most one hour in milliseconds; negative delays are refused here.
      if (!_Number(value, 0, 3600000, &number)) return bad;
      options.config.restartMs = static_cast<int>(number);
    } else if (option == "--max-connections") {
      if (!_Number(value, 0, 1 << 20, &number)) return bad;
      options.config.maxConnections = static_cast<int>(number);
    } else {
      return "unknown option " + std::string(option);
    }
  }
  *outOptions = std::move(options);
  return {};
}

std::string SimOptions_Usage(const char* program) {
  std::string faults;
  // Each name gets a line of its own, indented to stand below the description of --fault.
  for (const auto& entry : kFaultNames) faults += std::string("                             ") + entry.name + "\n";
  std::string profiles;
  // The separator goes before each name except the first, so the list ends without a comma.
  for (const auto& entry : SimProfiles()) profiles += std::string(profiles.empty() ? "" : ", ") + entry.name;
  return std::string("usage: ") + program +
         " [options]\n"
         "Serves one simulated base station on 127.0.0.1 until SIGINT or SIGTERM.\n"
         "  --port N                 listen on port N (default 0: an ephemeral port)\n"
         "  --password TEXT          the device password (default admin-password)\n"
         "  --fixture FILE           the device's properties: a property list (XML, binary or CFB0),\n"
         "                           a dictionary from four-character codes to values\n"
         "  --profile NAME           serve the device of a capability profile (its fixture, its\n"
         "                           capabilities and login), one of\n"
         "                           " + profiles + "\n"
         "  --legacy STATUS          answer the login exchange with STATUS (-7 or -16) and check\n"
         "                           the password in each header instead\n"
         "  --request-status STATUS  the status of replies to requests other than the login\n"
         "  --second-login-status STATUS\n"
         "                           refuse the second login exchange with STATUS\n"
         "  --fault NAME             misbehave on purpose; repeatable. NAME is one of\n" +
         faults +
         "  --scrambled CODE         send CODE scrambled in get replies; repeatable\n"
         "  --set-status CODE=STATUS answer a set of CODE with STATUS; repeatable\n"
         "  --error-element CODE=STATUS\n"
         "                           answer a get of CODE with an error element of STATUS; repeatable\n"
         "  --event-interval MS      push an event {sequence: N} to every monitoring channel\n"
         "                           each MS milliseconds (default 0: never)\n"
         "  --srp-bits N             the login's SRP group: 2048, 3072 (default), 4096, 6144, 8192\n"
         "  --max-connections N      connections served at once; more are closed (default 0: no limit)\n"
         "  --parse-answer NAME      what mxpd.parseDirtyPlist answers: rule (default: minimal,\n"
         "                           interrupting wifi when a radio setting changed), not-minimal,\n"
         "                           no-result, minimal-without-interruptions\n"
         "  --restart-ms MS          a restart (mxRB, mxRI, drTY, a write that is not minimal)\n"
         "                           refuses connections this long (default 0)\n"
         "  --help                   print this text\n";
}

}  // namespace wb::testing
