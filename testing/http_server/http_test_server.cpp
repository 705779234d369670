/*
 * Serves prepared routes over real loopback sockets, plain or TLS. The constructor binds a port
 * and starts an accept thread, which gives each connection a worker thread; the worker reads one
 * request, logs its path, copies the matching route, sends it as the route directs and closes.
 * Routes, log, open sockets and workers share one mutex, which is not held while a worker reads,
 * pauses or sends. Shutdown has an order: stop accepting, mark the server as stopping and shut
 * down the client sockets, wake the pauses, then join the workers.
 */
#include "testing/http_server/http_test_server.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wb::testing_support {

HTTPTestRoute HTTPTestRoute::Body(const std::vector<uint8_t>& bytes, int status) {
  HTTPTestRoute route;
  route.status = status;
  route.body = bytes;
  return route;
}

HTTPTestRoute HTTPTestRoute::Text(const std::string& text, int status) {
  return Body(std::vector<uint8_t>(text.begin(), text.end()), status);
}

namespace {

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// A self-signed certificate for 127.0.0.1 and localhost with a fresh key.
bool MakeCertificate(EVP_PKEY** outKey, X509** outCertificate, std::string* outPEM) {
  // The caller owns the key and certificate handed out; they are set only at the end, when true is
  // returned.
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* certificate = X509_new();
  if (!key || !certificate) return false;
  // The field counts from zero, so 2 means X.509 v3, which extensions need.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(certificate, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  // Clients match the host they connect to against subjectAltName, so both the address and the
  // name are listed. CA:TRUE with keyCertSign lets the certificate act as its own trust anchor.
  const char* extensions[][2] = {{"subjectAltName", "IP:127.0.0.1,DNS:localhost"},
                                 {"basicConstraints", "critical,CA:TRUE"},
                                 {"keyUsage", "digitalSignature,keyEncipherment,keyCertSign"}};
  for (const auto& pair : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf(nullptr, &context, pair[0], pair[1]);
    if (!extension) return false;
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }
  if (X509_sign(certificate, key, EVP_sha256()) <= 0) return false;
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* text = nullptr;
  // text points into the BIO's own memory, so it is copied before BIO_free.
  long length = BIO_get_mem_data(bio, &text);
  outPEM->assign(text, static_cast<size_t>(length));
  BIO_free(bio);
  *outKey = key;
  *outCertificate = certificate;
  return true;
}

}  // namespace

struct HTTPTestServer::Impl {
  Scheme scheme;
  int listenFD = -1;
  uint16_t port = 0;
  std::string certificatePEM;
  SSL_CTX* tls = nullptr;
  std::thread acceptThread;

  mutable std::mutex lock;
  std::condition_variable stopped;  // signalled when stopping becomes true
  bool stopping = false;             // guarded by lock
  std::map<std::string, HTTPTestRoute> routes;  // guarded by lock
  std::vector<std::string> log;                 // guarded by lock
  std::set<int> clients;                        // guarded by lock
  struct Worker {
    std::thread thread;
    // Set as the thread's last step, so the accept loop can join it without a long wait.
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers;                  // guarded by lock

  void acceptLoop(int listener);
  void serve(int fd);
  bool send(int fd, SSL* ssl, const void* bytes, size_t length);
  // Real-time pause that ends early when the server stops; false then.
  bool pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> guard(lock);
    // wait_for gives the value of stopping, so the result is true after a full pause. The wait
    // releases lock, so other connections go on meanwhile.
    return !stopped.wait_for(guard, duration, [&] { return stopping; });
  }
};

void HTTPTestServer::Impl::acceptLoop(int listener) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard<std::mutex> guard(lock);
    if (fd < 0) {
      if (errno == EINTR && !stopping) continue;
      return;  // the listening socket was shut down
    }
    if (stopping) {
      close(fd);
      return;
    }
    // Registered before the worker starts, so the destructor can reach a connection that is still
    // waiting for data.
    clients.insert(fd);
    // Finished connections are joined as new ones come, so a long run keeps few threads.
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done->load()) {
        // Joining under lock does not deadlock: done is set after serve has returned, and the
        // thread does not take the lock after that.
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers.push_back({std::thread([this, fd, done] {
                         serve(fd);
                         done->store(true);
                       }),
                       done});
  }
}

