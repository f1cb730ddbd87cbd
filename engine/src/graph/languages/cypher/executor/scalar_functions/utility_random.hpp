#pragma once

#include <cstdint>
#include <string>
#include <utility>

// The random source of rand() and randomUUID(): one xorshift64 state per thread, so that rows evaluated on
// several workers never contend for it. Not for secrets: a state is seeded from the clock.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

// The next draw of the calling thread's generator, seeding it on the thread's first draw.
std::uint64_t random_u64() noexcept;

// Two consecutive draws of the calling thread's generator, the first as `first`.
std::pair<std::uint64_t, std::uint64_t> random_u128() noexcept;

// A double in [0, 1) from the 53 high bits of one draw.
double random_unit_interval() noexcept;

// The RFC 4122 version-4 text of 128 random bits: lower-case hexadecimal groups 8-4-4-4-12, the version digit 4
// and the variant bits 10.
std::string uuid_v4_text(std::uint64_t high, std::uint64_t low);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
