/*
 * Simulates an MXP device on a loopback TCP port, so that a client can log in, read and set
 * properties, make remote calls, upload firmware and listen for events without hardware. One
 * thread accepts connections and hands them through a queue to pooled connection threads; each of
 * these reads messages in a loop and dispatches them by command. The state common to the threads
 * (properties, password verifier, request history, open sockets, monitoring channels) is guarded
 * by one mutex, with one condition for observers and another for idle threads. Configured faults
 * bend single steps of the replies, so that a client's error paths can be exercised. Callers start
 * it once, and stopping wakes and joins every thread.
 */
#include "testing/basestation_sim/basestation_sim.h"

#include "core/crypto/aes_ctr.h"
#include "core/log/log.h"
#include "core/text/adler32.h"
#include "core/values/cfl_binary.h"
#include "device/mxp/mxp_element.h"
#include "device/mxp/mxp_login_constants.h"
#include "device/mxp/mxp_value_codec.h"
#include "host/byte_order.h"
#include "host/crypto/sha1.h"
#include "host/srp/srp6a.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

WB_LOG_CATEGORY_DEFINE(basestation_sim, "basestation_sim", kLogLevelOff, 0);

namespace wb::testing {
namespace {

// The limit for an authenticated message body, 67108864 bytes. A firmware image sent as an element
// of a set request gets the same limit, because such a request streams its elements and its header
// announces no usable length.
constexpr uint32_t kMaxBodySize = 64u << 20;
// What a connection may send in one message before it has authenticated: a
// login request, or a request without the password. The login replies the
// client accepts are no larger either.
constexpr uint32_t kMaxUnauthenticatedBodySize = 64u << 10;
// Bodies are read as they arrive in pieces of at most this size: each is
// deciphered and checksummed while it is in the cache.
constexpr size_t kBodyPieceSize = 256u << 10;
// The bytes of a firmware image kept for its header.
constexpr size_t kImageHeadSize = 28;
// What a device with a fault in the middle of an image reads of it first.
constexpr uint32_t kImageReadBeforeFault = 1u << 20;

// True when the two sets share at least one bit, so a combination such as StallMidImage |
// DropMidImage asks whether either fault is configured, not whether both are.
bool _Has(SimFault set, SimFault fault) { return (static_cast<uint32_t>(set) & static_cast<uint32_t>(fault)) != 0; }

Ref<Data> _Data(const std::vector<uint8_t>& bytes) { return Data::create(bytes.data(), bytes.size()); }

std::vector<uint8_t> _Random(size_t n) {
  std::vector<uint8_t> bytes(n);
  RandomBytes(bytes.data(), n);
  return bytes;
}

// The keys of both directions from the session key, as the login derives them.
void _DeriveKeys(const Bytes& sessionKey, uint8_t fromClient[16], uint8_t toClient[16]) {
  // Both keys come from the same session key by PBKDF2, but with a different salt and iteration
  // count for each direction. The two AES-CTR streams must not run under one key, or equal
  // counters would produce the same key stream twice.
  HostPBKDF2HMACSHA1(sessionKey.data(), sessionKey.size(), kMXPLoginSendKeySalt, 16, kMXPLoginSendKeyIterations,
                     fromClient, 16);
  HostPBKDF2HMACSHA1(sessionKey.data(), sessionKey.size(), kMXPLoginReceiveKeySalt, 16,
                     kMXPLoginReceiveKeyIterations, toClient, 16);
}

// A remote procedure call's request: its function and inputs (empty when
// it has none). False for a body that is no CFB0 dictionary.
bool _DecodeCall(const std::vector<uint8_t>& body, std::string* outFunction, Ref<Dictionary>* outInputs) {
  ValuePtr decoded;
  // The outputs are left untouched when the body does not decode, so callers must look at the
  // result before they use them, or start from values that are fine as they are.
  if (CFLBinary_CreateObject(body.data(), body.size(), &decoded) != kMXPStatus_NoError || !decoded->isDictionary()) {
    return false;
  }
  const Dictionary* request = decoded->asDictionary();
  // A missing function and one that is not a string both give an empty name. Inputs of the wrong
  // type likewise become an empty dictionary, so a handler can dereference its inputs without a
  // null check. Inputs that exist are retained, since they must outlive the decoded request they
  // belong to.
  const String* function = request->get("function") ? request->get("function")->asString() : nullptr;
  Dictionary* inputs = request->get("inputs") ? request->get("inputs")->asDictionary() : nullptr;
  *outFunction = function ? function->str() : std::string();
  *outInputs = inputs ? Ref<Dictionary>::retain(inputs) : Dictionary::create();
  return true;
}

}  // namespace

// One client connection; used only by its own thread.
struct BaseStationSim::Connection {
  // The socket is borrowed: the destructor frees the ciphers only, and serveConnections() closes
  // the descriptor after it has taken it off the list of open sockets.
  int socket;
  std::mutex writeLock;  // a monitoring push comes from another thread
  bool encrypted = false;
  AESCTRContext sendCipher{};
  AESCTRContext receiveCipher{};
  std::unique_ptr<SRPServer> srp;
  Bytes serverPublic;  // the login's B, for the secrets record
  std::vector<uint8_t> piece;  // a body piece being read; made on first use

  ~Connection() {
    AESCTRContext_Free(&sendCipher);
    AESCTRContext_Free(&receiveCipher);
  }