bool HTTPTestServer::Impl::send(int fd, SSL* ssl, const void* bytes, size_t length) {
  const char* cursor = static_cast<const char*>(bytes);
  while (length > 0) {
    // SSL_write takes an int length, so one pass offers at most 1 << 20 bytes. A plain send may
    // take less, hence the cursor moves by what was sent.
    const int chunk = static_cast<int>(std::min<size_t>(length, 1 << 20));
    const ssize_t sent = ssl ? SSL_write(ssl, cursor, chunk) : ::send(fd, cursor, chunk, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    cursor += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

void HTTPTestServer::Impl::serve(int fd) {
  SSL* ssl = nullptr;
  // Each exit from serve goes through here. The socket is removed and closed under one lock, so
  // the destructor cannot shut down a number the system has already given to another socket.
  auto finish = [&] {
    if (ssl) SSL_free(ssl);
    std::lock_guard<std::mutex> guard(lock);
    clients.erase(fd);
    close(fd);
  };
  if (tls) {
    ssl = SSL_new(tls);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) <= 0) return finish();
  }
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const ssize_t got = ssl ? SSL_read(ssl, buffer, sizeof buffer) : recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return finish();
    request.append(buffer, static_cast<size_t>(got));
    // Not a request line (a TLS hello sent to the plain server): hang up.
    if (request[0] < 'A' || request[0] > 'Z') return finish();
  }
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4, "/a".
  // The method is not compared, and a query stays part of the path.
  const size_t firstSpace = request.find(' ');
  const size_t secondSpace = request.find(' ', firstSpace + 1);
  if (firstSpace == std::string::npos || secondSpace == std::string::npos) return finish();
  std::string path = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  // Copied under lock, so setRoute or removeRoute can change the table while this reply is still
  // going out.
  HTTPTestRoute route;
  {
    std::lock_guard<std::mutex> guard(lock);
    log.push_back(path);
    auto found = routes.find(path);
    route = found != routes.end() ? found->second : HTTPTestRoute::Text("not found", 404);
  }
  std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + ReasonPhrase(route.status) + "\r\n";
  if (route.chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else {
    head += "Content-Length: " + std::to_string(route.declaredLength.value_or(route.body.size())) + "\r\n";
  }
  if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!send(fd, ssl, head.data(), head.size())) return finish();
  // With a body of 10 bytes, dropAfter 7 and throttleBytes 3, limit is 7 and the pieces are 3, 3
  // and 1, with a pause before the second and the third. Without throttling the whole limit is one
  // piece.
  const size_t limit = std::min(route.body.size(), route.dropAfter.value_or(route.body.size()));
  const size_t piece = route.throttleBytes > 0 ? route.throttleBytes : std::max<size_t>(limit, 1);
  for (size_t offset = 0; offset < limit; offset += piece) {
    if (offset > 0 && route.throttlePause.count() > 0 && !pause(route.throttlePause)) return finish();
    const size_t length = std::min(piece, limit - offset);
    if (route.chunked) {
      char size[32];
      // Chunk sizes are hexadecimal: a piece of 4096 bytes is announced as 1000.
      snprintf(size, sizeof size, "%zx\r\n", length);
      if (!send(fd, ssl, size, strlen(size))) return finish();
    }
    if (!send(fd, ssl, route.body.data() + offset, length)) return finish();
    if (route.chunked && !send(fd, ssl, "\r\n", 2)) return finish();
  }
  // With dropAfter set, the closing zero chunk and the TLS close notice are left out, so the
  // client sees a body cut short rather than a proper end.
  if (route.chunked && !route.dropAfter) send(fd, ssl, "0\r\n\r\n", 5);
  if (ssl && !route.dropAfter) SSL_shutdown(ssl);
  // Ends only the sending side; closing with unread input could reset the connection and lose data
  // still on its way. The destructor's shutdown ends the wait below if the client does not close.
  shutdown(fd, SHUT_WR);
  // Waits for the client to close, so that it reads everything first.
  while ((ssl ? SSL_read(ssl, buffer, sizeof buffer) : recv(fd, buffer, sizeof buffer, 0)) > 0) {
  }
  finish();
}

