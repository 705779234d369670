#pragma once
// The simulated base station: the device side of the MXP management protocol
// on a loopback port, for tests and benchmarks. It speaks the framing, the
// SRP-6a login with both enciphered directions, and answers other requests
// with a configurable status; fault switches make it misbehave on purpose.
// start() binds an ephemeral port on 127.0.0.1; every connection is served
// by a thread of its own, kept for later connections once it ends; stop()
// (or the destructor) ends them all. It holds up like a device over long runs: a connection
// that has not authenticated may send at most 64 KiB in one message, bodies
// are read as they arrive (never allocated by what a header claims), and it
// keeps only a bounded record of the requests it received.
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wb::testing {

enum class SimFault : uint32_t {
  None = 0,
  WrongIVSize = 1 << 0,         // login reply 2 carries a 15-byte iv
  MissingResponseKey = 1 << 1,  // login reply 2 lacks "response"
  BadHeaderChecksum = 1 << 2,   // every reply header's checksum is damaged
  Stall = 1 << 3,               // requests other than the login are never answered
  DropConnection = 1 << 4,      // the connection closes after a request other than the login arrives
  WrongSizeErrorElement = 1 << 5,  // error elements of get replies carry 8 bytes
  CloseMidStream = 1 << 6,         // a get reply stops after its first element, before the end element
  OversizedElement = 1 << 7,       // a get reply's first element claims 256 MiB
  // The first get reply stops after its first element, and the device stays
  // silent on that connection until it stops; later get replies are whole.
  StallMidReplyOnce = 1 << 8,
  MalformedSecondLoginReply = 1 << 9,  // login reply 2 is no CFB0 dictionary
  ZeroServerPublic = 1 << 10,          // login reply 1's "publicKey" is the modulus itself (0 mod N)
  UnknownGroup = 1 << 11,              // login reply 1's "modulus" is no well-known group
  LongMonitoringStartReply = 1 << 12,  // the start-monitoring reply body has 8 bytes
  WrongSizeSetReply = 1 << 13,         // the elements of set replies carry 8 bytes
  // A "fuup" image's first MiB is read; then the device stays silent and reads
  // nothing more on that connection until it stops, or closes it at once.
  StallMidImage = 1 << 14,
  DropMidImage = 1 << 15,
  // Faults of reads.
  NoHardwareWord = 1 << 16,       // "hw01" is answered with an error element (-5), as a device without it does
  FailingSystemFlags = 1 << 17,   // "syFl" is answered with an error element (-3)
  WrongSizeEndElement = 1 << 18,  // the end element of a get reply of several properties carries 8 bytes
};

// What "mxpd.parseDirtyPlist" answers, unless a handler replaces it.
enum class SimParseAnswer : uint32_t {
  ByRule = 0,      // "minimal"; "interruptions" ["wifi"] when a radio setting changed, else []
  NotMinimal = 1,  // "restart": "mxpd.setDirtyPlist" then restarts the device
  NoResult = 2,    // outputs without "result"
  MinimalWithoutInterruptions = 3,
};

inline SimFault operator|(SimFault a, SimFault b) {
  return static_cast<SimFault>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

struct SimConfig {
  std::string password = "admin-password";
  // Non-zero: the device does not know the login exchange, answers it with
  // this status (-7 or -16) and checks the password in each header instead.
  MXPStatus loginRefusal = 0;
  // Non-zero: the device answers the first login exchange and then the
  // second with this status (-7 or -16).
  MXPStatus secondLoginStatus = 0;
  MXPStatus requestStatus = 0;  // the status of replies to other requests
  SimFault faults = SimFault::None;
  int srpGroupBits = 3072;
  std::map<MXPPropertyCode, MXPStatus> setStatuses;  // per-code statuses of set replies
  std::set<MXPPropertyCode> scrambledCodes;          // sent scrambled in get replies
  std::map<MXPPropertyCode, MXPStatus> errorCodes;   // answered in get replies with an error element of the status
  size_t requestHistory = 64;  // how many of the latest requests requests() keeps
  int maxConnections = 0;      // served at once; beyond it a connection is closed at once (0: no limit)
  SimParseAnswer parseAnswer = SimParseAnswer::ByRule;
  // A restart ("mxRB", "mxRI", a "drTY" element, a write that is not
  // minimal) drops every connection and refuses new ones this long.
  int restartMs = 0;
  // "mxRF" puts back the properties held when start() ran and this password.
  std::string factoryPassword = "vorbel";
  // After "fust" starts an update, each read of "fugp" gives the next of
  // these texts; once the last was read (at once when there are none) the
  // device restarts.
  std::vector<std::string> firmwareProgress;
};

// The values of one login as the device saw them, once it computed the
// session key: what no log line may show.
struct SimLoginSecrets {
  std::vector<uint8_t> clientPublic, serverPublic, clientEvidence, serverEvidence;
  std::vector<uint8_t> premaster, sessionKey, clientKey, deviceKey;
};

// A device function: the inputs of a call, its outputs (may stay null) and status.
using SimRPCHandler = std::function<MXPStatus(const Dictionary& inputs, ValuePtr* outOutputs)>;

// One element of a set request, as received.
struct SimElement {
  MXPPropertyCode code;
  uint32_t flags;
  std::vector<uint8_t> value;
  ValuePtr decoded;  // by the code's type; null for commands and bytes that do not decode
  // A firmware image ("fuup") is only measured and digested, never kept:
  // its size and the Adler-32 of its bytes.
  size_t imageSize = 0;
  uint32_t imageChecksum = 1;
  // The image's first bytes (its header, with the version it carries).
  std::vector<uint8_t> imageHead;
};

// One request the device received, after deciphering.
struct SimRequest {
  uint32_t command;
  uint32_t flags;
  bool encrypted;
  bool passwordMatched;  // the header's password field held the device password
  std::vector<uint8_t> body;  // empty for a firmware upload: an image is not kept
  size_t bodySize = 0;        // the body's bytes, an image's included
  // Adler-32 of the body as deciphered, taken in the same pass over each
  // piece as the deciphering.
  uint32_t bodyChecksum = 1;
  std::vector<uint8_t> imageHead;  // a firmware image's first bytes
  uint32_t announcedChecksum = 1;  // the body checksum its header carried
  // Set requests: the elements received, in order (commands have no value).
  std::vector<SimElement> elements;
  // Remote procedure calls: the function and its inputs, decoded.
  std::string function;
  Ref<Dictionary> inputs;
};

// A "MXPRemoteHailnet" event of the browse `uuid`: a base station whose TXT
// record holds "raMA" = mac (and "raM2" = mac2 unless empty), with one
// service per interface type given.
Ref<Dictionary> SimRemoteBrowseEvent(const std::string& uuid, const std::string& mac, const std::string& mac2,
                                     const std::vector<std::string>& interfaceTypes);

// What "remoteHailnet.browse" does: it answers {"uuid" = uuid} and then
// pushes the events, in order, on every open monitoring channel: once its
// reply is sent, or, with `holdEvents`, when pushRemoteBrowseEvents() is called.
struct SimRemoteBrowse {
  std::string uuid;
  std::vector<Ref<Dictionary>> events;
  bool holdEvents = false;
};

class BaseStationSim {
 public:
  explicit BaseStationSim(SimConfig config = {});
  ~BaseStationSim();

  // Listens on 127.0.0.1 at `port` (0: an ephemeral port).
  MXPStatus start(int port = 0);
  void stop();
  int port() const { return m_port; }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string password() const;  // the current one: "mxRF" changes it

  // The device's properties, typed by the protocol's property table. A
  // fixture is a dictionary from four-character code strings to values.
  MXPStatus loadFixture(const Dictionary& fixture);
  MXPStatus setProperty(MXPPropertyCode code, const Value& value);
  std::vector<uint8_t> propertyBytes(MXPPropertyCode code) const;
  size_t propertyCount() const;
  void setRPCHandler(const std::string& function, SimRPCHandler handler);
  // Device functions (basestation_sim_rpc.cpp). The device's functions
  // ("mxpd.system.interfaces", "wsc.start", "diskd.eraseDisk", ...) answer
  // 0; a scripted answer (any name) gives its status and outputs instead.
  // A handler set for the name comes first.
  void scriptRPC(const std::string& function, MXPStatus status, ValuePtr outputs = nullptr);
  void setRemoteBrowse(SimRemoteBrowse browse);
  int pushRemoteBrowseEvents();  // the events pushed to at least one channel
  // Pushes one event to every open monitoring channel; returns how many got it.
  int pushEvent(const Dictionary& event);
  // Closes every monitoring connection from the device's side.
  void closeMonitoringConnections();
  int monitoringCount() const;
  bool waitForMonitoring(int count, int timeoutMs) const;

  int connectionCount() const { return m_connections.load(); }  // accepted, refused ones included
  // The next `count` connections are closed as soon as they arrive (after
  // reading what the client sent, so that it sees the device close the
  // connection rather than reset it); they count as refused.
  void refuseConnections(int count) { m_refuseNext.store(count); }
  int refusedCount() const { return m_refused.load(); }         // closed at once: over the limit, or no thread
  int loginCount() const { return m_logins.load(); }
  std::vector<SimLoginSecrets> loginSecrets() const;
  // Connection threads, serving or idle: at most the connections open at once so far.
  size_t connectionThreadCount() const;
  // Waits (bounded) until at most `count` connections are open.
  bool waitForOpenConnectionsAtMost(size_t count, int timeoutMs) const;
  // The largest buffer any request body or element value has taken, in bytes.
  size_t largestBodyBuffer() const { return m_largestBodyBuffer.load(); }
  // The latest requests (at most SimConfig::requestHistory), oldest first.
  std::vector<SimRequest> requests() const;
  // Waits (bounded) until `count` requests have arrived since start.
  bool waitForRequests(size_t count, int timeoutMs) const;

  // Restarts: every connection dropped, and the device does not listen for
  // restartMs, so that connecting is refused meanwhile.
  void restart();
  int restartCount() const;
  // Writes applied without a restart (a minimal "mxpd.setDirtyPlist"), and
  // those of them that restarted the device's Wi-Fi (a radio setting
  // changed, as "interruptions" ["wifi"] announced).
  int minimalWriteCount() const;
  int wifiRestartCount() const;
  // Waits (bounded) until `count` restarts have happened and the last one
  // is over, so that connections are served again.
  bool waitForRestart(int count, int timeoutMs) const;

 private:
  struct Connection;
  // A socket listening on 127.0.0.1 at `port`, or -1 with errno.
  static int openListener(int port);
  void acceptLoop();
  void waitUntilStopped();
  void startConnection(int socket);
  void refuseGracefully(int socket);
  void serveConnections();
  void serve(int socket);
  void record(SimRequest request);
  bool readBody(Connection& c, uint32_t length, std::vector<uint8_t>* keep, SimRequest* request);
  bool answerGet(Connection& c, const std::vector<uint8_t>& body);
  bool writeGetReply(Connection& c, const std::vector<uint8_t>& body, bool* outRestart);
  // The status a get reply gives for the code instead of its value; 0 for its value.
  MXPStatus readError(MXPPropertyCode code, bool known) const;
  bool answerSet(Connection& c, const SimRequest& request);
  bool answerRPC(Connection& c, const std::vector<uint8_t>& body);
  // The device's writes (basestation_sim_writes.cpp).
  MXPStatus applySettings(const Dictionary& settings);
  MXPStatus applySetElement(const SimElement& element, bool* outRestart);
  MXPStatus parseDirtyPlist(const Dictionary& inputs, ValuePtr* outOutputs);
  MXPStatus setDirtyPlist(const Dictionary& inputs, bool* outRestart);
  // A device function other than those of writes; kMXPStatus_Unsupported
  // for a name the device does not know. `outPushBrowse`: the remote-browse
  // events follow the reply.
  MXPStatus answerDeviceFunction(const std::string& function, ValuePtr* outOutputs, bool* outPushBrowse);
  // Firmware update and factory reset (basestation_sim_firmware.cpp).
  // False for an element that is none of theirs.
  bool applyFirmwareElement(const SimElement& element, MXPStatus* outStatus, bool* outRestart);
  // An image arrived ("fuup" or the upload command): its version waits for the update's start.
  void receiveFirmwareImage(const std::vector<uint8_t>& head, size_t size);
  // The value a read of "fugp" gives while an update runs; false when none runs.
  bool nextProgressValue(std::vector<uint8_t>* outValue, bool* outRestart);
  // The password's salt and verifier, as a device keeps them; the caller holds m_lock.
  void setPasswordLocked(const std::string& password);
  // At a restart: a started update's image version becomes the device's.
  void applyPendingFirmwareLocked();
  // After a restart stopped the listener: waits until the restart is over
  // (or the device stops) and listens again. False when no restart is under way.
  bool waitOutRestart();

  SimConfig m_config;
  std::vector<uint8_t> m_groupModulus, m_groupGenerator;  // set by start(), read-only afterwards
  std::vector<uint8_t> m_salt, m_verifier;                // of the password; guarded by m_lock
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_connections{0};
  std::atomic<int> m_logins{0};
  std::atomic<int> m_refused{0};
  std::atomic<int> m_refuseNext{0};
  std::atomic<size_t> m_largestBodyBuffer{0};
  std::thread m_acceptThread;
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::condition_variable m_work;      // a connection waits for a thread, or the device stops
  std::vector<std::thread> m_workers;  // connection threads, serving or idle; guarded by m_lock
  std::deque<int> m_waiting;           // accepted connections no thread has taken yet; guarded by m_lock
  size_t m_idleWorkers = 0;            // guarded by m_lock
  std::vector<int> m_sockets;                        // open connections, guarded by m_lock
  std::deque<SimRequest> m_requests;                 // the latest, guarded by m_lock
  size_t m_requestTotal = 0;                         // guarded by m_lock
  std::map<MXPPropertyCode, std::vector<uint8_t>> m_properties;  // wire bytes, guarded by m_lock
  std::map<MXPPropertyCode, std::vector<uint8_t>> m_factoryProperties;  // as start() found them; guarded by m_lock
  std::string m_password;      // guarded by m_lock
  bool m_updating = false;     // "fust" started an update; guarded by m_lock
  size_t m_progressRead = 0;   // progress texts read in this update; guarded by m_lock
  // The version of the image received, which the device runs after the
  // restart that ends its update ("syVs" and "srcv" as wire bytes); empty
  // when no image with a readable header came. Guarded by m_lock.
  std::vector<uint8_t> m_pendingVersion, m_pendingSourceVersion;
  bool m_firmwareStarted = false;  // "fust" came after the image; guarded by m_lock
  std::map<std::string, SimRPCHandler> m_rpcHandlers;            // guarded by m_lock
  std::map<std::string, std::pair<MXPStatus, ValuePtr>> m_rpcScripts;  // guarded by m_lock
  SimRemoteBrowse m_remoteBrowse;                                       // guarded by m_lock
  std::vector<Connection*> m_monitors;                           // guarded by m_lock
  std::vector<SimLoginSecrets> m_loginSecrets;                   // guarded by m_lock
  std::atomic<bool> m_stalledOnce{false};
  int m_restarts = 0;                                    // guarded by m_lock
  int m_minimalWrites = 0;                               // guarded by m_lock
  int m_wifiRestarts = 0;                                // guarded by m_lock
  std::chrono::steady_clock::time_point m_servingAgain;  // the end of the last restart; guarded by m_lock
  bool m_listenerStopped = false;                        // by a restart, until it is over; guarded by m_lock
};

}  // namespace wb::testing
