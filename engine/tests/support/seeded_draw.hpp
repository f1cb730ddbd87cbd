#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace tessel::testing {

// Draws without a library distribution (their results differ between standard libraries), so that every
// machine draws the same values from one seed.
class SeededDraw {
 public:
  explicit SeededDraw(std::uint64_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  bool one_in(std::size_t n) { return below(n) == 0; }
  template <class T>
  const T& pick(const std::vector<T>& pool) {
    return pool[below(pool.size())];
  }

 private:
  std::mt19937_64 rng_;
};

}  // namespace tessel::testing
