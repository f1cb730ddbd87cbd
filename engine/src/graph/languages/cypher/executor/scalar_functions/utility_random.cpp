/*
 * Draws pseudo-random numbers from a generator kept per thread and formats them as a fraction or
 * UUID text. The first random_u64 on a thread seeds its state from the wall clock and a
 * process-wide counter; later draws advance that state without touching anything shared.
 * uuid_v4_text draws nothing and depends on its arguments alone.
 */
#include "graph/languages/cypher/executor/scalar_functions/utility_random.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;

// Counts seedings across threads, so that threads seeded within one clock tick still start apart.
std::atomic<std::uint64_t> seedings{0};

std::uint64_t splitmix64_finalise(std::uint64_t s) noexcept {
  s ^= s >> 30;
  s *= 0xBF58476D1CE4E5B9ULL;
  s ^= s >> 27;
  s *= 0x94D049BB133111EBULL;
  s ^= s >> 31;
  return s;
}

std::uint64_t fresh_seed() noexcept {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::uint64_t clock = nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0;
  const std::uint64_t k = seedings.fetch_add(1, std::memory_order_relaxed);
  // Odd, so never the all-zero state that xorshift cannot leave.
  return splitmix64_finalise(clock + k * kGoldenGamma) | 1;
}

// Zero means not yet seeded; a seeded state is never zero.
thread_local std::uint64_t state = 0;

}  // namespace

std::uint64_t random_u64() noexcept {
  if (state == 0) state = fresh_seed();
  std::uint64_t x = state;
  // The three shifts are an invertible step, so a nonzero state stays nonzero and the seeding test
  // above does not fire again.
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  state = x;
  return x;
}

std::pair<std::uint64_t, std::uint64_t> random_u128() noexcept {
  const std::uint64_t first = random_u64();
  const std::uint64_t second = random_u64();
  return {first, second};
}

// Dropping 11 bits leaves an integer up to 2^53 - 1, which a double holds exactly, so the result
// stays below 1.
double random_unit_interval() noexcept { return static_cast<double>(random_u64() >> 11) * 0x1.0p-53; }

std::string uuid_v4_text(std::uint64_t high, std::uint64_t low) {
  char text[37];
  // The masks overwrite six of the 128 bits: a third group of 0x1abc prints as 4abc, and the
  // fourth starts with 8, 9, a or b.
  std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx",
                static_cast<unsigned long long>(high >> 32), static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                static_cast<unsigned long long>((high & 0x0FFF) | 0x4000),
                static_cast<unsigned long long>(((low >> 48) & 0x3FFF) | 0x8000),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return std::string(text, 36);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
