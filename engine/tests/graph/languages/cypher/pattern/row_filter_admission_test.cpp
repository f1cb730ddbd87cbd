/*
 * Tests which nodes and relationships a row filter lets through, given optional slot bitmaps and
 * valid-time guards, along with two small helpers for endpoint messages and text-pair lookup. The
 * fixture builds a fresh four-node graph for each test and a filter that guards one of its two
 * node types. The tests then combine that filter's guards with bitmaps of their own, so that each
 * refusal can be traced to a bit, a guard or a missing relationship.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/storage/backend_writes.hpp"
#include "support/shared_graphs.hpp"

// The admission tests handed to retrieval and traversals: a node by its slot bit and its guards, a
// relationship by its edge index alone, and the label and lookup their messages use.
namespace tessel::graph::languages::cypher::pattern {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using features::temporal::ValidInstant;
using features::temporal::ValidityConvention;
using features::temporal::testing::date;
using features::temporal::testing::day;
using statement::testing::add_edge;
using statement::testing::frame_of;
using statement::testing::node_of;
using storage::InternedKey;

// Nodes f1 (valid), f2 (expired) of a guarded type F, g1 of an unguarded type G titled "a", and g2 without a
// title; every relationship is of type CALLS.
class AdmissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph_ = tessel::testing::new_empty_graph();
    auto f = mutation::add_nodes_batch(
        *graph_,
        frame_of({"id", "name", "vf", "vt"},
                 {{Value::string("f1"), Value::string("one"), date(2020, 1, 1), Value::null()},
                  {Value::string("f2"), Value::string("two"), date(2018, 1, 1), date(2019, 1, 1)}}),
        "F", "id", "name", std::nullopt);
    // A fatal failure here ends the set-up and skips the test body, so the node lookups below
    // never run on a graph that failed to load.
    ASSERT_TRUE(f.has_value());
    auto g = mutation::add_nodes_batch(
        *graph_, frame_of({"id", "name"}, {{Value::string("g1"), Value::string("a")}, {Value::string("g2"), Value::null()}}),
        "G", "id", "name", std::nullopt);
    ASSERT_TRUE(g.has_value());
    f1_ = node_of(*graph_, "F", "f1");
    f2_ = node_of(*graph_, "F", "f2");
    g1_ = node_of(*graph_, "G", "g1");
    g2_ = node_of(*graph_, "G", "g2");

    // f1 is valid from 2020-01-01 with no end, so it holds on this day; f2 ended on 2019-01-01 and
    // does not. Neither bound falls on the instant itself.
    guarded_.instant = ValidInstant::date(day(2020, 6, 1));
    NodeGuard guard;
    // The guard applies to type F alone, which is why g1 and g2 pass without having any dates.
    guard.label = InternedKey::from_name("F");
    guard.bounds.from = "vf";
    guard.bounds.to = "vt";
    // The bounds carry each property both as a name and as an interned key; the two must refer to
    // the same property.
    guard.bounds.from_key = InternedKey::from_name("vf");
    guard.bounds.to_key = InternedKey::from_name("vt");
    guard.bounds.convention = ValidityConvention::HalfOpen;
    guarded_.node_guards.push_back(guard);
  }

  EdgeIndex edge(NodeIndex from, NodeIndex to) {
    add_edge(*graph_, from, to, "CALLS");
    // The index is taken as the count less one, which holds only while relationships fill
    // consecutive slots. Create every relationship a test needs before removing one.
    return static_cast<EdgeIndex>(storage::storage_edge_count(graph_backend(*graph_)) - 1);
  }

  // A bitmap over `length` slots with every bit set except those of `cleared`.
  static std::shared_ptr<const SlotBitmap> bitmap(std::uint64_t length, std::vector<std::uint64_t> cleared) {
    auto out = std::make_shared<SlotBitmap>(SlotBitmap::all_admitted(length));
    for (const std::uint64_t slot : cleared) out->hide(slot);
    return out;
  }

  dir_graph::SharedGraph graph_;
  NodeIndex f1_ = 0;
  NodeIndex f2_ = 0;
  NodeIndex g1_ = 0;
  NodeIndex g2_ = 0;
  // Holds an instant and a guard but no bitmap; the tests add bitmaps to filters of their own.
  RowFilter guarded_;
};

TEST_F(AdmissionTest, NodeAdmissionTakesTheSlotBitThenTheGuards) {
  struct Case {
    std::string label;
    bool guards;
    // Without a value the filter gets no bitmap at all, which is not the same as a bitmap with
    // nothing cleared.
    std::optional<std::pair<std::uint64_t, std::vector<std::uint64_t>>> slots;  // length, cleared slots
    NodeIndex node;
    bool want;
  };
  // A bitmap of length f2_ covers slots 0 to f2_ - 1, so f2 is the first slot past its end. Length
  // 64 leaves ample room for the four nodes.
  const std::vector<Case> cases = {
      {"no bitmap, valid under its guard", true, std::nullopt, f1_, true},
      {"no bitmap, expired under its guard", true, std::nullopt, f2_, false},
      {"unguarded type", true, std::nullopt, g1_, true},
      // f2 lies beyond the bitmap: admitted by the bits, refused by its guard.
      {"beyond the bitmap, the guard refuses", true, std::pair{std::uint64_t{f2_}, std::vector<std::uint64_t>{}}, f2_,
       false},
      {"beyond the bitmap without guards", false, std::pair{std::uint64_t{f2_}, std::vector<std::uint64_t>{}}, f2_, true},
      // With the bit set and no guards the expired node is admitted: no bound is read.
      {"bit set, no guards", false, std::pair{std::uint64_t{64}, std::vector<std::uint64_t>{}}, f2_, true},
      {"bit cleared, no guards", false, std::pair{std::uint64_t{64}, std::vector<std::uint64_t>{g1_}}, g1_, false},
      {"bit cleared refuses before the guard", true, std::pair{std::uint64_t{64}, std::vector<std::uint64_t>{f1_}}, f1_,
       false},
  };
  for (const Case& c : cases) {
    RowFilter filter;
    // Set even when the case has no guards: the instant alone refuses nobody, as the expired f2
    // shows.
    filter.instant = guarded_.instant;
    if (c.guards) filter.node_guards = guarded_.node_guards;
    if (c.slots) filter.admitted_nodes = bitmap(c.slots->first, c.slots->second);
    EXPECT_EQ(filter_admits_node(filter, *graph_, c.node), c.want) << c.label;
  }
}

TEST_F(AdmissionTest, EdgeIndexAdmissionNeedsALiveRelationshipAndAdmittedEnds) {
  const EdgeIndex to_valid = edge(g1_, f1_);
  const EdgeIndex to_expired = edge(g1_, f2_);
  const EdgeIndex removed = edge(f1_, g1_);
  // Removed only after all three indices are taken, leaving a vacant slot whose old index must be
  // refused.
  ASSERT_TRUE(storage::storage_remove_edge(graph_backend_for_write(*graph_), removed).has_value());
  struct Case {
    std::string label;
    EdgeIndex edge;
    bool want;
  };
  const std::vector<Case> cases = {
      {"both ends admitted", to_valid, true},
      {"an end its guard refuses", to_expired, false},
      {"a vacant slot", removed, false},
      {"past the last slot", removed + 100, false},
  };
  for (const Case& c : cases) EXPECT_EQ(hop_admits_edge_index(guarded_, *graph_, c.edge), c.want) << c.label;

  // With a relationship bitmap and no guards the outcomes swap: the cleared bit refuses `to_valid`
  // although both its ends are admitted, and `to_expired` passes because nothing checks f2's
  // dates.
  RowFilter slots_only;
  slots_only.admitted_relationships = bitmap(64, {to_valid});
  EXPECT_FALSE(hop_admits_edge_index(slots_only, *graph_, to_valid));
  EXPECT_TRUE(hop_admits_edge_index(slots_only, *graph_, to_expired));
}

// The title comes from the "name" column, and g2's null title prints as '?'. The relationship type
// is printed as passed in: the graph holds no DEFINES relationship.
TEST_F(AdmissionTest, RelationshipLabelNamesBothEndsByTitle) {
  EXPECT_EQ(describe_relationship_endpoints(*graph_, "CALLS", g1_, g2_),
            "CALLS relationship from node 'a' to node '?'");
  EXPECT_EQ(describe_relationship_endpoints(*graph_, "DEFINES", f1_, g1_),
            "DEFINES relationship from node 'one' to node 'a'");
}

TEST(TextPairKey, FindsOnlyTheExactPair) {
  const std::map<std::pair<std::string, std::string>, int> stores{{{"Function", "summary"}, 1}, {{"File", "body"}, 2}};
  struct Case {
    std::string first;
    std::string second;
    bool want;
  };
  // The misses include a pair made from halves of two different keys and a key with its halves
  // swapped, so matching each half separately or ignoring order would fail.
  const std::vector<Case> cases = {
      {"Function", "summary", true}, {"File", "body", true},  {"Function", "body", false},
      {"summary", "Function", false}, {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_text_pair_key(stores, c.first, c.second), c.want) << c.first << c.second;
  EXPECT_EQ(stores.size(), 2u);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern
