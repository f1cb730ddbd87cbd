#include "graph/parallel/worker_team.hpp"

#include <exception>

namespace tessel::graph::parallel {

WorkerTeam::~WorkerTeam() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  threads_.clear();
}

void WorkerTeam::grow_to(unsigned helpers) noexcept {
  try {
    threads_.reserve(helpers);
    while (threads_.size() < helpers) {
      std::uint64_t step = 0;
      {
        std::lock_guard lock(mutex_);
        step = step_;
      }
      // A new helper waits for the step after the current one: grow_to is never called during a step.
      Thread helper = Thread::start([this, step] { serve(step); });
      if (!helper.started()) return;
      threads_.push_back(std::move(helper));  // cannot fail: the room was reserved
    }
  } catch (...) {
    // No memory for the helpers' bookkeeping: the team stays as it is, as when a thread is refused.
  }
}

void WorkerTeam::run(const std::function<void()>& helper_task, const std::function<void()>& own_task) {
  if (threads_.empty()) {
    own_task();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    task_ = &helper_task;
    running_ = threads_.size();
    ++step_;
  }
  wake_.notify_all();
  // The helpers run `helper_task` from the caller's frame: a fault of the own task waits for them too.
  std::exception_ptr fault;
  try {
    own_task();
  } catch (...) {
    fault = std::current_exception();
  }
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
  task_ = nullptr;
  if (!fault) fault = fault_;
  fault_ = nullptr;
  lock.unlock();
  if (fault) std::rethrow_exception(fault);
}

void WorkerTeam::serve(std::uint64_t seen) {
  for (;;) {
    const std::function<void()>* task = nullptr;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || step_ != seen; });
      if (stopping_) return;
      seen = step_;
      task = task_;
    }
    // A fault leaving a thread's body would end the process; it is handed to the step's caller instead.
    std::exception_ptr fault;
    try {
      (*task)();
    } catch (...) {
      fault = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (fault && !fault_) fault_ = std::move(fault);
    if (--running_ == 0) done_.notify_one();
  }
}

}  // namespace tessel::graph::parallel
