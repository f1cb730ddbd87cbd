#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

// Starting a thread can be refused at any moment: its stack is taken from the address space, which a process
// limit or an exhausted memory may deny, and the system caps the threads of a user. std::thread answers a
// refusal with an exception, which thrown from a constructor, a destructor or a worker ends the process. Every
// thread the engine starts therefore goes through `start_pthread` or `Thread::start`, which answer a refusal as
// a value; their callers then do the work with the threads they did get, at the least the calling thread.
namespace tessel::graph::parallel {

// False while a ThreadStartRefusal is in force and its allowance is spent; otherwise spends one start of it.
// For the starts that go through the standard library (std::async), which asks the system itself.
bool thread_start_allowed() noexcept;

// pthread_create, answering EAGAIN while a ThreadStartRefusal is in force.
int start_pthread(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument) noexcept;

// A joinable thread. Unlike std::thread it can be given a stack size, and a refused start leaves it empty
// instead of raising.
class Thread {
 public:
  Thread() noexcept;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Waits for a started thread.
  ~Thread();

  // Runs `body` on a new thread with `stack_bytes` of stack (0: the platform's default for new threads). An
  // empty Thread when the start was refused; `body` has not run then. A fault leaving `body` is kept for
  // `fault`, never raised on the thread.
  static Thread start(std::function<void()> body, std::size_t stack_bytes = 0);

  bool started() const noexcept { return state_ != nullptr; }
  // Waits for the body's end; nothing when the thread never started or has been joined.
  void join() noexcept;
  // After `join`: the exception that left the body, if any.
  std::exception_ptr fault() const noexcept;

  struct State;

 private:
  pthread_t handle_{};
  std::unique_ptr<State> state_;
  std::exception_ptr joined_fault_;
};

// Work done beside the calling thread on a thread of its own, or, when no thread can start, by the calling
// thread itself at `join`.
class SideTask {
 public:
  explicit SideTask(std::function<void()> body, std::size_t stack_bytes = 0);
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;
  // Waits for a started thread. A body whose thread never started and that was never joined does not run:
  // the caller is leaving on a fault of its own.
  ~SideTask() = default;

  // Returns once the body has run (running it here when its thread never started) and raises its fault.
  void join();
  bool on_own_thread() const noexcept { return thread_.started(); }

 private:
  std::function<void()> body_;
  Thread thread_;
  bool joined_ = false;
};

// Test injection: while one is alive, thread starts through this file are refused, process-wide, after the
// first `allowed` of them. Refusals cannot nest.
class ThreadStartRefusal {
 public:
  explicit ThreadStartRefusal(unsigned allowed = 0);
  ~ThreadStartRefusal();
  ThreadStartRefusal(const ThreadStartRefusal&) = delete;
  ThreadStartRefusal& operator=(const ThreadStartRefusal&) = delete;
};

}  // namespace tessel::graph::parallel
