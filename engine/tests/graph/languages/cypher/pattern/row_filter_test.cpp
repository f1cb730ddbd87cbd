/*
 * Decides single intervals from a table first, then runs the node, relationship and hop guards
 * over a small graph with a hand-built filter. The fixture builds a new graph and filter for each
 * test, so a test may add nodes, relationships or bitmaps without touching the others.
 * Relationships go in through edge(), whose returned slot is what the guard calls take, and
 * admits() pairs that slot with its type and source node. A filter keeps the first diagnostic it
 * meets, so the order of guard calls on one filter matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "../statement/code_graph_fixture.hpp"
#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/languages/cypher/pattern/row_filter.hpp"

// The valid-time tests every traversal applies under FOR VALID_TIME AS OF: the interval rules of a stored
// validity, the declaration chosen for a relationship by its source's type, the statement's one diagnostic
// for a malformed bound, and the order of the tests of one hop.
namespace tessel::graph::languages::cypher::pattern {
namespace {

using datatypes::LocalDateTime;
using datatypes::Value;
using dir_graph::DirGraph;
using features::temporal::ValidInstant;
using features::temporal::ValidityConvention;
using statement::testing::add_edge;
using statement::testing::frame_of;
using statement::testing::node_of;
using storage::InternedKey;

using features::temporal::testing::at;
using features::temporal::testing::date;
using features::temporal::testing::day;
using features::temporal::testing::instant_at;

// Closed counts the end itself as valid and HalfOpen stops just before it: from and to both on
// 2020-05-05 hold that day when closed and nothing when half-open.
constexpr auto kClosed = ValidityConvention::Closed;
constexpr auto kHalfOpen = ValidityConvention::HalfOpen;

// One row of the interval table. A null from or to leaves that side open, and the decision and the
// error share one text column, so both kinds of outcome are compared the same way.
struct IntervalCase {
  std::string label;
  Value from;
  Value to;
  ValidInstant t;
  ValidityConvention convention;
  std::string want;  // "true", "false" or the error message
};

// Two checks are layered here: an empty result means a bound could not be read and is turned into
// its message, while the bool inside says whether the instant is covered. Testing only the outer
// result would count every readable interval as valid.
std::string decided(const IntervalCase& c) {
  const auto got = features::temporal::valid_at_bounds(c.from, c.to, c.t, c.convention);
  if (!got) return features::temporal::property_value_kind_error(got.error());
  return *got ? "true" : "false";
}

TEST(ValidAtBounds, DecidesByTheIntervalRules) {
  // Common tail of the error rows; what precedes it is the offending value and its kind, as in 42
  // (INTEGER).
  const std::string expectation = " is not a date, a local datetime, a zoned datetime or an ISO date/datetime string";
  // An instant inside the last day tells the conventions apart: a closed date end of 2024-12-31
  // still covers 23:00, while a half-open one already stopped at 00:00 that day.
  const ValidInstant late_on_last_day = instant_at(at(2024, 12, 31, 23, 0));
  const std::vector<IntervalCase> cases = {
      {"a date end covers its day when closed", date(2024, 1, 1), date(2024, 12, 31), late_on_last_day, kClosed, "true"},
      {"a date end is its midnight when half-open", date(2024, 1, 1), date(2024, 12, 31), late_on_last_day, kHalfOpen,
       "false"},
      {"closed point interval", date(2020, 5, 5), date(2020, 5, 5), ValidInstant::date(day(2020, 5, 5)), kClosed, "true"},
      {"half-open point interval is empty", date(2020, 5, 5), date(2020, 5, 5), ValidInstant::date(day(2020, 5, 5)),
       kHalfOpen, "false"},
      {"missing to is open", date(2020, 1, 1), Value::null(), ValidInstant::date(day(2031, 1, 1)), kHalfOpen, "true"},
      {"before from", date(2020, 1, 1), Value::null(), ValidInstant::date(day(2019, 12, 31)), kClosed, "false"},
      {"no bounds", Value::null(), Value::null(), ValidInstant::date(day(2019, 12, 31)), kClosed, "true"},
      {"inverted interval holds nothing", date(2021, 1, 1), date(2020, 1, 1), ValidInstant::date(day(2020, 6, 1)),
       kClosed, "false"},
      {"ISO date text", Value::string("2020-01-01"), Value::string("2020-02-01"), ValidInstant::date(day(2020, 1, 15)),
       kHalfOpen, "true"},
      // 23:00 at -02:00 is 01:00 UTC on the next day.
      {"offset text before its UTC instant", Value::string("2020-01-01T23:00:00-02:00"), Value::null(),
       instant_at(at(2020, 1, 2, 0, 30)), kClosed, "false"},
      {"offset text after its UTC instant", Value::string("2020-01-01T23:00:00-02:00"), Value::null(),
       instant_at(at(2020, 1, 2, 1, 30)), kClosed, "true"},
      {"a timestamp end against a date instant", Value::null(), Value::timestamp(at(2020, 3, 1, 0, 0)),
       ValidInstant::date(day(2020, 3, 1)), kHalfOpen, "false"},
      {"text that is no instant", Value::string("yesterday"), Value::null(), ValidInstant::date(day(2020, 1, 1)), kClosed,
       "'yesterday' (STRING)" + expectation},
      {"an integer bound", date(2020, 1, 1), Value::int64(42), ValidInstant::date(day(2020, 1, 1)), kClosed,
       "42 (INTEGER)" + expectation},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label says
  // which row failed. In the integer row the from bound already holds at the instant, so its error
  // can come only from reading the to bound.
  for (const IntervalCase& c : cases) EXPECT_EQ(decided(c), c.want) << c.label;
}

// Functions a1 (type A) and b1, b2 (type B); b2 is valid only from 2021 on, so it is no valid peer in 2020.
class RowFilterTest : public ::testing::Test {
 protected:
  // Runs before each test. The nodes must exist before node_of can look them up, and the guards
  // below name the types and properties loaded here.
  void SetUp() override {
    graph_ = tessel::testing::new_empty_graph();
    // Type A gets no node guard, so a1 stands for a node without declared validity.
    auto a = mutation::add_nodes_batch(*graph_, frame_of({"id", "name"}, {{Value::string("a1"), Value::string("a")}}),
                                       "A", "id", "name", std::nullopt);
    // A fatal failure here ends SetUp and keeps the test body from running on a half-built graph.
    ASSERT_TRUE(a.has_value());
    auto b = mutation::add_nodes_batch(
        *graph_,
        frame_of({"id", "name", "since"}, {{Value::string("b1"), Value::string("b"), date(2019, 1, 1)},
                                           {Value::string("b2"), Value::string("c"), date(2021, 1, 1)}}),
        "B", "id", "name", std::nullopt);
    ASSERT_TRUE(b.has_value());
    a1_ = node_of(*graph_, "A", "a1");
    b1_ = node_of(*graph_, "B", "b1");
    b2_ = node_of(*graph_, "B", "b2");

    // Every expected result depends on this date. Against 2020-06-01, b1 with since 2019-01-01 is
    // valid and b2 with since 2021-01-01 is not; neither has an until, so their ends are open.
    filter_.instant = ValidInstant::date(day(2020, 6, 1));
    NodeGuard node_guard;
    node_guard.label = InternedKey::from_name("B");
    node_guard.bounds = bounds("since", "until", kClosed);
    filter_.node_guards.push_back(node_guard);
    // R has two declarations: one keyed to sources of type A reading vf and vt, and one without a
    // source type that serves the other sources and reads s and e. Different property names and
    // conventions make it visible which one was applied.
    EdgeGuardGroup r;
    r.type = InternedKey::from_name("R");
    EdgeGuardEntry from_a;
    from_a.source_type = InternedKey::from_name("A");
    from_a.bounds = bounds("vf", "vt", kClosed);
    from_a.targeted = true;
    EdgeGuardEntry from_any;
    from_any.bounds = bounds("s", "e", kHalfOpen);
    from_any.targeted = true;
    r.entries = {from_a, from_any};
    EdgeGuardGroup untargeted;
    untargeted.type = InternedKey::from_name("U");
    // Its targeted flag is left at the default, in contrast to the two entries of R, so a
    // relationship of type U is admitted whatever its vf says.
    EdgeGuardEntry quiet;
    quiet.bounds = bounds("vf", "vt", kClosed);
    untargeted.entries = {quiet};
    filter_.edge_guard_groups = {r, untargeted};
  }

  // Fills in the names as text and as interned keys. The keys have to be made first, because the
  // moves below leave from and to without their text.
  static ValidityBounds bounds(std::string from, std::string to, ValidityConvention convention) {
    ValidityBounds out;
    out.from_key = InternedKey::from_name(from);
    out.to_key = InternedKey::from_name(to);
    out.from = std::move(from);
    out.to = std::move(to);
    out.convention = convention;
    return out;
  }

  // Adds a relationship and returns its slot, taken as the count after the insert minus one: the
  // first gets 1 - 1 = 0. This holds as long as new relationships are appended and none is removed
  // in these tests.
  EdgeIndex edge(NodeIndex from, NodeIndex to, std::string_view type, std::vector<std::pair<std::string, Value>> props) {
    add_edge(*graph_, from, to, type, std::move(props));
    return static_cast<EdgeIndex>(storage::storage_edge_count(graph_backend(*graph_)) - 1);
  }

  // The source has to be the node the relationship starts at, since its type decides which
  // declaration of the group is read.
  bool admits(EdgeIndex e, std::string_view type, NodeIndex source) {
    return guard_admits_edge(filter_, *graph_, e, InternedKey::from_name(type), source);
  }

  dir_graph::SharedGraph graph_;
  NodeIndex a1_ = 0;
  NodeIndex b1_ = 0;
  NodeIndex b2_ = 0;
  // Guard calls leave their diagnostic on this object, so a test that expects none must not have
  // met a malformed bound on it earlier.
  RowFilter filter_;
};

TEST_F(RowFilterTest, EdgeGuardChoosesTheDeclarationBySourceType) {
  struct Case {
    std::string label;
    bool from_a;
    std::string type;
    std::vector<std::pair<std::string, Value>> props;
    bool want;
  };
  // In the unkeyed row, vf and vt from 2019 to 2021 would admit 2020-06-01, whereas e equals the
  // instant and is excluded when half-open. The expected false therefore shows that s and e were
  // read.
  const std::vector<Case> cases = {
      {"valid from an A node", true, "R", {{"vf", date(2020, 1, 1)}, {"vt", date(2020, 12, 31)}}, true},
      {"expired from an A node", true, "R", {{"vf", date(2019, 1, 1)}, {"vt", date(2019, 12, 31)}}, false},
      // From a B node the unkeyed declaration reads s and e, half-open, and ignores vf and vt.
      {"unkeyed declaration for other sources", false, "R",
       {{"vf", date(2019, 1, 1)}, {"vt", date(2021, 1, 1)}, {"s", date(2020, 1, 1)}, {"e", date(2020, 6, 1)}}, false},
      {"missing to is open", true, "R", {{"vf", date(2020, 1, 1)}}, true},
      {"type without a guard group", true, "S", {{"vf", Value::int64(42)}}, true},
      {"declaration the context does not target", true, "U", {{"vf", date(2030, 1, 1)}}, true},
  };
  for (const Case& c : cases) {
    const NodeIndex source = c.from_a ? a1_ : b1_;
    // The relationship runs from the chosen source to the other node. Rows pile up parallel
    // relationships in one graph, and the slot keeps them apart.
    const EdgeIndex e = edge(source, c.from_a ? b1_ : a1_, c.type, c.props);
    EXPECT_EQ(admits(e, c.type, source), c.want) << c.label;
  }
  // Being expired is no error and leaves no diagnostic. The integer vf on type S leaves none
  // either, as no guard group reads it.
  EXPECT_EQ(filter_.diagnostic(), nullptr);
}

TEST_F(RowFilterTest, MalformedBoundHidesTheRelationshipAndLeavesTheFirstDiagnostic) {
  const EdgeIndex first = edge(a1_, b1_, "R", {{"vf", Value::int64(42)}});
  // Here vf is absent and so open, which leaves the text in vt as the only cause of refusal.
  const EdgeIndex second = edge(a1_, b1_, "R", {{"vt", Value::string("soon")}});
  EXPECT_FALSE(admits(first, "R", a1_));
  EXPECT_FALSE(admits(second, "R", a1_));
  ASSERT_NE(filter_.diagnostic(), nullptr);
  // The node is named by its id a1, not by its name a, and nothing of the second relationship's
  // text appears.
  EXPECT_EQ(*filter_.diagnostic(),
            "FOR VALID_TIME AS OF: relationship from node 'a1', 42 (INTEGER) is not a date, a local datetime, a zoned "
            "datetime or an ISO date/datetime string");
}

// A node bound that is no instant hides the node and leaves the first such node's diagnostic, naming the node
// and the property; what a later one meets is dropped, and the node's valid neighbours leave nothing.
TEST_F(RowFilterTest, MalformedNodeBoundHidesTheNodeAndLeavesTheFirstDiagnostic) {
  const std::string kinds = " is not a date, a local datetime, a zoned datetime or an ISO date/datetime string";
  // b3 fails on since. b4 has a readable since that covers the instant, so only its integer until
  // can hide it.
  auto added = mutation::add_nodes_batch(
      *graph_,
      frame_of({"id", "name", "since", "until"},
               {{Value::string("b3"), Value::string("d"), Value::string("soon"), Value::null()},
                {Value::string("b4"), Value::string("e"), date(2019, 1, 1), Value::int64(7)}}),
      "B", "id", "name", std::nullopt);
  ASSERT_TRUE(added.has_value());
  const NodeIndex b3 = node_of(*graph_, "B", "b3");
  const NodeIndex b4 = node_of(*graph_, "B", "b4");
  // The order of visited matters, because the first malformed node supplies the diagnostic;
  // admitted holds the answer for the same position.
  struct Case {
    std::string label;
    std::vector<NodeIndex> visited;
    std::vector<bool> admitted;
    std::string diagnostic;  // empty: none
  };
  const std::vector<Case> cases = {
      {"valid and undeclared nodes leave none", {a1_, b1_, b2_}, {true, true, false}, ""},
      {"an unreadable from bound", {b1_, b3, b4}, {true, false, false},
       "FOR VALID_TIME AS OF: node 'b3', property 'since': 'soon' (STRING)" + kinds},
      {"an unreadable to bound met first", {b4, b3}, {false, false},
       "FOR VALID_TIME AS OF: node 'b4', property 'until': 7 (INTEGER)" + kinds},
  };
  for (const Case& c : cases) {
    // A new filter for each row, since a diagnostic left by one row would be kept and reported by
    // the next. Only the instant and the node guards are needed for node tests.
    RowFilter filter;
    filter.instant = filter_.instant;
    filter.node_guards = filter_.node_guards;
    std::vector<bool> admitted;
    for (const NodeIndex node : c.visited) admitted.push_back(guard_admits_node(filter, *graph_, node));
    EXPECT_EQ(admitted, c.admitted) << c.label;
    EXPECT_EQ(filter.diagnostic() == nullptr ? "" : *filter.diagnostic(), c.diagnostic) << c.label;
  }
}

TEST_F(RowFilterTest, HopIsRefusedByTheFirstTestThatFails) {
  const EdgeIndex valid = edge(a1_, b1_, "R", {{"vf", date(2020, 1, 1)}});
  const EdgeIndex to_late_peer = edge(a1_, b2_, "R", {{"vf", date(2020, 1, 1)}});
  const InternedKey r = InternedKey::from_name("R");
  EXPECT_TRUE(admits_hop(filter_, *graph_, valid, r, a1_, b1_));
  // The relationship itself is valid; its peer is not valid yet.
  EXPECT_TRUE(admits(to_late_peer, "R", a1_));
  // The refusal comes from b2's since of 2021-01-01, as the relationship passed on its own just
  // above.
  EXPECT_FALSE(admits_hop(filter_, *graph_, to_late_peer, r, a1_, b2_));
  // Walked the other way, the invalid node is the source.
  EXPECT_FALSE(admits_hop(filter_, *graph_, to_late_peer, r, b2_, a1_));

  // Sized to end exactly at this slot: valid is the first relationship of the test, slot 0, so the
  // bitmap covers one slot. Its properties still pass the guard, so hiding the slot is what
  // refuses the hop.
  auto relationships = std::make_shared<SlotBitmap>(SlotBitmap::all_admitted(valid + 1));
  relationships->hide(valid);
  filter_.admitted_relationships = relationships;
  EXPECT_FALSE(admits_hop(filter_, *graph_, valid, r, a1_, b1_));
  // A slot beyond the bitmap counts as admitted.
  const EdgeIndex later = edge(a1_, b1_, "R", {{"vf", date(2020, 1, 1)}});
  // This relationship has the same ends and properties as the hidden one, so only its slot
  // explains the different answer.
  EXPECT_TRUE(admits_hop(filter_, *graph_, later, r, a1_, b1_));

  // The larger of the two indexes plus one covers both ends of the hop, so b1 has a slot that can
  // be hidden.
  auto nodes = std::make_shared<SlotBitmap>(SlotBitmap::all_admitted(std::max(a1_, b1_) + 1));
  nodes->hide(b1_);
  filter_.admitted_nodes = nodes;
  // The relationship bitmap is still set but does not reach this slot, and b1 passes its guard, so
  // the node bitmap alone causes the refusal.
  EXPECT_FALSE(admits_hop(filter_, *graph_, later, r, a1_, b1_));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern
