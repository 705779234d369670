#pragma once
// Test code only: TXT records in the form base stations publish them, and a
// collector of events that arrive on any thread.
#include "host/runtime/bounded_test_wait.h"
#include "host/values/value.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One TXT item holding `pairs` ("syVs=7.9.1,waMA=00:11:22:33:44:55").
inline std::string WaveboxTXT(const std::string& pairs) {
  return std::string(1, static_cast<char>(pairs.size())) + pairs;
}

struct CollectedEvent {
  uint32_t type;
  wb::Ref<wb::Dictionary> record;
};

class EventCollector {
 public:
  void add(uint32_t type, wb::Ref<wb::Dictionary> record) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_events.push_back({type, std::move(record)});
    }
    m_latch.countDown();
  }
  bool waitFor(int count) { return m_latch.waitFor(count); }
  CollectedEvent at(size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.at(index);
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.size();
  }

 private:
  std::mutex m_mutex;
  std::vector<CollectedEvent> m_events;
  TestLatch m_latch;
};

inline std::string RecordText(const wb::Dictionary* record, const char* key) {
  const wb::Value* value = record ? record->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string();
}