  // Reads what has arrived, at least one byte and at most `n`, deciphered;
  // 0 when the connection ended.
  size_t readSome(uint8_t* buffer, size_t n) {
    // A short read is a normal result here, unlike in readExact(). Only the bytes that arrived are
    // deciphered, which advances the CTR key stream by exactly that many, so the next read goes on
    // at the right position.
    ssize_t r;
    do {
      r = recv(socket, buffer, n, 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return 0;
    if (encrypted) AESCTRContext_Crypt(&receiveCipher, buffer, static_cast<size_t>(r), buffer);
    return static_cast<size_t>(r);
  }

  bool readExact(void* buffer, size_t n) {
    auto* p = static_cast<uint8_t*>(buffer);
    // Deciphering waits until all `n` bytes are there and then runs once over the whole buffer.
    // After a failure part way the cipher has not advanced for the bytes already taken, so the
    // connection cannot be read any further and callers end it.
    size_t done = 0;
    while (done < n) {
      ssize_t r = recv(socket, p + done, n - done, 0);
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    if (encrypted) AESCTRContext_Crypt(&receiveCipher, p, n, p);
    return true;
  }

  // While corked, writes collect in `pending` and go out with uncork().
  bool corked = false;
  std::vector<uint8_t> pending;

  void cork() { corked = true; }
  bool uncork() {
    // The flag must be cleared before writeAll() is called, or the collected bytes would just go
    // back into `pending`. They were collected in plain form and are enciphered here in one go.
    // With nothing collected this succeeds without touching the socket.
    corked = false;
    std::vector<uint8_t> bytes;
    bytes.swap(pending);
    return bytes.empty() || writeAll(bytes.data(), bytes.size());
  }

  bool writeAll(const void* bytes, size_t n) {
    // Collecting takes no lock, because `pending` is used by the connection's own thread only. A
    // monitoring channel, which other threads write to, is never corked while it is listed.
    if (corked) {
      pending.insert(pending.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
      return true;
    }
    // The lock covers the enciphering as well as the sending: CTR bytes must leave in the order in
    // which the key stream was used up, or the client could not decipher them. The work is done on
    // a copy so that the caller's buffer stays plain; pushEvent() sends the same body to several
    // connections.
    std::lock_guard<std::mutex> guard(writeLock);
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    if (encrypted) AESCTRContext_Crypt(&sendCipher, copy.data(), n, copy.data());
    size_t done = 0;
    while (done < n) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error result. Without it the
      // SIGPIPE could end the whole test process.
      ssize_t w = send(socket, copy.data() + done, n - done, MSG_NOSIGNAL);
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
    return true;
  }

  // The size announced is passed separately from the value, so that a fault can announce bytes
  // that never follow. For a regular element the caller must pass the value's own size.
  bool writeElement(MXPPropertyCode code, uint32_t flags, uint32_t size, const std::vector<uint8_t>& value) {
    uint8_t header[kMXPElementHeaderSize];
    ByteOrder_WriteBig32(header, code);
    ByteOrder_WriteBig32(header + 4, flags);
    ByteOrder_WriteBig32(header + 8, size);
    return writeAll(header, sizeof(header)) && (value.empty() || writeAll(value.data(), value.size()));
  }

  // The status fills the first four bytes in big-endian order and the rest stays zero, so status 1
  // with size 8 gives 00 00 00 01 00 00 00 00. The size must be at least 4.
  static std::vector<uint8_t> statusBytes(MXPStatus status, size_t size = 4) {
    std::vector<uint8_t> bytes(size, 0);
    ByteOrder_WriteBig32(bytes.data(), static_cast<uint32_t>(status));
    return bytes;
  }

  bool reply(uint32_t command, MXPStatus status, const std::vector<uint8_t>& body, bool damageChecksum,
             uint32_t bodyLength = UINT32_MAX) {
    // UINT32_MAX stands for the body's own size. The property replies pass kMXPStreamedBodyLength
    // with an empty body instead, and write their elements after this header.
    if (bodyLength == UINT32_MAX) bodyLength = static_cast<uint32_t>(body.size());
    MXPMessageHeader header;
    MXPMessageHeader_Init(0, 0, command, bodyLength, body.data(), "", &header);
    // The status goes into the header after it was initialised, so the checksums have to be set
    // again afterwards. The deliberate damage comes last for the same reason: a later SetChecksums
    // would repair it.
    ByteOrder_WriteBig32(header.bytes + 32, static_cast<uint32_t>(status));
    MXPMessageHeader_SetChecksums(&header, bodyLength, body.data());
    if (damageChecksum) header.bytes[8] ^= 0xFF;
    return writeAll(header.bytes, sizeof(header.bytes)) && (body.empty() || writeAll(body.data(), body.size()));
  }
};

BaseStationSim::BaseStationSim(SimConfig config) : m_config(std::move(config)), m_password(m_config.password) {}

BaseStationSim::~BaseStationSim() { stop(); }

MXPStatus BaseStationSim::start(int port) {
  // Like a device, it keeps the password's salt and verifier, made once.
  SRP_GetGroup(m_config.srpGroupBits, &m_groupModulus, &m_groupGenerator);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    setPasswordLocked(m_password);
    // The properties present at this moment become the factory set, so whatever should belong to
    // it has to be loaded before start().
    m_factoryProperties = m_properties;
  }
  m_listener = openListener(port);
  if (m_listener < 0) return errno;
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  // The port is read back from the socket because a caller may pass 0, which lets the system
  // choose a free one; m_port then holds the real number. The accept thread starts only after
  // that.
  if (getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) return errno;
  m_port = ntohs(address.sin_port);
  m_acceptThread = std::thread([this] { acceptLoop(); });
  return kMXPStatus_NoError;
}

int BaseStationSim::openListener(int port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  int one = 1;
  // Allows binding the port again while earlier connections on it are still in TIME_WAIT, which
  // matters when the listener is opened anew on the same port.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, SOMAXCONN) != 0) {
    // close() may overwrite errno, and start() returns errno as its status, so the cause of the
    // failure is kept across the call.
    const int error = errno;
    close(listener);
    errno = error;
    return -1;
  }
  return listener;
}

void BaseStationSim::stop() {
  // Only the first call does the work; a later one, such as that of the destructor after an
  // explicit stop, returns at once. The flag is set before the lock is taken, so startConnection()
  // either has already listed its socket, which is then shut down below, or sees the flag and
  // closes it.
  if (m_stopping.exchange(true)) return;
  {
    // Under the lock: the accept loop replaces the listener after a restart.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_listener >= 0) shutdown(m_listener, SHUT_RDWR);
    for (int s : m_sockets) shutdown(s, SHUT_RDWR);
  }
  m_changed.notify_all();
  // The accept thread is the one that adds connection threads, so it has to end before the list is
  // taken. The threads are then joined without the lock, since each of them needs it to finish its
  // connection.
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    workers.swap(m_workers);
  }
  m_work.notify_all();
  for (auto& t : workers) t.join();
  if (m_listener >= 0) close(m_listener);
  m_listener = -1;
}

std::vector<SimRequest> BaseStationSim::requests() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return std::vector<SimRequest>(m_requests.begin(), m_requests.end());
}

std::vector<SimLoginSecrets> BaseStationSim::loginSecrets() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_loginSecrets;
}

