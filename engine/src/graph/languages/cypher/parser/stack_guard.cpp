#include "graph/languages/cypher/parser/stack_guard.hpp"

#include <pthread.h>

#include <cstdint>
#include <exception>

#include "graph/parallel/thread_start.hpp"

namespace tessel::graph::languages::cypher {

namespace {

constexpr std::size_t kSegmentBytes = 4 * 1024 * 1024;

// The lowest usable address of this thread's stack, read once per thread; 0 when it cannot be read.
std::uintptr_t stack_low_bound() {
  thread_local std::uintptr_t low = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t{0};
    void* addr = nullptr;
    std::size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::uintptr_t{0};
    return reinterpret_cast<std::uintptr_t>(addr);
  }();
  return low;
}

struct SegmentCall {
  const std::function<void()>* call;
  std::exception_ptr error;
};

void* run_segment(void* arg) {
  auto* segment = static_cast<SegmentCall*>(arg);
  try {
    (*segment->call)();
  } catch (...) {
    segment->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

std::size_t remaining_stack_bytes() {
  const std::uintptr_t low = stack_low_bound();
  if (low == 0) return 0;
  // The frame address, not a local's: under AddressSanitizer locals may live on a separate fake stack.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here > low ? here - low : 0;
}

void run_with_stack_guard(const std::function<void()>& call) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSegmentBytes);
  SegmentCall segment{&call, nullptr};
  pthread_t thread;
  if (tessel::graph::parallel::start_pthread(&thread, &attr, run_segment, &segment) != 0) {
    pthread_attr_destroy(&attr);
    // No segment to be had (a refused thread): the call runs here. It cannot fail instead, since copies and
    // releases of parsed trees run under this guard from destructors; the nesting limit bounds the depth.
    call();
    return;
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (segment.error) std::rethrow_exception(segment.error);
}

}  // namespace tessel::graph::languages::cypher
