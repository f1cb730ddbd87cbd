#pragma once

#include <cstdint>

namespace vantrel::bench {

// Every benchmark executable links a global operator new that counts heap allocations (all threads, relaxed
// atomics striped by thread). Read the counter around the timed loop to report allocations per operation.
std::uint64_t allocation_count() noexcept;

// Allocations made since construction.
class AllocationCounter {
 public:
  AllocationCounter() noexcept : start_(allocation_count()) {}
  std::uint64_t allocations() const noexcept { return allocation_count() - start_; }

 private:
  std::uint64_t start_;
};

}  // namespace vantrel::bench
