/*
 * Fetches a URL into memory with libcurl on the calling thread, or hands the request to an
 * installed backend. For a libcurl transfer one handle is set up, and its callbacks share a
 * Transfer on the caller's stack: one collects the body, another watches for cancellation, size
 * and idleness. A callback that stops the transfer records why, and that reason outranks libcurl's
 * own error code when the status is chosen. The backend pointer and the extra certificates are
 * shared by the process under one mutex, which is released before a transfer starts.
 */
#include "host/url/url_loading.h"

#include "host/hostlog/host_log.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace {

std::mutex gLock;
URLLoadingBackend* gBackend = nullptr;  // guarded by gLock; not owned
std::string gTrustedPEM;                // guarded by gLock

// State of one transfer. The callbacks run inside curl_easy_perform on the loading thread, so the
// fields need no lock. The three flags say which of our own checks stopped the transfer.
struct Transfer {
  const URLRequest* request;
  std::vector<uint8_t> body;
  bool tooLarge = false;
  bool cancelled = false;
  bool idle = false;
  MonotonicTime lastSample = MonotonicTime::min();
  MonotonicTime lastActivity;  // when the last byte arrived (or the transfer began)
  uint64_t lastReceived = 0;
  std::string trustedPEM;
};

// Returning the full length tells libcurl to go on, and the error value ends the transfer. A chunk
// is kept whole or not at all: with a maximum of 4096 and 4000 bytes held, a chunk of 200 is
// refused and the body stays at 4000.
size_t _URLLoading_Write(char* bytes, size_t size, size_t count, void* context) {
  Transfer* transfer = static_cast<Transfer*>(context);
  const size_t length = size * count;
  if (transfer->request->cancel && transfer->request->cancel->isCancelled()) {
    transfer->cancelled = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (transfer->body.size() + length > transfer->request->maximumBytes) {
    transfer->tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->body.insert(transfer->body.end(), bytes, bytes + length);
  return length;
}

int _URLLoading_Progress(void* context, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
  Transfer* transfer = static_cast<Transfer*>(context);
  if (transfer->request->cancel && transfer->request->cancel->isCancelled()) {
    transfer->cancelled = true;
    return 1;  // aborts the transfer
  }
  // The expected size is 0 while no length is known. Such a body passes here and is limited by the
  // write callback as it grows.
  if (expected > 0 && static_cast<uint64_t>(expected) > transfer->request->maximumBytes) {
    transfer->tooLarge = true;
    return 1;
  }
  // libcurl calls back at least once a second, also while nothing arrives.
  const MonotonicTime now = Clock_MonotonicNow();
  // A change in the count is activity, and an unchanged count lets the idle time run. With a limit
  // of 5 s and a callback at least once a second, a stalled transfer ends roughly 5 to 6 s after
  // its last byte.
  if (static_cast<uint64_t>(std::max<curl_off_t>(received, 0)) != transfer->lastReceived) {
    transfer->lastReceived = static_cast<uint64_t>(received);
    transfer->lastActivity = now;
  } else if (now - transfer->lastActivity >= transfer->request->idleTimeout) {
    transfer->idle = true;
    return 1;
  }
  if (!transfer->request->progress) return 0;
  // The first sample is recognised by the min() marker before any subtraction, because now minus
  // min() would overflow.
  if (transfer->lastSample != MonotonicTime::min() && now - transfer->lastSample < kURLLoading_ProgressInterval) {
    return 0;
  }
  transfer->lastSample = now;
  transfer->request->progress(static_cast<uint64_t>(std::max<curl_off_t>(received, 0)),
                              static_cast<uint64_t>(std::max<curl_off_t>(expected, 0)));
  return 0;
}

// Adds the process's extra trusted certificates to the transfer's store.
CURLcode _URLLoading_AddTrust(CURL*, void* sslContext, void* context) {
  // The BIO reads this string in place without copying it, so the Transfer has to outlive the loop
  // below.
  const std::string& pem = static_cast<Transfer*>(context)->trustedPEM;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return CURLE_OUT_OF_MEMORY;
  // The text may hold several certificates. Reading stops at the first attempt that yields none,
  // so a text without a certificate adds nothing. The store takes its own reference, which is why
  // each certificate is freed here.
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, certificate);
    X509_free(certificate);
  }
  BIO_free(bio);
  return CURLE_OK;
}

bool _URLLoading_HasFetchedScheme(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https";
}

