#pragma once
// The fixture of the controller's tests: the simulated network world (Wi-Fi,
// the in-memory keychain, the test clock), a running assistant context whose
// question callback is a real AssistantCallbackController, and a scripted
// user as the controller's delegate. Questions are posted from workers as an
// engine posts them. Test code only.
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "host/keychain/keychain_backend.h"
#include "host/keychain/keychain_fake.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/assistant_callback_controller.h"
#include "testing/assistant_script/scripted_user.h"
#include "testing/network_world/network_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

// Forwards to the world's in-memory keychain and notes whether any call was
// made on the main thread.
class ThreadNotingKeychain final : public wb::KeychainBackend {
 public:
  explicit ThreadNotingKeychain(wb::KeychainBackend* inner) : m_inner(inner) {}
  MXPStatus search(const wb::KeychainAttributes& query, uint32_t flags, wb::KeychainMatch* out) override {
    note();
    return m_inner->search(query, flags, out);
  }
  MXPStatus add(const wb::KeychainAttributes& attributes, const wb::KeychainSecret& data,
                const wb::KeychainAccess* access) override {
    note();
    return m_inner->add(attributes, data, access);
  }
  MXPStatus update(const wb::KeychainItemRef& item, const wb::KeychainAttributes& changes,
                   const wb::KeychainSecret* data) override {
    note();
    return m_inner->update(item, changes, data);
  }
  MXPStatus remove(const wb::KeychainItemRef& item) override {
    note();
    return m_inner->remove(item);
  }
  MXPStatus watchEvents(wb::KeychainEventSink sink) override { return m_inner->watchEvents(std::move(sink)); }
  int calls() const { return m_calls.load(); }
  int mainThreadCalls() const { return m_mainThreadCalls.load(); }

 private:
  void note() {
    ++m_calls;
    if (MainLoop_IsMainThread()) ++m_mainThreadCalls;
  }
  wb::KeychainBackend* m_inner;
  std::atomic<int> m_calls{0};
  std::atomic<int> m_mainThreadCalls{0};
};

// One question an engine's worker asks: its answer status and what its
// parameters hold once answered.
struct AskedQuestion {
  std::unique_ptr<Worker> worker;
  std::atomic<uint64_t> handle{0};
  std::mutex lock;
  MXPStatus answer = 1;             // guarded by lock
  wb::Ref<wb::Dictionary> holds;    // guarded by lock; the parameters after the answer

  MXPStatus status() {
    std::lock_guard<std::mutex> guard(lock);
    return answer;
  }
  wb::Ref<wb::Dictionary> params() {
    std::lock_guard<std::mutex> guard(lock);
    return holds;
  }
  AssistantCallbackContextRef question() const { return AssistantCallbackContextRef{handle.load()}; }
};

// Posts a question with `params` from a worker of `context`, as an engine
// does, and records its answer.
inline std::unique_ptr<AskedQuestion> AskFromWorker(AssistantContextRef context, eAssistantCallback selector,
                                                    wb::Ref<wb::Dictionary> params) {
  auto asked = std::make_unique<AskedQuestion>();
  AskedQuestion* record = asked.get();
  asked->worker = std::make_unique<Worker>([record, context, selector, params] {
    AssistantCallbackContextRef question;
    MXPStatus status = BSAssistant_CallbackContextCreate(context, &question);
    if (status != kMXPStatus_NoError) return status;
    record->handle.store(question.id);
    for (const auto& entry : params ? params->entries() : std::span<const wb::Dictionary::Entry>()) {
      BSAssistant_CallbackSetParam(question, entry.key->asString()->str().c_str(), entry.value.get());
    }
    status = BSAssistant_CallbackPerform(question, selector);
    if (status == kMXPStatus_NoError) status = BSAssistant_Wait(question);
    {
      std::lock_guard<std::mutex> guard(record->lock);
      record->answer = status == kMXPStatus_NoError ? BSAssistant_CallbackGetFinalResult(question) : status;
      record->holds = BSAssistant_CallbackCopyParams(question);
    }
    BSAssistant_CallbackContextRelease(question);
    return status;
  });
  return asked;
}

class AssistantCallbackTest : public AssistantContextTest {
 protected:
  void SetUp() override {
    AssistantContextTest::SetUp();
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    wb::KeychainBackend_Install(&m_keychain);
    m_controller = AssistantCallbackController::create();
    m_controller->setUiDelegate(&m_user);
    ASSERT_EQ(BSAssistant_SetAssistantCallback(m_context, m_controller->assistantCallback(),
                                               m_controller->assistantCallbackRefcon()),
              kMXPStatus_NoError);
    ASSERT_EQ(BSAssistant_SetToRunningState(m_context), kMXPStatus_NoError);
  }
  void TearDown() override {
    bool running = false;
    for (auto& asked : m_asked) running = running || !asked->worker->done();
    if (running) BSAssistant_Cancel(m_context);
    for (auto& asked : m_asked) EXPECT_TRUE(asked->worker->waitDone());
    m_asked.clear();
    BSAssistant_ForgetCallbacks(m_context);
    m_controller.reset();
    // Keychain work the controller started ends before the world's keychain goes.
    EXPECT_TRUE(SpinMainLoopPollingUntil([] { return AssistantCallbackController::keychainWorkInFlight() == 0; }));
    DrainMainLoop();
    m_world.tearDown();
    AssistantContextTest::TearDown();
  }

  // Posts a question with `params` from a worker, as an engine does.
  AskedQuestion& ask(eAssistantCallback selector, wb::Ref<wb::Dictionary> params = nullptr) {
    m_asked.push_back(AskFromWorker(m_context, selector, std::move(params)));
    return *m_asked.back();
  }
  // Runs the main loop (moving the clock a second at a time) until the question is answered.
  bool answered(AskedQuestion& asked, int seconds = 120) {
    for (int i = 0; i < seconds; ++i) {
      if (SpinMainLoopUntil([&] { return asked.worker->done(); }, std::chrono::milliseconds(50))) return true;
      m_world.advance(std::chrono::seconds(1));
    }
    return asked.worker->waitDone();
  }
  // A base station whose network "Box Network" is secured with `password`.
  void addSecuredStation(const char* password) {
    wb::testing::StationConfig config;
    config.wifiPassword = password;
    m_world.addStation(config);
  }
  // The host's stored Wi-Fi password of a network, or "<none>".
  std::string storedWiFiPassword(const std::string& name) {
    std::string password;
    std::span<const uint8_t> ssid(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    return m_world.wifi().radio->findPassword(ssid, 1, &password) == 0 ? password : std::string("<none>");
  }
  // Runs the main loop until the controller holds the question.
  bool pending(AskedQuestion& asked) {
    return SpinMainLoopPollingUntil([&] {
      return asked.handle.load() != 0 && m_controller && m_controller->pendingQuestion() == asked.question();
    });
  }
  // The question's answer status, once answered.
  MXPStatus answerOf(AskedQuestion& asked) {
    EXPECT_TRUE(answered(asked));
    return asked.status();
  }

  wb::testing::NetworkWorld m_world;  // installs the manual clock
  ThreadNotingKeychain m_keychain{&m_world.keychain()};
  ScriptedUser m_user;
  std::shared_ptr<AssistantCallbackController> m_controller;
  std::vector<std::unique_ptr<AskedQuestion>> m_asked;
};

inline wb::Ref<wb::Dictionary> Params(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries) {
  auto params = wb::Dictionary::create();
  for (const auto& [key, value] : entries) params->set(key, value);
  return params;
}

inline std::string TextOf(const wb::Dictionary* params, const char* key) {
  const wb::Value* value = params ? params->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}
