#include "graph/parallel/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "graph/parallel/thread_start.hpp"

namespace tessel::graph::parallel {

// One parallel job. It lives on the submitting thread's stack; a worker touches it only while it is counted in
// `users`, and the submitter returns only once the job has left the queue and `users` is back to zero.
struct WorkerPool::Job {
  void (*run)(void*, std::size_t) = nullptr;
  void* context = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  unsigned users = 0;  // guarded by Shared::mutex
  std::mutex fault_mutex;
  std::vector<ItemFault> faults;
  bool lost_to_memory = false;  // a fault could not be recorded for want of memory; guarded by fault_mutex

  // Claims and runs items until none is left.
  void work() {
    for (std::size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
      try {
        run(context, index);
      } catch (const std::bad_alloc& fault) {
        record_fault(index, fault.what(), true);
      } catch (const std::exception& fault) {
        record_fault(index, fault.what());
      } catch (...) {
        record_fault(index, "unknown fault");
      }
    }
  }

  bool exhausted() const { return next.load() >= count; }

  // Runs on a worker: nothing may leave it, not even a failed allocation of the record itself.
  void record_fault(std::size_t index, const char* message, bool out_of_memory = false) noexcept {
    std::lock_guard lock(fault_mutex);
    try {
      faults.push_back(ItemFault{index, message, out_of_memory});
    } catch (...) {
      lost_to_memory = true;
    }
  }
};

struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable job_released;
  std::deque<Job*> queue;
  bool stopping = false;

  // Drops `job` from the queue if it is still there. Requires `mutex`.
  void unqueue(Job* job) {
    auto found = std::find(queue.begin(), queue.end(), job);
    if (found != queue.end()) queue.erase(found);
  }

  // Runs `job` as one of its users and releases it. Requires `lock` held on entry; holds it on exit.
  void take_part(Job* job, std::unique_lock<std::mutex>& lock) {
    ++job->users;
    lock.unlock();
    job->work();
    lock.lock();
    unqueue(job);  // every item is claimed now
    if (--job->users == 0) job_released.notify_all();
  }
};

namespace {

thread_local const WorkerPool::Shared* current_pool = nullptr;

struct WorkerStart {
  std::shared_ptr<WorkerPool::Shared> shared;
  std::string name;
};

void* worker_main(void* argument) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(argument));
  pthread_setname_np(pthread_self(), start->name.c_str());
  WorkerPool::Shared& shared = *start->shared;
  current_pool = &shared;
  std::unique_lock lock(shared.mutex);
  for (;;) {
    shared.work_ready.wait(lock, [&] { return shared.stopping || !shared.queue.empty(); });
    if (shared.queue.empty()) return nullptr;  // stopping
    shared.take_part(shared.queue.front(), lock);
  }
}

}  // namespace

std::string WorkerPool::thread_name(std::string_view prefix, unsigned index) {
  constexpr std::size_t kLinuxNameBytes = 15;
  const std::string digits = std::to_string(index);
  const std::size_t prefix_bytes = std::min(prefix.size(), kLinuxNameBytes - digits.size());
  return std::string(prefix.substr(0, prefix_bytes)) + digits;
}

WorkerPool::WorkerPool(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

std::expected<std::unique_ptr<WorkerPool>, std::string> WorkerPool::create(unsigned width, std::string_view name_prefix,
                                                                          std::size_t stack_bytes) {
  std::unique_ptr<WorkerPool> pool(new WorkerPool(std::make_shared<Shared>()));
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(std::strerror(error));
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  for (unsigned index = 0; error == 0 && index < std::max(width, 1u); ++index) {
    auto* start = new WorkerStart{pool->shared_, thread_name(name_prefix, index)};
    pthread_t thread;
    error = start_pthread(&thread, &attributes, worker_main, start);
    if (error != 0) {
      delete start;
      break;
    }
    pool->threads_.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(std::strerror(error));  // the destructor joins what did start
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->work_ready.notify_all();
  for (pthread_t thread : threads_) pthread_join(thread, nullptr);
}

bool WorkerPool::owns_current_thread() const { return current_pool == shared_.get(); }

std::vector<ItemFault> WorkerPool::run_job(std::size_t count, void (*run)(void*, std::size_t), void* context) {
  Job job;
  job.run = run;
  job.context = context;
  job.count = count;
  if (count == 0) return {};
  std::unique_lock lock(shared_->mutex);
  shared_->queue.push_back(&job);
  shared_->work_ready.notify_all();
  if (owns_current_thread()) shared_->take_part(&job, lock);
  shared_->job_released.wait(lock, [&] { return job.users == 0 && job.exhausted(); });
  shared_->unqueue(&job);
  lock.unlock();
  if (job.lost_to_memory) throw std::bad_alloc();
  std::sort(job.faults.begin(), job.faults.end(),
            [](const ItemFault& a, const ItemFault& b) { return a.index < b.index; });
  return std::move(job.faults);
}

}  // namespace tessel::graph::parallel
