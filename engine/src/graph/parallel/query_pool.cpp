#include "graph/parallel/query_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>

#include "graph/parallel/available_parallelism.hpp"

namespace tessel::graph::parallel {

namespace {

// A width beyond what one process can run is a pool that cannot be started, not a smaller pool.
constexpr std::uint64_t kMaxQueryWorkers = 4096;

// Runs per worker: enough for an uneven region to balance, few enough that claiming a run costs nothing.
constexpr std::size_t kRunsPerWorker = 8;

}  // namespace

std::optional<std::uint64_t> query_threads_from_text(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value))
      return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return value;
}

bool QueryPool::available() {
  std::call_once(started_, [this] {
    std::optional<std::uint64_t> asked = asked_width_;
    if (!asked) {
      const char* env = std::getenv("TESSEL_QUERY_THREADS");
      asked = query_threads_from_text(env != nullptr ? std::optional<std::string_view>(env) : std::nullopt);
    }
    if (asked && *asked > kMaxQueryWorkers) return;
    const unsigned width = asked ? static_cast<unsigned>(*asked) : available_parallelism();
    try {
      auto built = WorkerPool::create(width, kQueryThreadNamePrefix, kQueryWorkerStackBytes);
      if (built) workers_ = std::move(*built);
    } catch (...) {
      // A pool that cannot be started leaves the regions to run without it.
    }
  });
  return workers_ != nullptr;
}

std::optional<std::size_t> QueryPool::width() {
  if (!available()) return std::nullopt;
  return workers_->width();
}

void QueryPool::run_items(std::size_t count, const std::function<bool(std::size_t)>& item) {
  if (count == 0) return;
  const std::size_t runs_wanted = std::max<std::size_t>(1, workers_->width() * kRunsPerWorker);
  const std::size_t run_length = std::max<std::size_t>(1, (count + runs_wanted - 1) / runs_wanted);
  const std::size_t runs = (count + run_length - 1) / run_length;
  std::atomic<bool> stopped{false};
  std::mutex fault_mutex;
  std::exception_ptr first_fault;
  std::size_t first_fault_run = runs;
  workers_->for_each_index(runs, [&](std::size_t run) {
    if (stopped.load(std::memory_order_acquire)) return;
    const std::size_t end = std::min(count, (run + 1) * run_length);
    try {
      for (std::size_t i = run * run_length; i < end; ++i) {
        if (!item(i)) {
          stopped.store(true, std::memory_order_release);
          return;
        }
      }
    } catch (...) {
      stopped.store(true, std::memory_order_release);
      const std::lock_guard lock(fault_mutex);
      // The fault of the earliest run is the one raised, whichever worker met its fault first.
      if (run < first_fault_run) {
        first_fault_run = run;
        first_fault = std::current_exception();
      }
    }
  });
  if (first_fault) std::rethrow_exception(first_fault);
}

}  // namespace tessel::graph::parallel
