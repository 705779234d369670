#pragma once
// Process activities: while a long device task runs (a firmware upload, a
// restore, a setup) the program holds an activity that keeps the machine
// from idle sleep, so the task is not cut off halfway. The back end is the
// login manager's idle inhibitor on the system bus where one answers; on a
// machine without one, beginning an activity gives none and says so once in
// the log. Tests install ProcessActivityFake.
//
// Any thread may call. An activity ends when ProcessActivity_End is called
// or its last reference goes, whichever comes first.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wb {

// What holds activities for the process.
class ProcessActivityBackend {
 public:
  virtual ~ProcessActivityBackend() = default;
  // Begins an activity for `reason`; a non-zero token that end() takes, or 0
  // when none could be begun.
  virtual uint64_t begin(const std::string& reason) = 0;
  virtual void end(uint64_t token) = 0;
};

class ProcessActivity;
using ProcessActivityRef = std::shared_ptr<ProcessActivity>;

// One activity, held until ended.
class ProcessActivity {
 public:
  ProcessActivity(std::shared_ptr<ProcessActivityBackend> backend, uint64_t token, std::string reason);
  ~ProcessActivity();
  ProcessActivity(const ProcessActivity&) = delete;
  ProcessActivity& operator=(const ProcessActivity&) = delete;

  const std::string& reason() const { return m_reason; }
  bool ended() const;

 private:
  friend void ProcessActivity_End(const ProcessActivityRef& activity);
  void end();

  mutable std::mutex m_lock;
  std::shared_ptr<ProcessActivityBackend> m_backend;  // guarded by m_lock; null once ended
  const uint64_t m_token;
  const std::string m_reason;
};

// Begins an activity marked user-initiated and latency-critical: the system
// neither sleeps when idle nor ends the process on its own while it is held.
// Null when the process has no facility for it (logged once).
ProcessActivityRef ProcessActivity_BeginUserInitiated(const std::string& reason);
// Ends it; nothing for null or an activity already ended.
void ProcessActivity_End(const ProcessActivityRef& activity);

// Installs the back end every later activity uses; null chooses again at the
// next begin (the login manager's inhibitor where it answers, else none).
// Activities already held end through the back end that began them.
void ProcessActivity_SetBackend(std::shared_ptr<ProcessActivityBackend> backend);

// The login manager's idle inhibitor: each activity holds one inhibitor lock
// ("idle:sleep", mode "block") until it ends. Null when no login manager
// answers on the system bus within a short bound.
std::shared_ptr<ProcessActivityBackend> ProcessActivity_CreateLoginManagerBackend();

// Records what is begun and ended; begins nothing on the machine.
class ProcessActivityFake final : public ProcessActivityBackend {
 public:
  uint64_t begin(const std::string& reason) override;
  void end(uint64_t token) override;

  // Activities begun and not ended.
  size_t held() const;
  size_t begun() const;
  std::vector<std::string> reasons() const;
  // The next begins give no activity while set.
  void setRefusing(bool refusing);

 private:
  mutable std::mutex m_lock;
  uint64_t m_lastToken = 0;               // guarded by m_lock
  std::vector<uint64_t> m_held;           // guarded by m_lock
  std::vector<std::string> m_reasons;     // guarded by m_lock; of every activity begun
  bool m_refusing = false;                // guarded by m_lock
};

}  // namespace wb
