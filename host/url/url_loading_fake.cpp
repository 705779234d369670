/*
 * Answers URL loads from a table in memory and remembers which URLs were asked for. Constructing
 * the object puts it in place of the current backend, and destroying it puts that one back, so
 * nested fakes must end in reverse order.
 */
#include "host/url/url_loading_fake.h"

URLLoadingFake::URLLoadingFake() : m_previous(URLLoading_SetBackend(this)) {}

URLLoadingFake::~URLLoadingFake() { URLLoading_SetBackend(m_previous); }

void URLLoadingFake::setBody(const std::string& url, std::vector<uint8_t> body) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_answers[url] = Answer{kMXPStatus_NoError, std::move(body)};
}

void URLLoadingFake::setBody(const std::string& url, const std::string& text) {
  setBody(url, std::vector<uint8_t>(text.begin(), text.end()));
}

void URLLoadingFake::setFailure(const std::string& url, MXPStatus status) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_answers[url] = Answer{status, {}};
}

std::vector<std::string> URLLoadingFake::requestedURLs() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requested;
}

MXPStatus URLLoadingFake::load(const URLRequest& request, URLResponse* outResponse) {
  Answer answer{kMXPStatus_ConnectionFailed, {}};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Recorded before the checks below, so cancelled and failed requests are listed too, and a
    // repeated URL appears once per request.
    m_requested.push_back(request.url);
    auto found = m_answers.find(request.url);
    // The answer is copied, which lets the progress function run without the lock and leaves the
    // table's body in place for the next request.
    if (found != m_answers.end()) answer = found->second;
  }
  if (request.cancel && request.cancel->isCancelled()) return kMXPStatus_Cancelled;
  if (answer.status != kMXPStatus_NoError) return answer.status;
  if (answer.body.size() > request.maximumBytes) return kMXPStatus_TooLarge;
  if (request.progress) request.progress(answer.body.size(), answer.body.size());
  outResponse->httpStatus = 200;
  outResponse->finalURL = request.url;
  outResponse->body = std::move(answer.body);
  return kMXPStatus_NoError;
}
