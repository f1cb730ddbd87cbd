#include "graph/parallel/query_pool.hpp"

#include <pthread.h>
#include <sched.h>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <fstream>
#include <memory>
#include <string>

namespace tessel::graph::parallel {

namespace {

// Set while the thread works inside the query pool, so that a region entered from a region's own work
// runs in place instead of waiting on the pool it is part of.
thread_local bool tls_in_query_pool = false;

// Names each worker after its slot in the pool as it joins, and marks the thread as one of the pool's.
class WorkerNamer : public tbb::task_scheduler_observer {
 public:
  explicit WorkerNamer(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
  void on_scheduler_exit(bool) override { tls_in_query_pool = false; }
  void on_scheduler_entry(bool is_worker) override {
    tls_in_query_pool = true;
    if (!is_worker) return;
    const int slot = tbb::this_task_arena::current_thread_index();
    if (slot < 0) return;
    // Linux keeps 15 characters of a thread name: "tessel-query-" leaves room for two digits.
    const std::string name = "tessel-query-" + std::to_string(slot);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  }
};

constexpr std::uint64_t kMaxQueryWorkers = 4096;

struct QueryPool {
  std::size_t width = 1;
  std::unique_ptr<tbb::global_control> stack_size;
  std::unique_ptr<tbb::global_control> parallelism;
  std::unique_ptr<tbb::task_arena> arena;
  std::unique_ptr<WorkerNamer> namer;
};

// The CPU quota of the process's control group (cgroup v2 "cpu.max": "<quota> <period>" or "max ..."),
// rounded up; none when there is no quota or it cannot be read.
std::optional<std::size_t> cgroup_cpu_quota() {
  std::ifstream file("/sys/fs/cgroup/cpu.max");
  std::string quota;
  std::string period;
  if (!(file >> quota >> period) || quota == "max") return std::nullopt;
  char* end = nullptr;
  const double q = std::strtod(quota.c_str(), &end);
  const double p = std::strtod(period.c_str(), nullptr);
  if (q <= 0 || p <= 0) return std::nullopt;
  const auto cpus = static_cast<std::size_t>((q + p - 1) / p);
  return cpus == 0 ? 1 : cpus;
}

QueryPool* build_pool() {
  const char* env = std::getenv("TESSEL_QUERY_THREADS");
  const auto asked = query_threads_from_text(env != nullptr ? std::optional<std::string_view>(env) : std::nullopt);
  auto pool = std::make_unique<QueryPool>();
  // A width beyond what one process can run is a pool that cannot be built, not a smaller pool.
  if (asked && *asked > kMaxQueryWorkers) return nullptr;
  pool->width = asked ? static_cast<std::size_t>(*asked) : available_cpus();
  try {
    pool->stack_size =
        std::make_unique<tbb::global_control>(tbb::global_control::thread_stack_size, kQueryWorkerStackBytes);
    // The library's process-wide worker count must leave room for every worker of this pool.
    const std::size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    if (allowed < pool->width + 1)
      pool->parallelism =
          std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, pool->width + 1);
    // No slot is kept for outside threads: a caller hands its job to the workers and waits.
    pool->arena = std::make_unique<tbb::task_arena>(static_cast<int>(pool->width), 0);
    pool->arena->initialize();
    pool->namer = std::make_unique<WorkerNamer>(*pool->arena);
  } catch (...) {
    return nullptr;
  }
  return pool.release();
}

QueryPool* the_pool() {
  // Filled once, by the first caller; the pool is never torn down, so it outlives every statement.
  static QueryPool* const pool = build_pool();
  return pool;
}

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

std::size_t available_cpus() {
  std::size_t cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) cpus = static_cast<std::size_t>(CPU_COUNT(&set));
  if (const auto quota = cgroup_cpu_quota(); quota && (cpus == 0 || *quota < cpus)) cpus = *quota;
  return cpus == 0 ? 1 : cpus;
}

bool query_thread_pool() { return the_pool() != nullptr; }

std::optional<std::size_t> query_pool_width() {
  const QueryPool* pool = the_pool();
  if (pool == nullptr) return std::nullopt;
  return pool->width;
}

void run_in_query_pool(const std::function<void()>& job) {
  QueryPool* pool = the_pool();
  if (pool == nullptr) {
    job();
    return;
  }
  if (tls_in_query_pool) {
    job();
    return;
  }
  // From any other thread the job is queued on the pool's workers and the caller blocks until it ends; a
  // fault inside the job is raised again on the caller's thread.
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::exception_ptr failure;
  pool->arena->enqueue([&] {
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    done = true;
    done_signal.notify_one();
  });
  std::unique_lock lock(mutex);
  done_signal.wait(lock, [&] { return done; });
  if (failure) std::rethrow_exception(failure);
}

std::size_t calling_pool_width() {
  const int width = tbb::this_task_arena::max_concurrency();
  return width > 0 ? static_cast<std::size_t>(width) : 1;
}

}  // namespace tessel::graph::parallel