void BaseStationSim::waitUntilStopped() {
  std::unique_lock<std::mutex> lock(m_lock);
  // Needs no polling: stop() sets the flag, passes through the same lock and then notifies, so a
  // thread that found the flag unset is already waiting when the notification comes.
  m_changed.wait(lock, [&] { return m_stopping.load(); });
}

bool BaseStationSim::waitForRequests(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_lock);
  // Counts every request recorded since the start, not those still kept. With a history of 2 and
  // three requests made, waiting for 3 succeeds although requests() returns only the last two.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requestTotal >= count; });
}

void BaseStationSim::record(SimRequest request) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.push_back(std::move(request));
    while (m_requests.size() > m_config.requestHistory) m_requests.pop_front();
    ++m_requestTotal;
  }
  m_changed.notify_all();
}

size_t BaseStationSim::connectionThreadCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  // Idle threads are included, as they stay in the pool between connections. stop() takes the list
  // away, so the count is 0 afterwards.
  return m_workers.size();
}

bool BaseStationSim::waitForOpenConnectionsAtMost(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_lock);
  // A socket counts from the moment it is queued until its thread has finished with it, so
  // connections still waiting for a thread are included, while those refused on purpose are not.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_sockets.size() <= count; });
}

void BaseStationSim::acceptLoop() {
  while (!m_stopping) {
    int s = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (!m_stopping && waitOutRestart()) continue;
      if (!m_stopping) WB_LOG(basestation_sim, kLogLevelError, "### accepting failed: %d; no longer listening\n", errno);
      return;
    }
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    ++m_connections;
    // Takes one refusal from the counter without a lock. A failed exchange reloads `refuse`, and
    // the loop ends when one was taken or none is left; after a success `refuse` still holds the
    // positive value from before. A counter of 2 thus refuses two connections and lets the third
    // through.
    int refuse = m_refuseNext.load();
    while (refuse > 0 && !m_refuseNext.compare_exchange_weak(refuse, refuse - 1)) {
    }
    if (refuse > 0) {
      refuseGracefully(s);
      continue;
    }
    startConnection(s);
  }
}

// Ends the sending side first and reads until the client closes (bounded by
// a second), so that nothing unread makes the close a reset.
void BaseStationSim::refuseGracefully(int s) {
  ++m_refused;
  WB_LOG(basestation_sim, kLogLevelNotice, "### refusing a connection on purpose\n");
  // Runs on the accept thread, so further clients wait in the listen backlog until this one has
  // closed or the receive timeout has passed.
  shutdown(s, SHUT_WR);
  timeval bound{1, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  uint8_t sink[4096];
  while (recv(s, sink, sizeof(sink), 0) > 0) {
  }
  close(s);
}

// Hands `s` to an idle connection thread, or to a new one when none is
// idle, or closes it at once when the limit is reached or no thread can be
// made; the device goes on listening either way. Threads are kept for later
// connections rather than ended and joined, so that a burst of clients finds
// them ready and their number stays at the most connections open at once.
void BaseStationSim::startConnection(int s) {
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_stopping) {
    close(s);
    return;
  }
  const char* refusal = nullptr;
  // A limit of 0 or less means no limit. The sockets counted include those still queued for a
  // thread.
  if (m_config.maxConnections > 0 && m_sockets.size() >= static_cast<size_t>(m_config.maxConnections)) {
    refusal = "the connection limit is reached";
  } else {
    m_sockets.push_back(s);
    m_waiting.push_back(s);
    // The new socket is already in the queue here, so this asks whether there is an idle thread
    // for each waiting connection. With one idle thread that was notified but has not yet woken, a
    // second connection makes 2 waiting against 1 idle, and a new thread is made instead of
    // leaving the connection behind a long-lived one.
    if (m_idleWorkers >= m_waiting.size()) {
      lock.unlock();
      m_work.notify_one();
      return;
    }
    try {
      m_workers.emplace_back([this] { serveConnections(); });
    } catch (const std::system_error&) {
      // The lock has been held since the socket was queued, so the last entry of both lists is
      // still this one and no thread can have picked it up.
      m_sockets.pop_back();
      m_waiting.pop_back();
      refusal = "no thread can be made";
    }
  }
  if (refusal) {
    ++m_refused;
    WB_LOG(basestation_sim, kLogLevelNotice, "### refusing a connection: %s\n", refusal);
    close(s);
  }
}

