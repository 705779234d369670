#pragma once
// MainThreadInvoker: forwards one call to an object on the main thread and
// blocks the caller until it has run (on the main thread it runs at once).
// The invoker does not own its target, which must outlive the call; each
// invoker serves exactly one call, after which it forgets its target.
//   mainThreadInvoker(&model)->invoke(&Model::reload, 3);
#include "core/log/log.h"
#include "host/runtime/main_loop.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

WB_LOG_CATEGORY_EXTERN(main_thread_invoker);

template <class Target>
class MainThreadInvoker {
 public:
  explicit MainThreadInvoker(Target* target) : m_target(target) {}

  // Runs (target->*method)(args...) on the main thread and returns its result
  // (a default value when there is no target left or no main loop).
  template <class Method, class... Args>
  auto invoke(Method method, Args&&... args) {
    using Result = std::invoke_result_t<Method, Target*, Args...>;
    Target* target = std::exchange(m_target, nullptr);
    if constexpr (std::is_void_v<Result>) {
      if (!target) return _LogNoTarget();
      _RunOnMainThread([&] { (target->*method)(std::forward<Args>(args)...); });
    } else {
      std::optional<Result> result;
      if (!target) {
        _LogNoTarget();
        return Result{};
      }
      _RunOnMainThread([&] { result.emplace((target->*method)(std::forward<Args>(args)...)); });
      return result ? std::move(*result) : Result{};
    }
  }

 private:
  // On the main thread the call runs at once; elsewhere the caller waits.
  static void _RunOnMainThread(std::function<void()> work) {
    if (MainLoop_IsMainThread()) {
      work();
      return;
    }
    MXPStatus status = MainLoop_RunAndWait(std::move(work));
    if (status != kMXPStatus_NoError) {
      WB_LOG(main_thread_invoker, kLogLevelError, "### invoke on the main thread: %d\n", (int)status);
    }
  }

  static void _LogNoTarget() {
    WB_LOG(main_thread_invoker, kLogLevelError, "### invoker has no target (used twice?)\n");
  }

  Target* m_target;  // not owned; cleared by the one call
};

// A new invoker for `target`.
template <class Target>
std::unique_ptr<MainThreadInvoker<Target>> mainThreadInvoker(Target* target) {
  return std::make_unique<MainThreadInvoker<Target>>(target);
}