HTTPTestServer::HTTPTestServer(Scheme scheme) : m_impl(std::make_unique<Impl>()) {
  m_impl->scheme = scheme;
  // Applies to the whole process. The plain path has MSG_NOSIGNAL, but SSL_write takes no such
  // flag, and a client hanging up could otherwise end the test run.
  signal(SIGPIPE, SIG_IGN);
  if (scheme == Scheme::HTTPS) {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    if (!MakeCertificate(&key, &certificate, &m_impl->certificatePEM)) return;
    m_impl->tls = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(m_impl->tls, certificate);
    SSL_CTX_use_PrivateKey(m_impl->tls, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
  m_impl->listenFD = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is left at 0, so the system picks a free port, and getsockname writes it into
  // address.
  socklen_t length = sizeof address;
  if (m_impl->listenFD < 0 || bind(m_impl->listenFD, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_impl->listenFD, 64) != 0 ||
      getsockname(m_impl->listenFD, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (m_impl->listenFD >= 0) close(m_impl->listenFD);
    m_impl->listenFD = -1;
    return;
  }
  m_impl->port = ntohs(address.sin_port);
  // The descriptor is passed by value because stopListening resets listenFD while the loop runs.
  // The socket already listens, so a client may connect as soon as the constructor returns.
  m_impl->acceptThread = std::thread([impl = m_impl.get(), fd = m_impl->listenFD] { impl->acceptLoop(fd); });
}

HTTPTestServer::~HTTPTestServer() {
  stopListening();
  std::vector<Impl::Worker> workers;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->stopping = true;
    for (int fd : m_impl->clients) shutdown(fd, SHUT_RDWR);
  }
  m_impl->stopped.notify_all();
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // Taken out under lock but joined outside it, because a worker needs the lock to finish.
    workers.swap(m_impl->workers);
  }
  for (Impl::Worker& worker : workers) worker.thread.join();
  if (m_impl->tls) SSL_CTX_free(m_impl->tls);
}

void HTTPTestServer::stopListening() {
  int fd;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // Leaving -1 behind makes a second call, such as the destructor's, return at once.
    fd = m_impl->listenFD;
    m_impl->listenFD = -1;
  }
  if (fd < 0) return;
  // shutdown wakes the blocked accept; close waits for the join, so the number cannot be reused
  // while the loop still holds it.
  shutdown(fd, SHUT_RDWR);
  if (m_impl->acceptThread.joinable()) m_impl->acceptThread.join();
  close(fd);
}

// The port is kept after stopListening, so url() still names the address, where connections are
// then refused.
bool HTTPTestServer::isRunning() const { return m_impl->port != 0; }
uint16_t HTTPTestServer::port() const { return m_impl->port; }
std::string HTTPTestServer::hostAndPort() const { return "127.0.0.1:" + std::to_string(m_impl->port); }
std::string HTTPTestServer::url(const std::string& path) const {
  return (m_impl->scheme == Scheme::HTTPS ? "https://" : "http://") + hostAndPort() + path;
}
const std::string& HTTPTestServer::certificatePEM() const { return m_impl->certificatePEM; }

void HTTPTestServer::setRoute(const std::string& path, HTTPTestRoute route) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->routes[path] = std::move(route);
}

void HTTPTestServer::removeRoute(const std::string& path) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->routes.erase(path);
}

std::vector<std::string> HTTPTestServer::requestLog() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->log;
}

size_t HTTPTestServer::requestCount(const std::string& path) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return static_cast<size_t>(std::count(m_impl->log.begin(), m_impl->log.end(), path));
}

void HTTPTestServer::clearRequestLog() {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->log.clear();
}

}  // namespace wb::testing_support