// A connection thread: serves the accepted connections one after another
// until the device stops (and those still waiting then, which end at once).
void BaseStationSim::serveConnections() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    ++m_idleWorkers;
    m_work.wait(lock, [&] { return m_stopping.load() || !m_waiting.empty(); });
    --m_idleWorkers;
    // Checks the queue rather than the stop flag: after a stop the threads first empty the queue,
    // so that every accepted socket gets closed.
    if (m_waiting.empty()) return;
    const int s = m_waiting.front();
    m_waiting.pop_front();
    lock.unlock();
    serve(s);
    lock.lock();
    // The socket leaves the list before it is closed, both under the lock. Otherwise stop() could
    // shut down a descriptor number that the system had meanwhile given to another connection.
    std::erase(m_sockets, s);
    close(s);
    m_changed.notify_all();
  }
}

// Reads a body of `length` bytes in pieces as they arrive, so that what is
// held grows with what was received, not with what a header announced. The
// bytes go to `keep` (unless null) and into the size and digest of `request`.
bool BaseStationSim::readBody(Connection& c, uint32_t length, std::vector<uint8_t>* keep, SimRequest* request) {
  // The buffer grows to the largest piece needed so far and is reused for later bodies. A length
  // of 0 skips the loop and succeeds, with size 0 and the initial checksum.
  const size_t pieceSize = std::min<size_t>(length, kBodyPieceSize);
  if (c.piece.size() < pieceSize) c.piece.resize(pieceSize);
  uint32_t checksum = kAdler32_Initial;
  for (size_t done = 0; done < length;) {
    uint8_t* piece = c.piece.data();
    const size_t n = c.readSome(piece, std::min(c.piece.size(), length - done));
    if (n == 0) return false;
    if (keep) {
      keep->insert(keep->end(), piece, piece + n);
      // Keeps the highest capacity seen on any connection, so that a test can check how much
      // memory a body really took. The exchange is repeated because other connection threads may
      // raise the mark at the same time.
      size_t largest = m_largestBodyBuffer.load();
      while (keep->capacity() > largest && !m_largestBodyBuffer.compare_exchange_weak(largest, keep->capacity())) {
      }
    }
    if (request) {
      checksum = Adler32_Update(checksum, 0, piece, n);
      // Fills the head up to kImageHeadSize across pieces: if 20 bytes arrive first and 100 next,
      // the first piece gives 20 and the second 8. The inner minimum keeps the unsigned
      // subtraction from wrapping.
      const size_t head = std::min(n, kImageHeadSize - std::min(request->imageHead.size(), kImageHeadSize));
      request->imageHead.insert(request->imageHead.end(), piece, piece + head);
    }
    done += n;
  }
  if (request) {
    request->bodySize = length;
    request->bodyChecksum = checksum;
  }
  return true;
}

