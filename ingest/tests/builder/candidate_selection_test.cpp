/*
 * Checks that asking a selection whether a narrowing would keep anything agrees with doing that
 * narrowing. Two selections over the same candidate texts get the same first narrowing; then one
 * is asked with `any_kept` and the other is narrowed with the same arguments. Both must give the
 * case's answer, and the asked one must keep its size. The cases lie on both sides of
 * `kIndexedCandidates`, since long lists go by position and short ones by the passing test.
 */
#include "builder/call_edges/candidate_selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/param_names.hpp"

namespace vantrel::ingest::call_edges {
namespace {

struct KeptCase {
  std::string name;
  std::size_t top_size;                    // top-level candidates "t0", "t1", ...; the nested ones are "n0", "n1"
  std::vector<std::uint32_t> narrowed_to;  // top-level positions kept first; none: the whole list stays selected
  bool keep_nested_first;                  // the first narrowing keeps "n1" too
  std::vector<std::uint32_t> positions;    // what is then asked about
  // "none" equals no candidate, so a case using it can be kept through its positions alone.
  std::string passing;                     // the one candidate the test then passes
  bool kept;
};
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }
class AnyKept : public ::testing::TestWithParam<KeptCase> {};

// Whether anything would be kept is what narrowing says, and asking leaves the selection as it was.
TEST_P(AnyKept, IsWhetherNarrowingWouldKeepACandidate) {
  const KeptCase& c = GetParam();
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < c.top_size; ++i) texts.push_back("t" + std::to_string(i));
  texts.push_back("n0");
  texts.push_back("n1");
  // Views are taken after the last push_back, because growing `texts` could move the strings and
  // leave earlier views dangling.
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const std::span<const std::string_view> top = std::span(views).first(c.top_size);
  const std::span<const std::string_view> nested = std::span(views).subspan(c.top_size);
  const auto passes = [&](std::string_view candidate) { return candidate == c.passing; };
  const auto fresh = [&](Selection& list) {
    if (c.narrowed_to.empty()) return;
    // On an indexed list the positions pick the top-level candidates and this test speaks for the
    // nested ones. A short list does not read positions, so there the same candidates must be
    // matched by their text.
    const auto first = [&](std::string_view candidate) {
      return (c.keep_nested_first && candidate == "n1") ||
             (!list.indexed() && std::any_of(c.narrowed_to.begin(), c.narrowed_to.end(),
                                             [&](std::uint32_t p) { return candidate == texts[p]; }));
    };
    ASSERT_NE(list.narrow(c.narrowed_to, first), 0u);
  };
  Selection asked(top, nested);
  fresh(asked);
  const std::size_t before = asked.size();
  EXPECT_EQ(asked.any_kept(c.positions, passes), c.kept);
  EXPECT_EQ(asked.size(), before);
  // Narrowing changes the selection, so it runs on a second one prepared the same way.
  Selection narrowed(top, nested);
  fresh(narrowed);
  EXPECT_EQ(narrowed.narrow(c.positions, passes) != 0, c.kept);
}

constexpr std::size_t kLong = kIndexedCandidates + 4;
constexpr std::size_t kShort = kIndexedCandidates - 4;

// With 2, 5 and 9 selected, positions 1 and 5 keep something because 5 is in both; 1, 3 and 10
// share nothing with the selection.
INSTANTIATE_TEST_SUITE_P(
    Selections, AnyKept,
    ::testing::Values(
        KeptCase{"whole_list_and_positions", kLong, {}, false, {3}, "none", true},
        KeptCase{"whole_list_no_positions_nested_passes", kLong, {}, false, {}, "n0", true},
        KeptCase{"whole_list_nothing", kLong, {}, false, {}, "none", false},
        KeptCase{"narrowed_and_a_position_still_selected", kLong, {2, 5, 9}, false, {1, 5}, "none", true},
        KeptCase{"narrowed_and_positions_no_longer_selected", kLong, {2, 5, 9}, false, {1, 3, 10}, "none", false},
        KeptCase{"narrowed_and_a_nested_candidate_still_selected", kLong, {2}, true, {}, "n1", true},
        KeptCase{"narrowed_and_a_nested_candidate_no_longer_selected", kLong, {2}, true, {}, "n0", false},
        KeptCase{"short_list_reads_candidates_not_positions", kShort, {}, false, {3}, "none", false},
        KeptCase{"short_list_candidate_passes", kShort, {}, false, {}, "t3", true},
        KeptCase{"short_list_narrowed_candidate_no_longer_selected", kShort, {2, 5}, false, {}, "t3", false}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::call_edges
