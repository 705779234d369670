#pragma once
// A stand-in for URL loading in tests: answers each URL from a table, in
// memory, and records the URLs asked for. A URL without an answer fails as an
// unreachable server would. Install it with URLLoading_SetBackend; any
// thread may call.
#include "host/url/url_loading.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class URLLoadingFake : public URLLoadingBackend {
 public:
  URLLoadingFake();   // installs itself
  ~URLLoadingFake() override;  // restores the backend it replaced

  void setBody(const std::string& url, std::vector<uint8_t> body);
  void setBody(const std::string& url, const std::string& text);
  void setFailure(const std::string& url, MXPStatus status);
  std::vector<std::string> requestedURLs() const;

  MXPStatus load(const URLRequest& request, URLResponse* outResponse) override;

 private:
  struct Answer {
    MXPStatus status = kMXPStatus_NoError;
    std::vector<uint8_t> body;
  };
  URLLoadingBackend* m_previous;
  mutable std::mutex m_lock;
  std::map<std::string, Answer> m_answers;  // guarded by m_lock
  std::vector<std::string> m_requested;     // guarded by m_lock
};