// Serves one connection until it ends, a fault cuts it off or a request comes without the
// keep-open flag. Login messages go round the loop again without regard to that flag, since a
// login takes two exchanges and the requests follow on the same connection. The Connection lives
// on this stack frame, so no pointer to it may remain in m_monitors on return.
void BaseStationSim::serve(int s) {
  Connection c{s};
  const Bytes& groupModulus = m_groupModulus;
  const Bytes& groupGenerator = m_groupGenerator;
  for (;;) {
    MXPMessageHeader header;
    if (!c.readExact(header.bytes, sizeof(header.bytes))) break;
    MXPMessageHeaderFields fields;
    MXPMessageHeader_Decode(header, &fields);
    const bool damage = _Has(m_config.faults, SimFault::BadHeaderChecksum);
    // After a bad checksum the announced length cannot be relied on, so the start of the next
    // message is unknown and the connection ends after the reply.
    if (!MXPMessageHeader_Check(header)) {
      c.reply(fields.command, kMXPStatus_DeviceChecksum, {}, damage);
      break;
    }
    uint8_t expected[kMXPPasswordFieldSize] = {};
    // The comparison is made in the scrambled form: the password, cut or padded with zeros to the
    // field size, is put through the same transformation as the client's field. Once the
    // connection is encrypted, the login has proved the password and the field is expected to
    // carry none.
    const std::string password = c.encrypted ? std::string() : this->password();
    std::memcpy(expected, password.data(), std::min(password.size(), sizeof(expected)));
    MXPMessageHeader_DescrambleValue(sizeof(expected), expected);
    const bool passwordMatched = std::memcmp(expected, header.bytes + 48, sizeof(expected)) == 0;
    // What a header announces is checked before any of the body is read.
    const bool authenticated = fields.command != kMXPCommand_Login && passwordMatched;
    // A streamed request announces no real length, so nothing is read here; answerSet() takes its
    // elements from the socket itself. A login never counts as authenticated, so 65537 announced
    // bytes are refused for it, while a request with the right password may send them.
    const uint32_t announced = fields.bodyLength == kMXPStreamedBodyLength ? 0 : fields.bodyLength;
    if (announced > (authenticated ? kMaxBodySize : kMaxUnauthenticatedBodySize)) {
      WB_LOG(basestation_sim, kLogLevelNotice, "### closing a connection: command %u announces %u body bytes\n",
             fields.command, announced);
      const bool unauthenticatedRequest = fields.command != kMXPCommand_Login && !passwordMatched;
      c.reply(fields.command, unauthenticatedRequest ? kMXPStatus_AuthRequired : kMXPStatus_SizeOutOfRange, {},
              damage);
      break;
    }
    std::vector<uint8_t> body;
    SimRequest received{fields.command, fields.flags, c.encrypted, passwordMatched, {}, 0, kAdler32_Initial};
    received.announcedChecksum = fields.bodyChecksum;
    // An image is only measured and digested, never kept.
    const bool image = fields.command == kMXPCommand_FirmwareUpload;
    if (!readBody(c, announced, image ? nullptr : &body, &received)) break;

    if (fields.command == kMXPCommand_Login) {
      ValuePtr decoded;
      if (CFLBinary_CreateObject(body.data(), body.size(), &decoded) != kMXPStatus_NoError || !decoded->isDictionary()) {
        c.reply(fields.command, kMXPStatus_Malformed, {}, damage);
        continue;
      }
      if (m_config.loginRefusal != 0) {
        c.reply(fields.command, m_config.loginRefusal, {}, damage);
        continue;
      }
      const Dictionary* request = decoded->asDictionary();
      const Number* state = request->get("state") ? request->get("state")->asNumber() : nullptr;
      auto answer = Dictionary::create();
      bool switchOn = false;
      uint8_t deviceCounter[16];
      uint8_t clientCounter[16] = {};
      if (state && state->int64Value() == kMXPLoginStateStart) {
        // Each start message begins a new exchange and replaces an unfinished one. The salt and
        // verifier are read under the lock because they are shared with the other threads.
        c.srp = SRPServer::create(groupModulus, groupGenerator);
        Bytes B;
        {
          std::lock_guard<std::mutex> lock(m_lock);
          c.srp->setVerifier(kMXPLoginUserName, m_salt, m_verifier);
        }
        c.srp->generatePublicValue(&B);
        c.serverPublic = B;
        Bytes modulus = groupModulus;
        // One flipped bit in the middle of the modulus gives a group that the client does not
        // know, while the device goes on calculating with the real one.
        if (_Has(m_config.faults, SimFault::UnknownGroup)) modulus[modulus.size() / 2] ^= 0x10;
        answer->set("modulus", _Data(modulus));
        answer->set("generator", _Data(groupGenerator));
        answer->set("salt", _Data(c.srp->salt()));
        // The modulus sent as the public value is zero modulo itself, the case in which SRP
        // requires a client to abort.
        answer->set("publicKey", _Data(_Has(m_config.faults, SimFault::ZeroServerPublic) ? groupModulus : B));
      } else if (state && state->int64Value() == kMXPLoginStateResponse && c.srp && m_config.secondLoginStatus) {
        if (!c.reply(fields.command, m_config.secondLoginStatus, {}, damage)) break;
        continue;
      } else if (state && state->int64Value() == kMXPLoginStateResponse && c.srp &&
                 _Has(m_config.faults, SimFault::MalformedSecondLoginReply)) {
        if (!c.reply(fields.command, 0, {0xDE, 0xAD, 0xBE, 0xEF, 0x01}, damage)) break;
        continue;
      } else if (state && state->int64Value() == kMXPLoginStateResponse && c.srp) {
        const Data* A = request->get("publicKey") ? request->get("publicKey")->asData() : nullptr;
        const Data* M1 = request->get("response") ? request->get("response")->asData() : nullptr;
        const Data* iv = request->get("iv") ? request->get("iv")->asData() : nullptr;
        Bytes M2;
        const bool keyed = A && M1 && iv && iv->size() == 16 && c.srp->computeKey(A->span()) == kMXPStatus_NoError;
        const bool verified = keyed && c.srp->verifyClient(M1->span(), &M2) == kMXPStatus_NoError;
        // The secrets are recorded as soon as a key could be computed, even when the client's
        // proof turns out wrong, so a failed login can be examined too.
        if (keyed) {
          SimLoginSecrets secrets{A->vector(), c.serverPublic, M1->vector(), M2, c.srp->premasterSecret(),
                                  c.srp->sessionKey(), std::vector<uint8_t>(16), std::vector<uint8_t>(16)};
          _DeriveKeys(secrets.sessionKey, secrets.clientKey.data(), secrets.deviceKey.data());
          std::lock_guard<std::mutex> lock(m_lock);
          m_loginSecrets.push_back(std::move(secrets));
        }
        RandomBytes(deviceCounter, sizeof(deviceCounter));
        if (!verified) {
          // A wrong password: an answer the client cannot verify.
          answer->set("response", _Data(_Random(20)));
          answer->set("iv", Data::create(deviceCounter, 16));
        } else {
          if (!_Has(m_config.faults, SimFault::MissingResponseKey)) answer->set("response", _Data(M2));
          answer->set("iv", Data::create(deviceCounter, _Has(m_config.faults, SimFault::WrongIVSize) ? 15 : 16));
          std::memcpy(clientCounter, iv->bytes(), 16);
          switchOn = true;
        }
      } else {
        c.reply(fields.command, kMXPStatus_Malformed, {}, damage);
        continue;
      }
      ValuePtr encoded;
      CFLBinary_CreateData(*answer, &encoded);
      if (!c.reply(fields.command, 0, encoded->asData()->vector(), damage)) break;
      // The reply above has to leave in the clear, because the client needs its iv before it can
      // decipher anything. Only then do both directions switch, receiving from the client's
      // counter and sending from the device's. With either of the two faults the client lacks what
      // it needs, so the connection stays plain and no login is counted.
      if (switchOn && !_Has(m_config.faults, SimFault::WrongIVSize) &&
          !_Has(m_config.faults, SimFault::MissingResponseKey)) {
        uint8_t fromClient[16], toClient[16];
        _DeriveKeys(c.srp->sessionKey(), fromClient, toClient);
        AESCTRContext_Init(&c.receiveCipher, fromClient, clientCounter);
        AESCTRContext_Init(&c.sendCipher, toClient, deviceCounter);
        c.encrypted = true;
        ++m_logins;
      }
      continue;
    }

    // Any other request: recorded, then answered with the configured status
    // and its own body echoed back.
    const std::vector<uint8_t> imageHead = image ? received.imageHead : std::vector<uint8_t>();
    const size_t imageSize = received.bodySize;
    // A set request is not recorded yet, as its elements are still to be read; answerSet() records
    // it once it is complete. The image head and size were copied above because `received` is
    // moved away here.
    if (fields.command != kMXPCommand_SetProperties) {
      received.body = body;
      if (fields.command == kMXPCommand_RemoteProcedureCall) _DecodeCall(body, &received.function, &received.inputs);
      record(std::move(received));
    }
    if (_Has(m_config.faults, SimFault::DropConnection)) break;
    // The request was recorded but gets no answer. The thread holds the connection open until
    // stop(), so the client meets silence rather than a close.
    if (_Has(m_config.faults, SimFault::Stall)) {
      std::unique_lock<std::mutex> lock(m_lock);
      m_changed.wait(lock, [&] { return m_stopping.load(); });
      break;
    }
    const MXPStatus status = passwordMatched ? m_config.requestStatus : kMXPStatus_AuthRequired;
    bool open = true;
    if (status != kMXPStatus_NoError) {
      open = c.reply(fields.command, status, {}, damage);
    } else if (fields.command == kMXPCommand_GetProperties) {
      open = answerGet(c, body);
    } else if (fields.command == kMXPCommand_SetProperties) {
      open = answerSet(c, SimRequest{fields.command, fields.flags, c.encrypted, passwordMatched, {}, 0, kAdler32_Initial});
    } else if (fields.command == kMXPCommand_RemoteProcedureCall) {
      open = answerRPC(c, body);
    } else if (fields.command == kMXPCommand_FirmwareUpload) {
      receiveFirmwareImage(imageHead, imageSize);
      open = c.reply(fields.command, 0, {}, damage);
    } else if (fields.command == kMXPCommand_StartMonitoring) {
      std::vector<uint8_t> started = {0, 0, 0, 1};
      if (_Has(m_config.faults, SimFault::LongMonitoringStartReply)) started.resize(8, 0);
      {
        // Listed as the reply goes out, so that an event pushed as soon as
        // the client has its reply reaches the channel.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!c.reply(fields.command, 0, started, damage)) break;
        m_monitors.push_back(&c);
      }
      m_changed.notify_all();
      uint8_t drain[256];  // a channel only reads from here on; wait for its close
      while (recv(s, drain, sizeof(drain), 0) > 0) {
      }
      // pushEvent() and closeMonitoringConnections() use the listed pointers under this lock, so
      // the entry must be gone before `c` is destroyed at the end of serve().
      std::lock_guard<std::mutex> lock(m_lock);
      std::erase(m_monitors, &c);
      open = false;
    } else {
      open = c.reply(fields.command, 0, body, damage);  // anything else is echoed
    }
    if (!open || !(fields.flags & kMXPHeaderFlag_KeepOpen)) break;
  }
}

