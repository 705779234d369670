/*
 * Runs URL loading against HTTP and HTTPS servers inside the test process, so that statuses,
 * limits, progress and trust are checked over real connections. Most loads go through a small
 * helper that sets the URL on a copy of the request, which lets one set of options serve several
 * URLs. The last test installs the fake backend and checks that libcurl is back once the fake is
 * gone. The timing tests depend on the ratio between a server's pauses and the limits in the
 * request.
 */
#include "host/url/url_loading.h"

#include "host/url/url_loading_fake.h"
#include "testing/http_server/http_test_server.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

namespace {

using wb::testing_support::HTTPTestRoute;
using wb::testing_support::HTTPTestServer;

// Multiplying by 7 alone would repeat every 256 bytes. The added i / 251 shifts the sequence, so a
// lost or misplaced block shows: index 0 gives 0, while index 256 gives 1792 + 1, which is 1 as a
// byte.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Collects progress samples. The returned function keeps a pointer to this object, which must
// therefore outlive the load.
struct Samples {
  std::mutex lock;
  std::vector<std::pair<uint64_t, uint64_t>> list;
  URLProgressFunction function() {
    return [this](uint64_t received, uint64_t expected) {
      std::lock_guard<std::mutex> guard(lock);
      list.emplace_back(received, expected);
    };
  }
};

MXPStatus Load(const std::string& url, URLResponse* response, URLRequest request = {}) {
  request.url = url;
  return URLLoading_Load(request, response);
}

// Whole bodies arrive with a length or chunked; the last progress sample has
// every byte, and an unannounced length is 0 expected bytes.
TEST(URLLoading, LoadsBodiesWithALengthOrChunked) {
  HTTPTestServer server;
  ASSERT_TRUE(server.isRunning());
  const std::vector<uint8_t> body = Pattern(300'000);
  server.setRoute("/length", HTTPTestRoute::Body(body));
  HTTPTestRoute chunked = HTTPTestRoute::Body(body);
  chunked.chunked = true;
  chunked.throttleBytes = 65536;
  server.setRoute("/chunked", chunked);
  for (const char* path : {"/length", "/chunked"}) {
    SCOPED_TRACE(path);
    Samples samples;
    URLRequest request;
    request.progress = samples.function();
    URLResponse response;
    ASSERT_EQ(Load(server.url(path), &response, request), kMXPStatus_NoError);
    EXPECT_EQ(response.body, body);
    EXPECT_EQ(response.httpStatus, 200);
    ASSERT_FALSE(samples.list.empty());
    EXPECT_EQ(samples.list.back().first, body.size());
    // A chunked answer announces no length, so even the final sample reports 0 expected bytes.
    EXPECT_EQ(samples.list.back().second, std::string(path) == "/chunked" ? 0u : body.size());
  }
  // One entry per load also shows that neither URL was requested twice.
  EXPECT_EQ(server.requestLog(), (std::vector<std::string>{"/length", "/chunked"}));
}

// What the callers treat as offline is one status; a scheme other than http
// and https is refused, also as a redirect target.
TEST(URLLoading, FailuresGiveTheirStatuses) {
  HTTPTestServer server;
  HTTPTestServer closed;
  const std::string refusedURL = closed.url("/x");
  // The URL now points to a port where nobody listens, which gives a refused connection.
  closed.stopListening();
  HTTPTestRoute cut = HTTPTestRoute::Body(Pattern(100'000));
  cut.dropAfter = 1000;
  server.setRoute("/cut", cut);
  server.setRoute("/error", HTTPTestRoute::Text("oops", 500));
  HTTPTestRoute toFile = HTTPTestRoute::Text("", 302);
  toFile.location = "file:///etc/hostname";
  server.setRoute("/to-file", toFile);
  HTTPTestRoute toHTTP = HTTPTestRoute::Text("", 302);
  // A 302 is below 400 and no failure in itself. The expected failure comes from the 500 behind
  // it, so this case also shows that redirects are followed.
  toHTTP.location = server.url("/error");
  server.setRoute("/to-error", toHTTP);
  server.setRoute("/big", HTTPTestRoute::Body(Pattern(5000)));
  struct Case {
    std::string url;
    MXPStatus status;
  } cases[] = {
      {server.url("/missing"), kMXPStatus_ConnectionFailed},  // 404
      {server.url("/error"), kMXPStatus_ConnectionFailed},
      {server.url("/to-error"), kMXPStatus_ConnectionFailed},
      {server.url("/cut"), kMXPStatus_ConnectionFailed},
      {refusedURL, kMXPStatus_ConnectionFailed},
      {"http://name.invalid/x", kMXPStatus_ConnectionFailed},
      {server.url("/to-file"), kMXPStatus_Unsupported},
      {"file:///etc/hostname", kMXPStatus_Unsupported},
      {"/etc/hostname", kMXPStatus_Unsupported},
      {"", kMXPStatus_BadArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    URLResponse response;
    EXPECT_EQ(Load(c.url, &response), c.status);
    // Holds for the cut transfer too: the bytes that arrived before the break stay in the transfer
    // and never reach the response.
    EXPECT_TRUE(response.body.empty());
  }
  URLRequest small;
  // The body has 5000 bytes, 904 more than this allows.
  small.maximumBytes = 4096;
  URLResponse response;
  EXPECT_EQ(Load(server.url("/big"), &response, small), kMXPStatus_TooLarge);
}

// HTTPS verifies the server: the test server's certificate only once trusted.
TEST(URLLoading, HTTPSTrustsOnlyVerifiedServers) {
  HTTPTestServer server(HTTPTestServer::Scheme::HTTPS);
  ASSERT_TRUE(server.isRunning());
  server.setRoute("/feed", HTTPTestRoute::Text("signed feed"));
  URLResponse response;
  // A failed verification has no case of its own among the statuses and ends as the general
  // failure.
  EXPECT_EQ(Load(server.url("/feed"), &response), kMXPStatus_ConversionFailed);
  URLLoading_SetAdditionalTrustedCertificate(server.certificatePEM());
  EXPECT_EQ(Load(server.url("/feed"), &response), kMXPStatus_NoError);
  // The added trust holds for the whole process, so it is taken back here. The response still has
  // the body of the load before.
  URLLoading_SetAdditionalTrustedCertificate("");
  EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "signed feed");
}

// The limit is on idleness: a steady slow transfer longer than the limit
// completes, a stalled one ends.
TEST(URLLoading, IdleLimitNotWholeTransferLimit) {
  HTTPTestServer server;
  HTTPTestRoute steady = HTTPTestRoute::Body(Pattern(8000));
  steady.throttleBytes = 1000;
  // 8000 bytes in steps of 1000 make 8 steps with 7 pauses between them, 7 * 250 ms = 1.75 s. That
  // exceeds the 1 s limit as a whole, while each pause is only a quarter of it.
  steady.throttlePause = std::chrono::milliseconds(250);  // 1.75 s in all
  server.setRoute("/steady", steady);
  HTTPTestRoute stalled = HTTPTestRoute::Body(Pattern(2000));
  stalled.throttleBytes = 1000;
  // The pause is four times the idle limit, so the transfer is ended well before the second half
  // would be sent.
  stalled.throttlePause = std::chrono::seconds(4);
  server.setRoute("/stalled", stalled);
  URLRequest request;
  request.idleTimeout = std::chrono::seconds(1);
  URLResponse response;
  EXPECT_EQ(Load(server.url("/steady"), &response, request), kMXPStatus_NoError);
  EXPECT_EQ(response.body.size(), 8000u);
  EXPECT_EQ(Load(server.url("/stalled"), &response, request), kMXPStatus_ConnectionFailed);
}

// Progress comes in steps during a throttled transfer; a cancel ends it.
TEST(URLLoading, ProgressInStepsAndCancel) {
  HTTPTestServer server;
  HTTPTestRoute slow = HTTPTestRoute::Body(Pattern(1 << 20));
  slow.throttleBytes = 32768;
  // 1 MiB in steps of 32768 bytes makes 32 steps with 31 pauses of 40 ms. At one sample per 250 ms
  // that gives about five, so asking for three leaves room for a slow machine.
  slow.throttlePause = std::chrono::milliseconds(40);  // about 1.3 s in all
  server.setRoute("/slow", slow);
  Samples samples;
  URLRequest request;
  request.progress = samples.function();
  URLResponse response;
  ASSERT_EQ(Load(server.url("/slow"), &response, request), kMXPStatus_NoError);
  ASSERT_GE(samples.list.size(), 3u);
  for (size_t i = 1; i < samples.list.size(); ++i) {
    EXPECT_GE(samples.list[i].first, samples.list[i - 1].first);
    EXPECT_EQ(samples.list[i].second, 1u << 20);
  }
  // The middle sample is still short of the full size, which shows that progress came during the
  // transfer and not all at its end.
  EXPECT_LT(samples.list[samples.list.size() / 2].first, 1u << 20);

  URLRequest cancelled;
  // The helper works on a copy of the request, but both copies share this token, so cancelling
  // through the original reaches the running transfer.
  cancelled.cancel = std::make_shared<URLCancelToken>();
  cancelled.progress = [&](uint64_t received, uint64_t) {
    // Cancels from inside the progress callback. The flag is noticed when libcurl next calls the
    // write or progress callback.
    if (received >= 100'000) cancelled.cancel->cancel();
  };
  EXPECT_EQ(Load(server.url("/slow"), &response, cancelled), kMXPStatus_Cancelled);
}

TEST(URLLoadingFake, AnswersFromItsTableAndRestoresTheBackend) {
  HTTPTestServer server;
  server.setRoute("/real", HTTPTestRoute::Text("real"));
  URLResponse response;
  {
    URLLoadingFake fake;
    fake.setBody("http://feed.test/a", "answer");
    fake.setFailure("http://feed.test/b", kMXPStatus_TooLarge);
    ASSERT_EQ(Load("http://feed.test/a", &response), kMXPStatus_NoError);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "answer");
    EXPECT_EQ(Load("http://feed.test/b", &response), kMXPStatus_TooLarge);
    // The server is running and would answer, so this failure shows that the fake passes nothing
    // on to the network.
    EXPECT_EQ(Load(server.url("/real"), &response), kMXPStatus_ConnectionFailed);
    EXPECT_EQ(fake.requestedURLs().size(), 3u);
  }
  // The same URL succeeds once the fake's scope has ended, so libcurl is in use again.
  EXPECT_EQ(Load(server.url("/real"), &response), kMXPStatus_NoError);
}

}  // namespace
