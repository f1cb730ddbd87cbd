#include "embedder_idle_clock.hpp"

#include <condition_variable>
#include <mutex>

namespace tessel::mcp {
namespace {

class SteadyIdleClock final : public IdleClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }

  bool sleep_until(TimePoint wake_at, std::stop_token stop) override {
    // Nothing but a stop request notifies this condition, so it is the sleeper's own.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_until(lock, stop, wake_at, [] { return false; });
    return !stop.stop_requested();
  }
};

}  // namespace

std::shared_ptr<IdleClock> steady_idle_clock() { return std::make_shared<SteadyIdleClock>(); }

}  // namespace tessel::mcp