bool BaseStationSim::answerGet(Connection& c, const std::vector<uint8_t>& body) {
  c.cork();  // one send for the whole reply, as a device's stack would coalesce it
  bool restartAfter = false;
  const bool complete = writeGetReply(c, body, &restartAfter);
  // uncork() comes first in the condition so that it runs for an incomplete reply too: the client
  // then receives what was written before the fault. A restart happens only after the whole reply
  // has gone out.
  const bool sent = c.uncork() && complete;
  if (sent && restartAfter) restart();
  return sent && !restartAfter;
}

bool BaseStationSim::writeGetReply(Connection& c, const std::vector<uint8_t>& body, bool* outRestart) {
  const SimFault faults = m_config.faults;
  if (!c.reply(kMXPCommand_GetProperties, 0, {}, _Has(faults, SimFault::BadHeaderChecksum), kMXPStreamedBodyLength)) {
    return false;
  }
  // The request body is a row of element headers without values; a remainder shorter than a header
  // is ignored. The answers keep the order of the request, and a code asked for twice is answered
  // twice.
  for (size_t offset = 0; offset + kMXPElementHeaderSize <= body.size(); offset += kMXPElementHeaderSize) {
    MXPPropertyElementHeader request;
    MXPPropertyElementHeader_Decode(body.data() + offset, &request);
    std::vector<uint8_t> value;
    bool known = request.code == MXPCode("fugp") && nextProgressValue(&value, outRestart);
    if (!known) {
      std::lock_guard<std::mutex> lock(m_lock);
      auto it = m_properties.find(request.code);
      known = it != m_properties.end();
      if (known) value = it->second;
    }
    // Announces a value of 256 MiB and sends none of it; returning false then closes the
    // connection.
    if (_Has(faults, SimFault::OversizedElement)) {
      c.writeElement(request.code, 0, 256u << 20, {});
      return false;
    }
    bool ok;
    if (const MXPStatus error = readError(request.code, known); error != kMXPStatus_NoError) {
      const bool wrongSize = _Has(faults, SimFault::WrongSizeErrorElement);
      ok = c.writeElement(request.code, kMXPElementFlag_Error, wrongSize ? 8 : 4,
                          Connection::statusBytes(error, wrongSize ? 8 : 4));
    } else if (m_config.scrambledCodes.count(request.code)) {
      MXPMessageHeader_DescrambleValue(value.size(), value.data());
      ok = c.writeElement(request.code, kMXPElementFlag_Scrambled, static_cast<uint32_t>(value.size()), value);
    } else {
      ok = c.writeElement(request.code, 0, static_cast<uint32_t>(value.size()), value);
    }
    if (!ok || _Has(faults, SimFault::CloseMidStream)) return false;
    // The exchange makes only the first reply stall, across all connections, so a client that
    // tries again gets through. What was collected is sent before the wait, so that the client
    // really holds part of a reply.
    if (_Has(faults, SimFault::StallMidReplyOnce) && !m_stalledOnce.exchange(true)) {
      c.uncork();
      waitUntilStopped();
      return false;
    }
  }
  // The wrong end size is used only when more than one property was requested: a request for a
  // single one still ends properly with 4 bytes.
  const bool wrongEnd = _Has(faults, SimFault::WrongSizeEndElement) && body.size() > kMXPElementHeaderSize;
  return c.writeElement(0, 0, wrongEnd ? 8 : 4, Connection::statusBytes(0, wrongEnd ? 8 : 4));
}

