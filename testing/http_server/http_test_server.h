#pragma once
// An in-process HTTP or HTTPS server on 127.0.0.1 and an ephemeral port, for
// tests of downloads. Each route answers GET requests for one path with a
// status and a body, sent with a length, with a false length or chunked, in
// throttled pieces, or cut off after a number of bytes. Every request's path
// is logged. The HTTPS server makes a self-signed certificate for 127.0.0.1
// and localhost at start (its key lives in memory only); clients trust it by
// its PEM text. One thread accepts and one serves each connection; all end
// when the server is destroyed. Test code only; any thread may call.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wb::testing_support {

struct HTTPTestRoute {
  int status = 200;
  std::vector<uint8_t> body;
  // Sent as the Content-Length; none: the body's size. Ignored when chunked.
  std::optional<uint64_t> declaredLength;
  bool chunked = false;
  // With both set: the body goes out in pieces of this many bytes with this
  // pause (real time) before each piece after the first.
  size_t throttleBytes = 0;
  std::chrono::milliseconds throttlePause{0};
  // The connection closes once this many body bytes went out.
  std::optional<size_t> dropAfter;
  // Sent as the Location header (for redirects).
  std::string location;

  static HTTPTestRoute Body(const std::vector<uint8_t>& bytes, int status = 200);
  static HTTPTestRoute Text(const std::string& text, int status = 200);
};

class HTTPTestServer {
 public:
  enum class Scheme { HTTP, HTTPS };

  explicit HTTPTestServer(Scheme scheme = Scheme::HTTP);
  ~HTTPTestServer();
  HTTPTestServer(const HTTPTestServer&) = delete;
  HTTPTestServer& operator=(const HTTPTestServer&) = delete;

  // False when the socket, the certificate or the thread could not be made.
  bool isRunning() const;
  uint16_t port() const;
  std::string hostAndPort() const;  // "127.0.0.1:<port>"
  std::string url(const std::string& path) const;  // "http(s)://127.0.0.1:<port>" + path
  // The HTTPS server's certificate; empty for HTTP.
  const std::string& certificatePEM() const;

  // Adds or replaces the route of `path` ("/version.xml"). A path without a
  // route answers 404.
  void setRoute(const std::string& path, HTTPTestRoute route);
  void removeRoute(const std::string& path);

  // The paths of the requests received so far, in order of arrival.
  std::vector<std::string> requestLog() const;
  size_t requestCount(const std::string& path) const;
  void clearRequestLog();

  // Closes the listening socket: later connections are refused.
  void stopListening();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace wb::testing_support
