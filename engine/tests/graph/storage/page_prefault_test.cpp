#include "graph/storage/page_prefault.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "graph/parallel/thread_start.hpp"

namespace tessel::graph::storage {
namespace {

// Pages are faulted in while another thread writes the same memory: whatever the prefault threads reach
// first, every byte keeps what the writer put there. Ranges not aligned to pages, one too small to be
// taken, more threads than pieces, and threads the system refuses (the writer then faults the pages itself).
struct PrefaultCase {
  std::string name;
  std::size_t bytes;
  std::size_t offset;
  unsigned threads;
  std::optional<unsigned> threads_allowed = std::nullopt;
};

void PrintTo(const PrefaultCase& c, std::ostream* out) { *out << c.name; }

class PagePrefaultFill : public ::testing::TestWithParam<PrefaultCase> {};

TEST_P(PagePrefaultFill, WriterSeesOnlyItsOwnBytes) {
  const auto& c = GetParam();
  auto memory = std::make_unique_for_overwrite<std::byte[]>(c.bytes + c.offset + 64);
  const std::span<std::byte> range(memory.get() + c.offset, c.bytes);
  // The first half is written before the prefault starts, the second while it runs.
  for (std::size_t i = 0; i < c.bytes / 2; ++i) range[i] = static_cast<std::byte>(i * 7 + 3);
  {
    const std::span<std::byte> ranges[] = {range};
    std::optional<parallel::ThreadStartRefusal> refusal;
    if (c.threads_allowed) refusal.emplace(*c.threads_allowed);
    PagePrefault prefault(ranges, c.threads);
    for (std::size_t i = c.bytes / 2; i < c.bytes; ++i) range[i] = static_cast<std::byte>(i * 7 + 3);
  }
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < c.bytes; ++i) wrong += range[i] != static_cast<std::byte>(i * 7 + 3);
  EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PagePrefaultFill,
                         ::testing::Values(PrefaultCase{"SixteenMegabytesOnTwoThreads", 16u << 20, 0, 2},
                                           PrefaultCase{"UnalignedStartAndEnd", (9u << 20) + 123, 77, 3},
                                           PrefaultCase{"TooSmallToTake", 1u << 20, 5, 2},
                                           PrefaultCase{"MoreThreadsThanPieces", 5u << 20, 0, 16},
                                           PrefaultCase{"NoThreads", 8u << 20, 0, 0},
                                           PrefaultCase{"AllThreadsRefused", 16u << 20, 0, 4, 0},
                                           PrefaultCase{"SomeThreadsRefused", 16u << 20, 0, 4, 1}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