MXPStatus BaseStationSim::readError(MXPPropertyCode code, bool known) const {
  // A configured error wins even over a property that has a value; the two faults come next, and a
  // code without a value is reported as absent last.
  if (auto it = m_config.errorCodes.find(code); it != m_config.errorCodes.end()) return it->second;
  if (code == MXPCode("hw01") && _Has(m_config.faults, SimFault::NoHardwareWord)) return kMXPStatus_Absent;
  if (code == MXPCode("syFl") && _Has(m_config.faults, SimFault::FailingSystemFlags)) return kMXPStatus_DeviceNoMemory;
  return known ? kMXPStatus_NoError : kMXPStatus_Absent;
}

bool BaseStationSim::answerSet(Connection& c, const SimRequest& header) {
  // The header goes out before any element is read, so its status of 0 says nothing about the
  // elements; their results follow one by one at the end.
  if (!c.reply(kMXPCommand_SetProperties, 0, {}, _Has(m_config.faults, SimFault::BadHeaderChecksum),
               kMXPStreamedBodyLength)) {
    return false;
  }
  SimRequest request = header;
  std::vector<std::pair<MXPPropertyCode, MXPStatus>> statuses;
  bool restartAfter = false;
  for (;;) {
    uint8_t bytes[kMXPElementHeaderSize];
    if (!c.readExact(bytes, sizeof(bytes))) return false;
    MXPPropertyElementHeader element;
    MXPPropertyElementHeader_Decode(bytes, &element);
    // A firmware image may be as large as any body.
    const bool image = element.code == MXPCode("fuup");
    if (element.size > (image ? kMaxBodySize : kMXPMaxElementSize)) return false;
    if (image && _Has(m_config.faults, SimFault::StallMidImage | SimFault::DropMidImage)) {
      readBody(c, std::min<uint32_t>(element.size, kImageReadBeforeFault), nullptr, nullptr);
      if (_Has(m_config.faults, SimFault::StallMidImage)) waitUntilStopped();
      return false;
    }
    std::vector<uint8_t> value;
    SimRequest digest{};
    // The value is read before the code is checked, so the bytes of the closing element (code 0)
    // are consumed too. Otherwise they would be taken for the start of the next message.
    if (!readBody(c, element.size, image ? nullptr : &value, image ? &digest : nullptr)) return false;
    if (element.code == 0) break;
    SimElement received{element.code, element.flags, std::move(value), nullptr};
    if (image) {
      received.imageSize = digest.bodySize;
      received.imageChecksum = digest.bodyChecksum;
      received.imageHead = std::move(digest.imageHead);
    }
    if (!received.value.empty()) {
      MXPPropertyValue_CreateCFFromBytes(received.code, received.value.data(), received.value.size(), true,
                                         &received.decoded);
    }
    // A configured non-zero status replaces the change: the element is recorded and answered with
    // it, but not applied. Without one, or with 0, applySetElement() decides the status.
    auto configured = m_config.setStatuses.find(element.code);
    MXPStatus status = configured == m_config.setStatuses.end() ? 0 : configured->second;
    if (status == kMXPStatus_NoError) status = applySetElement(received, &restartAfter);
    request.elements.push_back(std::move(received));
    statuses.emplace_back(element.code, status);
  }
  // Recorded before the statuses are sent, so a test that has seen its client finish finds the
  // request in the history.
  record(std::move(request));
  const uint32_t replySize = _Has(m_config.faults, SimFault::WrongSizeSetReply) ? 8 : 4;
  for (const auto& [code, status] : statuses) {
    if (!c.writeElement(code, 0, replySize, Connection::statusBytes(status, replySize))) return false;
  }
  const bool sent = c.writeElement(0, 0, 4, Connection::statusBytes(0));
  if (sent && restartAfter) restart();
  return sent && !restartAfter;
}

