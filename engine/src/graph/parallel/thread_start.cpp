/*
 * Starts threads so that a refusal comes back as a value, and carries a body's exception to
 * whoever joins. Both start paths draw on one process-wide allowance, and a Thread's State passes
 * the body in and its fault out.
 */
#include "graph/parallel/thread_start.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace tessel::graph::parallel {
namespace {

// Thread starts left before refusals begin; negative while no refusal is in force.
std::atomic<std::int64_t> starts_left{-1};

// True when a refusal is in force and its allowance is spent; otherwise spends one start of it.
bool start_refused() noexcept {
  // With an allowance of 2, two starts take it to 1 and 0 and the third is refused; -1 skips the
  // loop and refuses nothing. A failed exchange reloads `left`, so racing starts cannot spend the
  // same one.
  std::int64_t left = starts_left.load(std::memory_order_relaxed);
  while (left > 0) {
    if (starts_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return false;
  }
  return left == 0;
}

}  // namespace

bool thread_start_allowed() noexcept { return !start_refused(); }

int start_pthread(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument) noexcept {
  if (start_refused()) return EAGAIN;
  return ::pthread_create(thread, attributes, body, argument);
}

struct Thread::State {
  std::function<void()> body;
  std::exception_ptr fault;
};

namespace {

void* thread_main(void* argument) {
  auto* state = static_cast<Thread::State*>(argument);
  try {
    state->body();
  } catch (...) {
    state->fault = std::current_exception();
  }
  return nullptr;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), state_(std::move(other.state_)), joined_fault_(std::move(other.joined_fault_)) {}

Thread::Thread() noexcept = default;

Thread::~Thread() { join(); }

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // The old thread still uses the old State, so it must end before that is replaced.
    join();
    handle_ = other.handle_;
    state_ = std::move(other.state_);
    joined_fault_ = std::move(other.joined_fault_);
  }
  return *this;
}

Thread Thread::start(std::function<void()> body, std::size_t stack_bytes) {
  Thread thread;
  auto state = std::make_unique<State>(State{std::move(body), nullptr});
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return thread;
  int error = stack_bytes != 0 ? ::pthread_attr_setstacksize(&attributes, stack_bytes) : 0;
  // The new thread borrows the State by raw pointer. Its heap address stays put when the Thread is
  // moved.
  if (error == 0) error = start_pthread(&thread.handle_, &attributes, thread_main, state.get());
  ::pthread_attr_destroy(&attributes);
  if (error == 0) thread.state_ = std::move(state);
  return thread;
}

void Thread::join() noexcept {
  if (!state_) return;
  ::pthread_join(handle_, nullptr);
  // The fault is read only after pthread_join, when the thread can no longer write it, and moved
  // out before the State is freed.
  joined_fault_ = std::move(state_->fault);
  state_.reset();
}

std::exception_ptr Thread::fault() const noexcept { return joined_fault_; }

SideTask::SideTask(std::function<void()> body, std::size_t stack_bytes) {
  // `body` is passed as a copy, so it is still here to keep for join() if the start is refused.
  thread_ = Thread::start(body, stack_bytes);
  if (!thread_.started()) body_ = std::move(body);
}

void SideTask::join() {
  if (joined_) return;
  // Set before the body runs or its fault is raised, so a second join() neither runs nor raises it
  // again.
  joined_ = true;
  if (!thread_.started()) {
    body_();
    return;
  }
  thread_.join();
  if (const std::exception_ptr fault = thread_.fault()) std::rethrow_exception(fault);
}

ThreadStartRefusal::ThreadStartRefusal(unsigned allowed) { starts_left.store(allowed, std::memory_order_relaxed); }

ThreadStartRefusal::~ThreadStartRefusal() { starts_left.store(-1, std::memory_order_relaxed); }

}  // namespace tessel::graph::parallel
