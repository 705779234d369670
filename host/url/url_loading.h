#pragma once
// Loading one URL into memory over HTTP or HTTPS, blocking the calling thread
// (never the main thread). Every transfer is ephemeral: no cache, no cookies,
// no connection kept for the next one. The time-out is an idle limit: the
// connection must be made within it, and a transfer that receives nothing for
// that long ends; a slow transfer that keeps receiving is never cut off.
// Only http and https are fetched, redirects included. Any thread may call.
#include "host/runtime/clock.h"
#include "host/status.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Bytes received so far and bytes expected (0 when the server announced no
// length). Called on the loading thread.
using URLProgressFunction = std::function<void(uint64_t received, uint64_t expected)>;

// Cancels a transfer from any thread; the transfer then ends with
// kMXPStatus_Cancelled. Shared by the caller and the transfer.
class URLCancelToken {
 public:
  void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
  bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> m_cancelled{false};
};
using URLCancelTokenRef = std::shared_ptr<URLCancelToken>;

inline constexpr ClockDuration kURLLoading_IdleTimeout = std::chrono::seconds(5);
inline constexpr ClockDuration kURLLoading_ProgressInterval = std::chrono::milliseconds(250);
inline constexpr uint64_t kURLLoading_DefaultMaximumBytes = 512ull << 20;

struct URLRequest {
  std::string url;
  // Sampled at most every kURLLoading_ProgressInterval during the transfer,
  // and once more when it completed. May be empty.
  URLProgressFunction progress;
  URLCancelTokenRef cancel;  // may be null
  ClockDuration idleTimeout = kURLLoading_IdleTimeout;
  // A body announced or grown beyond this ends the transfer before more is kept.
  uint64_t maximumBytes = kURLLoading_DefaultMaximumBytes;
};

struct URLResponse {
  long httpStatus = 0;
  std::vector<uint8_t> body;
  std::string finalURL;  // after redirects
};

// Loads the URL. The response is filled on success only. Statuses:
// kMXPStatus_ConnectionFailed for a name that does not resolve, a refused or
// timed-out connection, a transfer cut off or idle too long, and an HTTP
// status of 400 or above; kMXPStatus_Cancelled; kMXPStatus_Unsupported for a
// scheme other than http and https (also as a redirect target);
// kMXPStatus_TooLarge past the maximum; kMXPStatus_BadArgument for an empty
// URL; kMXPStatus_ConversionFailed for other failures (a certificate that
// does not verify among them).
MXPStatus URLLoading_Load(const URLRequest& request, URLResponse* outResponse);

// Where URLLoading_Load goes: libcurl unless a test installs a stand-in.
class URLLoadingBackend {
 public:
  virtual ~URLLoadingBackend() = default;
  virtual MXPStatus load(const URLRequest& request, URLResponse* outResponse) = 0;
};
// Installs `backend` (not owned; null restores libcurl) and returns the one
// it replaces (null for libcurl).
URLLoadingBackend* URLLoading_SetBackend(URLLoadingBackend* backend);
// The transfer by libcurl itself, whatever backend is installed: for a
// backend that passes some addresses on (a test peer's loopback server).
MXPStatus URLLoading_LoadWithLibcurl(const URLRequest& request, URLResponse* outResponse);

// Trusts, beside the system's certificate authorities, the certificate in
// `pem` for every later HTTPS transfer of this process (a private server such
// as a test's loopback server). An empty text forgets the added ones.
void URLLoading_SetAdditionalTrustedCertificate(const std::string& pem);