bool BaseStationSim::answerRPC(Connection& c, const std::vector<uint8_t>& body) {
  const bool damage = _Has(m_config.faults, SimFault::BadHeaderChecksum);
  std::string function;
  Ref<Dictionary> inputs;
  if (!_DecodeCall(body, &function, &inputs)) return c.reply(kMXPCommand_RemoteProcedureCall, kMXPStatus_Malformed, {}, damage);
  // The handler is copied and then called without the lock, so it may itself call methods such as
  // setProperty() that take the same mutex. A registered handler has precedence over the built-in
  // function of that name.
  SimRPCHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_rpcHandlers.find(function);
    if (it != m_rpcHandlers.end()) handler = it->second;
  }
  ValuePtr outputs;
  bool restartAfter = false, pushBrowse = false;
  MXPStatus status = kMXPStatus_Unsupported;
  if (handler) {
    status = handler(*inputs, &outputs);
  } else if (function == "mxpd.parseDirtyPlist") {
    status = parseDirtyPlist(*inputs, &outputs);
  } else if (function == "mxpd.setDirtyPlist") {
    status = setDirtyPlist(*inputs, &restartAfter);
  } else {
    status = answerDeviceFunction(function, &outputs, &pushBrowse);
  }
  auto reply = Dictionary::create();
  // The result of the call travels inside the dictionary while the message's own status stays 0,
  // so an unsupported function still gets a well-formed reply. Restarting and pushing events wait
  // until that reply has been sent.
  reply->set("status", MakeNumber(status));
  if (outputs) reply->set("outputs", outputs);
  ValuePtr encoded;
  CFLBinary_CreateData(*reply, &encoded);
  const bool sent = c.reply(kMXPCommand_RemoteProcedureCall, 0, encoded->asData()->vector(), damage);
  if (sent && restartAfter) restart();
  if (sent && pushBrowse) pushRemoteBrowseEvents();
  return sent && !restartAfter;
}

MXPStatus BaseStationSim::setProperty(MXPPropertyCode code, const Value& value) {
  std::vector<uint8_t> bytes;
  // Encoding happens before the lock is taken, and when it fails the earlier value stays in place.
  MXPStatus status = MXPPropertyValue_CopyBytesFromCF(code, value, true, &bytes);
  if (status != kMXPStatus_NoError) return status;
  std::lock_guard<std::mutex> lock(m_lock);
  m_properties[code] = std::move(bytes);
  return kMXPStatus_NoError;
}

MXPStatus BaseStationSim::loadFixture(const Dictionary& fixture) {
  for (const auto& entry : fixture) {
    const String* key = entry.key->asString();
    // A key is the four characters of a property code, packed with the first one highest: "syFl"
    // becomes 0x7379466C. Loading stops at the first bad key or value, and the entries before it
    // remain set.
    if (!key || key->size() != 4) return kMXPStatus_Malformed;
    const auto* k = reinterpret_cast<const uint8_t*>(key->view().data());
    const MXPPropertyCode code = (uint32_t{k[0]} << 24) | (uint32_t{k[1]} << 16) | (uint32_t{k[2]} << 8) | k[3];
    MXPStatus status = setProperty(code, *entry.value);
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

std::string BaseStationSim::password() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_password;
}

std::vector<uint8_t> BaseStationSim::propertyBytes(MXPPropertyCode code) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_properties.find(code);
  return it == m_properties.end() ? std::vector<uint8_t>() : it->second;
}

size_t BaseStationSim::propertyCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_properties.size();
}

void BaseStationSim::setRPCHandler(const std::string& function, SimRPCHandler handler) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_rpcHandlers[function] = std::move(handler);
}

int BaseStationSim::pushEvent(const Dictionary& event) {
  ValuePtr encoded;
  if (CFLBinary_CreateData(event, &encoded) != kMXPStatus_NoError) return 0;
  const auto& body = encoded->asData()->vector();
  // An event is an 8-byte header, with the body length big-endian in its last four bytes, followed
  // by the encoded dictionary. An empty event is sent as the header alone with length 0.
  const auto length = static_cast<uint32_t>(event.count() ? body.size() : 0);
  uint8_t header[8] = {};
  ByteOrder_WriteBig32(header + 4, length);
  // Held over all the writes, so that no channel can go away meanwhile and the header and body of
  // one event are not mixed with those of another push. The result counts the channels that took
  // the whole event.
  std::lock_guard<std::mutex> lock(m_lock);
  int sent = 0;
  for (Connection* c : m_monitors) {
    if (c->writeAll(header, sizeof(header)) && (length == 0 || c->writeAll(body.data(), body.size()))) ++sent;
  }
  return sent;
}

void BaseStationSim::closeMonitoringConnections() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Only shuts the sockets down. Each channel's own thread then wakes from its read, takes itself
  // off the list and closes, so monitoringCount() may fall a little later than this returns.
  for (Connection* c : m_monitors) shutdown(c->socket, SHUT_RDWR);
}

int BaseStationSim::monitoringCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(m_monitors.size());
}

bool BaseStationSim::waitForMonitoring(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_lock);
  // The predicate is checked before waiting, so this returns at once when enough channels are
  // already listed, and gives false if the time runs out first.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return static_cast<int>(m_monitors.size()) >= count; });
}

}  // namespace wb::testing
