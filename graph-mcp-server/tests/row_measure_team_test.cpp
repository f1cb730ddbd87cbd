#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "graph/parallel/thread_start.hpp"
#include "tools/row_measure_team.hpp"

namespace tessel::mcp::tools {
namespace {

// Counts how often each part ran.
struct PartCounts {
  explicit PartCounts(std::size_t parts) : counts(std::make_unique<std::atomic<int>[]>(parts)), size(parts) {}
  void operator()(std::size_t part) const { counts[part].fetch_add(1); }
  void expect_each_once() const {
    for (std::size_t part = 0; part < size; ++part) EXPECT_EQ(counts[part].load(), 1) << "part " << part;
  }
  std::unique_ptr<std::atomic<int>[]> counts;
  std::size_t size;
};

// However many parts, and whether the helpers run, are refused or are busy with another answer, every part
// runs exactly once before the call returns.
class RowMeasureTeamParts : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RowMeasureTeamParts, RunEachPartOnceOnTheTeam) {
  RowMeasureTeam team;
  for (int answer = 0; answer < 3; ++answer) {  // the helpers kept from one answer serve the next
    const PartCounts counts(GetParam());
    team.run(GetParam(), [&](std::size_t part) { counts(part); });
    counts.expect_each_once();
  }
}

TEST_P(RowMeasureTeamParts, RunEachPartOnceWhenNoHelperCanStart) {
  RowMeasureTeam team;
  const graph::parallel::ThreadStartRefusal refusal;
  const PartCounts counts(GetParam());
  team.run(GetParam(), [&](std::size_t part) { counts(part); });
  counts.expect_each_once();
}

TEST_P(RowMeasureTeamParts, RunEachPartOnceWithoutATeam) {
  const PartCounts counts(GetParam());
  run_row_parts(nullptr, GetParam(), [&](std::size_t part) { counts(part); });
  counts.expect_each_once();
}

INSTANTIATE_TEST_SUITE_P(Parts, RowMeasureTeamParts, ::testing::Values(0, 1, 2, 3, 4, 5, 64));

// Two answers at once: one has the helpers, the other measures on its own thread; neither loses or repeats a
// part, whichever comes first.
TEST(RowMeasureTeam, TwoAnswersAtOnceEachRunEveryPartOnce) {
  RowMeasureTeam team;
  constexpr std::size_t kParts = 4;
  for (int round = 0; round < 20; ++round) {
    const PartCounts first(kParts);
    const PartCounts second(kParts);
    std::thread other([&] { team.run(kParts, [&](std::size_t part) { second(part); }); });
    team.run(kParts, [&](std::size_t part) { first(part); });
    other.join();
    first.expect_each_once();
    second.expect_each_once();
  }
}

// A part's fault reaches the caller once the other parts have ended; the team serves the next answer.
TEST(RowMeasureTeam, RaisesAPartsFaultAndServesTheNextAnswer) {
  RowMeasureTeam team;
  const PartCounts counts(4);
  EXPECT_THROW(team.run(4,
                        [&](std::size_t part) {
                          counts(part);
                          if (part == 2) throw std::bad_alloc();
                        }),
               std::bad_alloc);
  const PartCounts next(4);
  team.run(4, [&](std::size_t part) { next(part); });
  next.expect_each_once();
}

}  // namespace
}  // namespace tessel::mcp::tools
