#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "graph/parallel/thread_start.hpp"

namespace tessel::graph::parallel {

// Helper threads kept for one job of several parallel steps, each step handed to all of them at once. A job
// that faults in a large fresh heap (a load) starts its helpers before it does: starting a thread maps its
// stack, and that mapping waits behind every page fault in flight, which cost each step that started its own
// threads 10-20 ms.
//
// Steps are run one at a time from the thread that owns the team; a task must not start a step of its own
// team. A task that throws does not end the process: once every helper has finished the step, `run` raises
// the own task's exception again, or else the first one a helper raised.
//
// A helper that cannot start (the system refuses its thread) is simply not there: the team runs its steps with
// the helpers it has, down to none, when the calling thread does all the work.
class WorkerTeam {
 public:
  explicit WorkerTeam(unsigned helpers = 0) { grow_to(helpers); }
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  // The helpers that started.
  unsigned helpers() const noexcept { return static_cast<unsigned>(threads_.size()); }
  // Starts helpers until there are `helpers` of them, or until the system refuses one; a team never shrinks.
  void grow_to(unsigned helpers) noexcept;

  // Runs `helper_task` on every helper and `own_task` on the calling thread; returns (or raises a task's fault)
  // once all have returned.
  void run(const std::function<void()>& helper_task, const std::function<void()>& own_task);

 private:
  void serve(std::uint64_t seen);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  // Guarded by mutex_: the task of step `step_`, and the helpers still running it.
  const std::function<void()>* task_ = nullptr;
  std::uint64_t step_ = 0;
  std::size_t running_ = 0;
  std::exception_ptr fault_;  // the first fault a helper raised in the current step
  bool stopping_ = false;
  // Last, so that it is destroyed first: the helpers are gone before the state they wait on.
  std::vector<Thread> threads_;
};

}  // namespace tessel::graph::parallel