MXPStatus _URLLoading_StatusForCode(CURLcode code, const Transfer& transfer) {
  // The flags come first: a stop by a callback reaches libcurl as an abort or write error, which
  // the switch would turn into kMXPStatus_ConversionFailed.
  if (transfer.cancelled) return kMXPStatus_Cancelled;
  if (transfer.idle) return kMXPStatus_ConnectionFailed;
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return kMXPStatus_TooLarge;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP_RETURNED_ERROR:
      return kMXPStatus_ConnectionFailed;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kMXPStatus_Unsupported;
    case CURLE_OUT_OF_MEMORY:
      return kMXPStatus_NoMemory;
    default:
      return kMXPStatus_ConversionFailed;
  }
}

MXPStatus _URLLoading_LoadWithCurl(const URLRequest& request, URLResponse* outResponse) {
  // Global set-up must happen once before the first handle. Loads may start on several threads, so
  // the later ones wait here until it is done.
  static std::once_flag initialized;
  std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!_URLLoading_HasFetchedScheme(request.url)) {
    HostLog_Failure("URL load: only http and https are fetched");
    return kMXPStatus_Unsupported;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    HostLog_Failure("URL load: no transfer handle");
    return kMXPStatus_NoMemory;
  }
  Transfer transfer;
  transfer.request = &request;
  {
    std::lock_guard<std::mutex> guard(gLock);
    // A copy, so the certificate callback reads it without the lock and a later change does not
    // touch this transfer.
    transfer.trustedPEM = gTrustedPEM;
  }
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirect targets have their own protocol list; the one above covers only the first URL.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its time-outs, which does not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Turns a status of 400 or above into an error. Without it a server's error page would be
  // returned as a successful body.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Limits only the connection phase. No limit is set on the whole transfer; after connecting, the
  // progress callback enforces idleness.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(request.idleTimeout).count()));
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maximumBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, _URLLoading_Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // libcurl leaves the progress callback uncalled by default. Without this line a stalled transfer
  // would be neither timed out nor cancelled.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, _URLLoading_Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  if (!transfer.trustedPEM.empty()) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, _URLLoading_AddTrust);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &transfer);
  }
  // The idle time counts from here, so name lookup and connecting use it up too until the first
  // byte arrives.
  transfer.lastActivity = Clock_MonotonicNow();
  const CURLcode code = curl_easy_perform(curl);
  long httpStatus = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
  char* finalURL = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalURL);
  curl_off_t expected = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
  // The URL text belongs to the handle, so it is copied before the clean-up frees it.
  std::string effective = finalURL ? finalURL : "";
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    const MXPStatus status = _URLLoading_StatusForCode(code, transfer);
    // The URL is an argument, never the format.
    HostLog_Failure("URL load of %s: %s (HTTP %ld) gives %d", request.url.c_str(), curl_easy_strerror(code),
                    httpStatus, status);
    return status;
  }
  if (request.progress) {
    // This last sample ignores the interval, so the caller sees the complete size even if the
    // previous one was just sent. An unknown length, -1, is reported as 0.
    request.progress(transfer.body.size(), expected > 0 ? static_cast<uint64_t>(expected) : 0);
  }
  outResponse->httpStatus = httpStatus;
  outResponse->body = std::move(transfer.body);
  outResponse->finalURL = std::move(effective);
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus URLLoading_Load(const URLRequest& request, URLResponse* outResponse) {
  if (!outResponse || request.url.empty()) return kMXPStatus_BadArgument;
  URLLoadingBackend* backend;
  {
    std::lock_guard<std::mutex> guard(gLock);
    // Only the pointer is read under the lock. A backend may call URLLoading_LoadWithLibcurl,
    // which takes gLock again and would deadlock if it were still held. The backend must therefore
    // stay alive until its running loads have returned.
    backend = gBackend;
  }
  if (backend) return backend->load(request, outResponse);
  return _URLLoading_LoadWithCurl(request, outResponse);
}

MXPStatus URLLoading_LoadWithLibcurl(const URLRequest& request, URLResponse* outResponse) {
  if (!outResponse || request.url.empty()) return kMXPStatus_BadArgument;
  return _URLLoading_LoadWithCurl(request, outResponse);
}

URLLoadingBackend* URLLoading_SetBackend(URLLoadingBackend* backend) {
  std::lock_guard<std::mutex> guard(gLock);
  return std::exchange(gBackend, backend);
}

void URLLoading_SetAdditionalTrustedCertificate(const std::string& pem) {
  std::lock_guard<std::mutex> guard(gLock);
  gTrustedPEM = pem;
}
