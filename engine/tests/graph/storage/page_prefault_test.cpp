#include "graph/storage/page_prefault.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tessel::graph::storage {
namespace {

// Pages are faulted in while another thread writes the same memory: whatever the prefault threads reach
// first, every byte keeps what the writer put there. Ranges not aligned to pages, one too small to be
// taken, and more threads than pieces.
struct PrefaultCase {
  std::string name;
  std::size_t bytes;
  std::size_t offset;
  unsigned threads;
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
                                           PrefaultCase{"NoThreads", 8u << 20, 0, 0}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
