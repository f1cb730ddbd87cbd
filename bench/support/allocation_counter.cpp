// Replaces the global allocation functions of every benchmark executable with counting versions.
#include "support/allocation_counter.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// One counter per thread stripe, each on its own cache line: a single shared counter made every allocation
// of a multi-threaded benchmark contend for one line, which cost the measured code a third of its time.
struct alignas(64) CounterStripe {
  std::atomic<std::uint64_t> count{0};
};
constexpr std::size_t kStripes = 64;
std::array<CounterStripe, kStripes> g_stripes;
std::atomic<std::size_t> g_next_stripe{0};

// Constant-initialized, so reading it needs no thread-local constructor (operator new may run before main).
thread_local std::size_t t_stripe = kStripes;

void count_allocation() noexcept {
  if (t_stripe == kStripes) t_stripe = g_next_stripe.fetch_add(1, std::memory_order_relaxed) % kStripes;
  g_stripes[t_stripe].count.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  count_allocation();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  count_allocation();
  const auto alignment = static_cast<std::size_t>(align);
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace vantrel::bench {
std::uint64_t allocation_count() noexcept {
  std::uint64_t total = 0;
  for (const CounterStripe& stripe : g_stripes) total += stripe.count.load(std::memory_order_relaxed);
  return total;
}
}  // namespace vantrel::bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
