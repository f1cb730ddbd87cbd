#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "graph/dir_graph/type_member_values.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

struct MemberReadCase {
  const char* name;
  std::size_t members;
  unsigned threads;
};

void PrintTo(const MemberReadCase& c, std::ostream* os) { *os << c.name; }

class MemberReads : public ::testing::TestWithParam<MemberReadCase> {};

// Members listed in descending order, so that an order taken from the reads or from the node numbers
// instead of the member list shows; a value per member that tells the members apart.
TEST_P(MemberReads, PlaceEveryMembersOwnValueOnceInMemberOrder) {
  std::vector<std::uint32_t> members(GetParam().members);
  for (std::size_t i = 0; i < members.size(); ++i) members[i] = static_cast<std::uint32_t>(3 * (members.size() - i));
  std::vector<std::uint32_t> placed_members;
  std::vector<std::uint64_t> placed_values;
  std::size_t prefetched = 0;
  std::size_t misaligned = 0;
  read_members_then_place<std::optional<std::uint64_t>>(
      members, GetParam().threads, [](std::uint32_t node) { return std::optional<std::uint64_t>(node * 10 + 1); },
      [&](const std::optional<std::uint64_t>& value) {
        // Asked for just before the placement of the member kMemberPlacementLookahead places earlier.
        const std::size_t ahead = placed_members.size() + kMemberPlacementLookahead;
        ++prefetched;
        if (ahead >= members.size() || value != std::uint64_t{members[ahead]} * 10 + 1) ++misaligned;
      },
      [&](std::optional<std::uint64_t>& value, std::uint32_t node) {
        placed_members.push_back(node);
        placed_values.push_back(value.value_or(0));
      });
  EXPECT_EQ(placed_members, members);
  ASSERT_EQ(placed_values.size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    ASSERT_EQ(placed_values[i], std::uint64_t{members[i]} * 10 + 1) << "member " << i;
  }
  EXPECT_EQ(misaligned, 0u);
  // Every member but the last few of each block is asked for ahead of its placement.
  const std::size_t block = kMemberReadRange * kMemberRangesPerThread * std::max(GetParam().threads, 1u);
  std::size_t expected_prefetches = 0;
  for (std::size_t first = 0; first < members.size(); first += block) {
    const std::size_t count = std::min(block, members.size() - first);
    expected_prefetches += count > kMemberPlacementLookahead ? count - kMemberPlacementLookahead : 0;
  }
  EXPECT_EQ(prefetched, expected_prefetches);
}

// One block holds kMemberReadRange * kMemberRangesPerThread members per thread.
constexpr std::size_t kBlockOfTwo = kMemberReadRange * kMemberRangesPerThread * 2;

INSTANTIATE_TEST_SUITE_P(Cases, MemberReads,
                         ::testing::Values(MemberReadCase{"none", 0, 4}, MemberReadCase{"one", 1, 4},
                                           MemberReadCase{"fewer_than_the_lookahead", kMemberPlacementLookahead - 1, 2},
                                           MemberReadCase{"one_thread_partial_ranges", kMemberReadRange + 5, 1},
                                           MemberReadCase{"exactly_one_block", kBlockOfTwo, 2},
                                           MemberReadCase{"blocks_and_a_tail", 2 * kBlockOfTwo + 3, 2},
                                           MemberReadCase{"no_thread_asked_for", 100, 0}),
                         test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::dir_graph
