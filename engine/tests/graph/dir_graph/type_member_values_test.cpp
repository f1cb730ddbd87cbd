#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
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

// An item that counts the live copies of itself, so that an item constructed and never destroyed, or
// destroyed twice, shows in the count.
class Counted {
 public:
  Counted(std::atomic<long>& live, std::uint32_t node) : live_(&live), node_(node) { live_->fetch_add(1); }
  Counted(const Counted& other) : live_(other.live_), node_(other.node_) { live_->fetch_add(1); }
  Counted& operator=(const Counted&) = delete;
  ~Counted() { live_->fetch_sub(1); }
  std::uint32_t node() const { return node_; }

 private:
  std::atomic<long>* live_;
  std::uint32_t node_;
};

struct FailingBlockCase {
  const char* name;
  std::size_t members;
  unsigned threads;
  std::optional<std::size_t> read_fails_at;  // member position whose read throws
  std::optional<std::size_t> placement_fails_in;  // block whose placement throws
};

void PrintTo(const FailingBlockCase& c, std::ostream* os) { *os << c.name; }

class MemberBlockLifetimes : public ::testing::TestWithParam<FailingBlockCase> {};

// Every item a block reads is alive while the block is placed and destroyed exactly once afterwards, also when
// a read or a placement fails part way; the failure reaches the caller.
TEST_P(MemberBlockLifetimes, DestroyEveryItemOnceWhateverFails) {
  const FailingBlockCase& c = GetParam();
  std::vector<std::uint32_t> members(c.members);
  for (std::size_t i = 0; i < members.size(); ++i) members[i] = static_cast<std::uint32_t>(i);
  std::atomic<long> live{0};
  std::size_t blocks = 0;
  std::size_t placed = 0;
  std::size_t misplaced = 0;
  parallel::WorkerTeam team(c.threads > 0 ? c.threads - 1 : 0);
  const auto run = [&] {
    read_member_blocks<Counted>(
        members, c.threads, team,
        [&](std::uint32_t node) {
          if (c.read_fails_at == node) throw std::runtime_error("read failed");
          return Counted(live, node);
        },
        [&](std::span<Counted> items, std::span<const std::uint32_t> nodes) {
          EXPECT_EQ(live.load(), static_cast<long>(items.size())) << "block " << blocks;
          if (c.placement_fails_in == blocks) throw std::runtime_error("placement failed");
          for (std::size_t i = 0; i < items.size(); ++i) misplaced += items[i].node() != nodes[i];
          placed += items.size();
          ++blocks;
        });
  };
  if (c.read_fails_at || c.placement_fails_in) {
    EXPECT_THROW(run(), std::runtime_error);
  } else {
    run();
    EXPECT_EQ(placed, members.size());
  }
  EXPECT_EQ(misplaced, 0u);
  EXPECT_EQ(live.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemberBlockLifetimes,
    ::testing::Values(FailingBlockCase{"nothing_fails", 2 * kBlockOfTwo + 3, 2, std::nullopt, std::nullopt},
                      FailingBlockCase{"read_fails_in_the_first_range", 3 * kMemberReadRange, 2, 5, std::nullopt},
                      FailingBlockCase{"read_fails_in_a_later_range", 3 * kMemberReadRange, 2,
                                       2 * kMemberReadRange + 7, std::nullopt},
                      FailingBlockCase{"read_fails_in_the_second_block", kBlockOfTwo + 100, 2, kBlockOfTwo + 50,
                                       std::nullopt},
                      FailingBlockCase{"first_placement_fails", kBlockOfTwo + 100, 2, std::nullopt, 0},
                      FailingBlockCase{"last_placement_fails", kBlockOfTwo + 100, 2, std::nullopt, 1}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::dir_graph
