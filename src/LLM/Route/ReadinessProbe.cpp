/*
 * The caller's thread builds the manager, hands the request to a spawned task and then blocks
 * until a result, a stop or the time-out ends the wait. Task and waiter share one ResumeOnce
 * through a shared_ptr, so a task that finishes after run has returned still writes to live
 * memory. Errors from the build, the request and the time-out all pass through classified, which
 * turns them into an outcome.
 */
#include "LLM/Route/ReadinessProbe.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <variant>

#include "Platform/AsyncStream.hpp"

namespace korvex::ReadinessProbe {

namespace {

// Resumes the one waiter exactly once, with the first result delivered.
struct ResumeOnce {
  std::mutex lock;
  std::condition_variable_any ready;
  std::optional<std::variant<std::string, std::exception_ptr>> pending;

  void resume(std::variant<std::string, std::exception_ptr> result) {
    {
      std::lock_guard guard(lock);
      // The first result stays; a later one is dropped, so the waiter never sees the value change.
      if (pending) return;
      pending = std::move(result);
    }
    ready.notify_all();
  }
};

ReadinessCheckOutcome classified(const Request& request, std::exception_ptr error) {
  auto failure = ReadinessFailure::classify(request.providerType, request.isLocal, request.model,
                                            request.timeoutSeconds, std::move(error));
  // An error for which classify names no failure counts as a cancellation.
  if (!failure) return ReadinessCheckOutcome::cancelled();
  return ReadinessCheckOutcome::failed(*failure);
}

}  // namespace

ReadinessCheckOutcome run(const Request& request, const std::function<std::shared_ptr<LLMManager>()>& build,
                          std::stop_token stop) {
  std::shared_ptr<LLMManager> manager;
  try {
    manager = build();
  } catch (...) {
    // A stop requested during the build outranks whatever the build threw.
    if (stop.stop_requested()) return ReadinessCheckOutcome::cancelled();
    return classified(request, std::current_exception());
  }
  manager->setGauge(std::make_shared<AIRequestGauge>());

  auto once = std::make_shared<ResumeOnce>();
  // The request's own stop: once the probe has its outcome (or gives up),
  // the request in flight ends instead of running on to its own time-out.
  std::stop_source requestStop;
  tasks::spawn([manager, once, token = requestStop.get_token()] {
    try {
      once->resume(manager->generateResponse(prompt, true, maxTokens, std::nullopt, token));
    } catch (...) {
      once->resume(std::current_exception());
    }
  });
  struct StopOnReturn {
    std::stop_source& source;
    ~StopOnReturn() { source.request_stop(); }
  } stopOnReturn{requestStop};

  // This lock is declared after stopOnReturn and so is released first. The stop request then goes
  // out with the mutex free, and a task calling resume is not held up by it.
  std::unique_lock guard(once->lock);
  const bool arrived = once->ready.wait_for(guard, stop, std::chrono::seconds(request.timeoutSeconds),
                                            [&] { return once->pending.has_value(); });
  // Has to come before the test of arrived: a stopped wait also returns false and would otherwise
  // be reported as a time-out.
  if (stop.stop_requested()) return ReadinessCheckOutcome::cancelled();
  if (!arrived) return classified(request, std::make_exception_ptr(ReadinessTimeout(request.timeoutSeconds)));
  // Any text counts as working, even an empty one; the reply is not compared with what the prompt
  // asked for.
  if (std::holds_alternative<std::string>(*once->pending)) return ReadinessCheckOutcome::working();
  return classified(request, std::get<std::exception_ptr>(*once->pending));
}

}  // namespace korvex::ReadinessProbe
