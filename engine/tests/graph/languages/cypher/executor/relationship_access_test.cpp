/*
 * Checks how a relationship bound in a query row is told apart from a later one that reuses its
 * edge slot, and what can still be answered about it. A stamp pairs a statement nonce with a slot
 * generation, and the tracker moves a slot's generation on at each deletion. The first tests use
 * the tracker alone; the fixture then binds one CALLS relationship of the code graph and asks for
 * its endpoints, type and properties, with or without a tracker. The last tests take the same
 * rules through the evaluator and the matcher, which must read and write stamps consistently.
 */
#include "graph/dir_graph/element_writes.hpp"
#include "graph/languages/cypher/executor/expression/relationship_access.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "executor_test_support.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"
#include "graph/storage/backend_writes.hpp"

namespace tessel::graph::languages::cypher::executor::testing {
namespace {

using datatypes::PropMap;
using dir_graph::DirGraph;
using datatypes::RelValue;
using datatypes::Value;
using expression::IdentityTracker;
using statement::testing::shared_code_graph;
using statement::testing::node_of;

// The nonce of the fixture's tracker and of stamps meant as its own; the tables use kNonce + 1 for
// a stamp from another statement.
constexpr std::uint64_t kNonce = 7;

// Returns an optional so that a stamp can stand beside std::nullopt in the case tables and compare
// directly with what relationship_incarnation_of returns.
std::optional<RelationshipIncarnation> stamp(std::uint64_t nonce, std::uint32_t generation) {
  return RelationshipIncarnation{nonce, generation};
}

// ---- incarnations ----

struct IncarnationCase {
  std::string label;
  bool tracker = false;
  int retirements = 0;  // deletions of the slot by the tracker's statement
  // std::nullopt is a binding made without a stamp, which is current only while no tracker is
  // active.
  std::optional<RelationshipIncarnation> binding;
  bool current = false;
};

// gtest finds this by argument-dependent lookup and prints the label in failures in place of the
// struct's raw bytes.
void PrintTo(const IncarnationCase& c, std::ostream* out) { *out << c.label; }

class IncarnationChecks : public ::testing::TestWithParam<IncarnationCase> {};

TEST_P(IncarnationChecks, TellALiveBindingFromAStaleOne) {
  const IncarnationCase& c = GetParam();
  IdentityTracker tracker(kNonce);
  // Each retirement ends one generation of slot 3, so after two the slot is at generation 2 and a
  // stamp of generation 1 is already stale.
  for (int i = 0; i < c.retirements; ++i) ASSERT_TRUE(tracker.retire(3, storage::InternedKey::from_name("R")));
  // Without a tracker the check gets null, so retirements made on the local tracker must not
  // influence the answer.
  const IdentityTracker* active = c.tracker ? &tracker : nullptr;
  EXPECT_EQ(expression::edge_binding_incarnation_current(active, c.binding, 3), c.current);
  // Another slot is untouched by the deletions.
  if (c.binding && c.binding->generation == 0 && c.binding->statement_nonce == kNonce) {
    // Slot 4 is never retired and stays at generation 0. With one retirement the same stamp {7, 0}
    // is therefore stale for slot 3 and current for slot 4, which shows that generations are
    // counted per slot.
    EXPECT_TRUE(expression::edge_binding_incarnation_current(active, c.binding, 4));
  }
}

// Under a tracker both halves of the stamp must be equal to the slot's state. At generation 0, {7,
// 0} passes, {8, 0} fails on the nonce, and {7, 1} fails although it is newer, so the generation
// test is equality and not "at least".
const std::vector<IncarnationCase> kIncarnations = {
    {"no tracker passes an unstamped binding", false, 0, std::nullopt, true},
    {"no tracker passes any stamp", false, 2, stamp(99, 5), true},
    {"untouched slot at generation zero", true, 0, stamp(kNonce, 0), true},
    {"unstamped binding under a tracker", true, 0, std::nullopt, false},
    {"stamp of another statement with equal generation", true, 0, stamp(kNonce + 1, 0), false},
    {"stamp from before the deletion", true, 1, stamp(kNonce, 0), false},
    {"stamp taken after the deletion", true, 1, stamp(kNonce, 1), true},
    {"stamp from between two deletions", true, 2, stamp(kNonce, 1), false},
    {"stamp from ahead of the slot", true, 0, stamp(kNonce, 1), false},
};

// The label becomes part of the test's name, and gtest requires these names to be unique within
// the suite, so two labels must not reduce to the same name.
INSTANTIATE_TEST_SUITE_P(Bindings, IncarnationChecks, ::testing::ValuesIn(kIncarnations),
                         [](const auto& info) { return case_name(info.param.label); });

TEST(RelationshipIncarnationOf, StampsTheSlotsCurrentGenerationOnlyUnderATracker) {
  EXPECT_EQ(expression::relationship_incarnation_of(nullptr, 3), std::nullopt);
  IdentityTracker tracker(kNonce);
  EXPECT_EQ(expression::relationship_incarnation_of(&tracker, 3), stamp(kNonce, 0));
  ASSERT_TRUE(tracker.retire(3, storage::InternedKey::from_name("R")));
  ASSERT_TRUE(tracker.retire(3, storage::InternedKey::from_name("S")));
  // Two retirements since the first stamp give generation 2, while slot 4 below still stamps
  // generation 0.
  EXPECT_EQ(expression::relationship_incarnation_of(&tracker, 3), stamp(kNonce, 2));
  EXPECT_EQ(expression::relationship_incarnation_of(&tracker, 4), stamp(kNonce, 0));
  // Each ended incarnation keeps the type it had.
  EXPECT_EQ(tracker.retired_type(3, 0), storage::InternedKey::from_name("R"));
  EXPECT_EQ(tracker.retired_type(3, 1), storage::InternedKey::from_name("S"));
  // Generation 2 is the slot's present one. It has not ended, so no retired type is recorded for
  // it.
  EXPECT_EQ(tracker.retired_type(3, 2), std::nullopt);
}

// ---- relationship access over a graph ----

// The code graph with main-[:CALLS {line: 10}]->helper bound as `r`; the statement may have deleted that
// relationship and created a File-[:IMPORTS]->File one that took its slot.
class RelationshipAccess : public ::testing::Test {
 protected:
  // Finds the slot by its endpoints, since edge ids are not fixed by the test. Ids without an edge
  // give no endpoints and are skipped; if several edges matched, the last one below 64 would be
  // kept. A fatal failure here makes gtest skip the test body, so tests can rely on calls_ being a
  // real slot.
  void SetUp() override {
    graph_ = shared_code_graph();
    main_ = node_of(*graph_, "Function", "fn:main");
    helper_ = node_of(*graph_, "Function", "fn:helper");
    for (EdgeIndex e = 0; e < 64; ++e) {
      const auto ends = storage::storage_edge_endpoints(graph_backend(*graph_), e);
      if (ends && ends->first == main_ && ends->second == helper_) calls_ = e;
    }
    ASSERT_NE(calls_, kNoEdge);
    ex_.graph = graph_.get();
  }

  // Until this is called the executor runs without a tracker, which the Plain cases depend on. The
  // executor keeps a raw pointer, which stays valid because tracker_ is declared before ex_ and so
  // is destroyed after it.
  void track() { ex_.identity_tracker = &tracker_; }

  // The deletion of the bound relationship and a new relationship in its slot.
  void delete_and_reuse_slot() {
    // The store and the tracker are told of the deletion separately. Without the retire call the
    // slot would stay at generation 0, and the old stamp {7, 0} would pass as current for the new
    // relationship.
    ASSERT_TRUE(storage::storage_remove_edge(graph_backend_for_write(*graph_), calls_));
    ASSERT_TRUE(tracker_.retire(calls_, storage::InternedKey::from_name("CALLS")));
    storage::EdgeRecord record;
    record.connection_type = graph_intern(*graph_, "IMPORTS");
    // The new relationship runs from b.py to a.py and has another type, so a stale binding that
    // read the reused slot would give visibly different answers from main, helper and CALLS.
    const EdgeIndex added = storage::storage_add_edge(graph_backend_for_write(*graph_), node_of(*graph_, "File", "file:b.py"),
                                                      node_of(*graph_, "File", "file:a.py"), std::move(record));
    ASSERT_EQ(added, calls_) << "the new relationship was meant to reuse the freed slot";
  }

  // The binding names main_ and helper_ as its ends whatever the stamp. After the slot is reused,
  // the access table still expects b.py and a.py for generation 1, so endpoints have to come from
  // the store and not from these copies.
  ResultRow row_binding(std::optional<RelationshipIncarnation> incarnation) const {
    ResultRow row;
    row.bind_edge("r", EdgeBinding{incarnation, main_, helper_, calls_});
    return row;
  }

  // Only the id and stamp are set. The empty type marks a reference, which must be resolved
  // through its slot, unlike a complete value that carries its own type and ends.
  RelValue reference(std::optional<RelationshipIncarnation> incarnation) const {
    RelValue rel;
    rel.id = calls_;
    rel.incarnation = incarnation;
    return rel;
  }

  // Lies outside the ids 0 to 63 that SetUp scans, so it can only mean that no matching edge was
  // found.
  static constexpr EdgeIndex kNoEdge = 0xFFFFFFFFu;
  dir_graph::SharedGraph graph_;
  NodeIndex main_ = 0;
  NodeIndex helper_ = 0;
  EdgeIndex calls_ = kNoEdge;
  IdentityTracker tracker_{kNonce};
  CypherExecutor ex_;
};

// Both overloads write an absent answer as "nothing", the word the tables use, so that absence can
// be compared as text like any other answer.
std::string answer_text(const std::optional<Value>& v) { return v ? datatypes::value_debug(*v) : "nothing"; }
std::string answer_text(const std::optional<std::string>& v) { return v ? *v : "nothing"; }

// What the services say of `r` (a binding, or a value under that name): start, end and type.
struct Answers {
  std::string start;
  std::string end;
  std::string type;
  // Lets one EXPECT_EQ compare all three answers, so a failure prints the whole triple.
  bool operator==(const Answers&) const = default;
};

void PrintTo(const Answers& a, std::ostream* out) { *out << a.start << " / " << a.end << " / " << a.type; }

// Plain has no tracker, Tracked has one with the slot at generation 0, and Replaced has one with
// the slot reused and at generation 1.
enum class Scene { Plain, Tracked, Replaced };

struct AccessCase {
  std::string label;
  Scene scene = Scene::Plain;
  // A row binding with this stamp, or a reference value with it.
  bool as_binding = true;
  std::optional<RelationshipIncarnation> incarnation;
  // Answers with NodeRef names "main"/"helper"/"b.py"/"a.py" replaced by the test.
  std::string start;
  std::string end;
  std::string type;
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.label; }

// Adds the parameter through WithParamInterface because RelationshipAccess already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class RelationshipAccessTable : public RelationshipAccess, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(RelationshipAccessTable, AnswerOnlyForTheRelationshipTheBindingMeant) {
  const AccessCase& c = GetParam();
  if (c.scene != Scene::Plain) track();
  if (c.scene == Scene::Replaced) delete_and_reuse_slot();
  // Node ids are known only once the graph exists, so the static table holds short names that are
  // resolved here. Other text, such as "nothing", passes through unchanged.
  const auto ref = [&](const std::string& name) -> std::string {
    if (name == "main") return datatypes::value_debug(Value::node_ref(main_));
    if (name == "helper") return datatypes::value_debug(Value::node_ref(helper_));
    if (name == "b.py") return datatypes::value_debug(Value::node_ref(node_of(*graph_, "File", "file:b.py")));
    if (name == "a.py") return datatypes::value_debug(Value::node_ref(node_of(*graph_, "File", "file:a.py")));
    return name;
  };
  ResultRow row;
  std::optional<std::string> type;
  if (c.as_binding) {
    row = row_binding(c.incarnation);
    type = expression::bound_edge_type(ex_, *row.edge("r"));
  } else {
    // The value goes under the same name as the binding would, so the argument `r` below exercises
    // either form without change.
    row.bind_value("r", Value::relationship(reference(c.incarnation)));
    type = expression::relationship_value_type(ex_, reference(c.incarnation));
  }
  const std::vector<Expression> argument{expr_of("r")};
  // The last argument of relationship_endpoint selects the end: true asks for the start node,
  // false for the end node.
  const Answers got{answer_text(expression::relationship_endpoint(ex_, argument, row, true)),
                    answer_text(expression::relationship_endpoint(ex_, argument, row, false)), answer_text(type)};
  EXPECT_EQ(got, (Answers{ref(c.start), ref(c.end), c.type}));
}

// In the Replaced scene the slot is at generation 1. Stamp {7, 0} is stale, so it has no
// endpoints, but the tracker recorded CALLS for generation 0 and the type survives. {7, 1} reads
// the new relationship. {7, 5} is neither current nor retired, and {8, 0} must not borrow the type
// recorded for this statement's generation 0. Bindings and references follow the same rules.
const std::vector<AccessCase> kAccess = {
    {"binding without a tracker", Scene::Plain, true, std::nullopt, "main", "helper", "CALLS"},
    {"binding stamped by the tracker", Scene::Tracked, true, stamp(kNonce, 0), "main", "helper", "CALLS"},
    {"unstamped binding under a tracker", Scene::Tracked, true, std::nullopt, "nothing", "nothing", "nothing"},
    {"binding of another statement", Scene::Tracked, true, stamp(kNonce + 1, 0), "nothing", "nothing", "nothing"},
    {"binding of a deleted relationship keeps its type", Scene::Replaced, true, stamp(kNonce, 0), "nothing",
     "nothing", "CALLS"},
    {"binding of the relationship now in the slot", Scene::Replaced, true, stamp(kNonce, 1), "b.py", "a.py",
     "IMPORTS"},
    {"retired pair not recorded", Scene::Replaced, true, stamp(kNonce, 5), "nothing", "nothing", "nothing"},
    {"deleted binding of another statement", Scene::Replaced, true, stamp(kNonce + 1, 0), "nothing", "nothing",
     "nothing"},
    {"reference without a tracker", Scene::Plain, false, std::nullopt, "main", "helper", "CALLS"},
    {"reference stamped by the tracker", Scene::Tracked, false, stamp(kNonce, 0), "main", "helper", "CALLS"},
    {"reference from an earlier statement", Scene::Tracked, false, std::nullopt, "nothing", "nothing", "nothing"},
    {"reference stamped by another statement", Scene::Tracked, false, stamp(kNonce + 1, 0), "nothing", "nothing",
     "nothing"},
    {"reference to a deleted relationship keeps its type", Scene::Replaced, false, stamp(kNonce, 0), "nothing",
     "nothing", "CALLS"},
    {"reference to the relationship now in the slot", Scene::Replaced, false, stamp(kNonce, 1), "b.py", "a.py",
     "IMPORTS"},
};

INSTANTIATE_TEST_SUITE_P(Relationships, RelationshipAccessTable, ::testing::ValuesIn(kAccess),
                         [](const auto& info) { return case_name(info.param.label); });

// With no tracker there is no stamp to judge by, so the answer rests on the store finding the slot
// empty. The last check passes an edge id far beyond the graph's instead of a binding, which must
// also give nothing and not fail.
TEST_F(RelationshipAccess, AGoneRelationshipWithoutATrackerAnswersNothing) {
  ASSERT_TRUE(storage::storage_remove_edge(graph_backend_for_write(*graph_), calls_));
  const ResultRow row = row_binding(std::nullopt);
  const std::vector<Expression> argument{expr_of("r")};
  EXPECT_EQ(expression::relationship_endpoint(ex_, argument, row, true), std::nullopt);
  EXPECT_EQ(expression::bound_edge_type(ex_, *row.edge("r")), std::nullopt);
  EXPECT_EQ(expression::bound_edge_type(ex_, std::nullopt, 100000), std::nullopt);
}

TEST_F(RelationshipAccess, ACompleteValueAnswersFromItselfWhileItsNodesExist) {
  track();  // a complete value needs no binding, so the tracker does not matter
  // Complete because the type is filled in; it has no stamp, which would make a bare reference
  // unresolvable under the tracker. The end node 100000 does not exist, so the two ends are
  // checked independently: the start answers while the end gives nothing.
  RelValue rel{calls_, main_, 100000, "CALLS", PropMap(), std::nullopt};
  ResultRow row;
  row.bind_value("v", Value::relationship(rel));
  const std::vector<Expression> argument{expr_of("v")};
  EXPECT_EQ(expression::relationship_endpoint(ex_, argument, row, true), Value::node_ref(main_));
  EXPECT_EQ(expression::relationship_endpoint(ex_, argument, row, false), std::nullopt);  // no node 100000
  EXPECT_EQ(expression::relationship_value_type(ex_, rel), std::optional<std::string>("CALLS"));
}

struct ArgumentCase {
  std::string label;
  std::vector<std::string> arguments;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.label; }

// Runs without a tracker and with `r` validly bound in the row, so an empty result comes from the
// argument itself and not from a stale binding.
class EndpointArguments : public RelationshipAccess, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(EndpointArguments, ThatDenoteNoRelationshipGiveNothing) {
  ResultRow row = row_binding(std::nullopt);
  row.bind_value("n", Value::int64(1));
  // Negating the smallest 64-bit integer overflows, because +2^63 does not fit. This makes `-m` an
  // argument whose evaluation fails, and the endpoint lookup must turn that failure into no
  // answer.
  row.bind_value("m", Value::int64(std::numeric_limits<std::int64_t>::min()));
  std::vector<Expression> arguments;
  for (const std::string& text : GetParam().arguments) arguments.push_back(expr_of(text));
  EXPECT_EQ(expression::relationship_endpoint(ex_, arguments, row, true), std::nullopt);
  EXPECT_EQ(expression::relationship_endpoint(ex_, arguments, row, false), std::nullopt);
}

const std::vector<ArgumentCase> kArguments = {
    {"no argument", {}},
    {"a number", {"n"}},
    {"an unbound name", {"nobody"}},
    {"null", {"null"}},
    {"an argument whose evaluation fails", {"-m"}},
};

INSTANTIATE_TEST_SUITE_P(Arguments, EndpointArguments, ::testing::ValuesIn(kArguments),
                         [](const auto& info) { return case_name(info.param.label); });

// `[r][0]` is not a plain name, so the binding cannot be looked up directly; the list has to be
// evaluated and its element used as the relationship.
TEST_F(RelationshipAccess, AnExpressionArgumentIsEvaluatedToItsRelationship) {
  ResultRow row = row_binding(std::nullopt);
  const std::vector<Expression> argument{expr_of("[r][0]")};
  EXPECT_EQ(expression::relationship_endpoint(ex_, argument, row, true), Value::node_ref(main_));
  EXPECT_EQ(expression::relationship_endpoint(ex_, argument, row, false), Value::node_ref(helper_));
}

struct PropertiesCase {
  std::string label;
  // Initialised in the order id, start, end, type, properties, stamp.
  RelValue rel;
  std::string expected;
};

void PrintTo(const PropertiesCase& c, std::ostream* out) { *out << c.label; }

class RelationshipProperties : public RelationshipAccess, public ::testing::WithParamInterface<PropertiesCase> {};

// Stored properties take precedence over the type name: a stored `type` of "direct" replaces
// "CALLS" in the result. The debug text lists keys alphabetically, so `type` prints last even
// though the title speaks of it coming first.
TEST_P(RelationshipProperties, PutTheTypeFirstAndLetStoredPropertiesWin) {
  track();
  const auto map = expression::relationship_properties(ex_, GetParam().rel);
  EXPECT_EQ(map ? datatypes::prop_map_debug(*map) : "nothing", GetParam().expected);
}

// The first three values carry their type and answer without a stamp even though a tracker is
// active. The last has neither type nor stamp, so it cannot be resolved and gives no map at all,
// as opposed to an empty one.
const std::vector<PropertiesCase> kProperties = {
    {"type and properties",
     {1, 2, 3, "CALLS", PropMap::from_entries({{"line", Value::int64(10)}, {"async", Value::boolean(true)}}),
      std::nullopt},
     "PropMap([(\"async\", Boolean(true)), (\"line\", Int64(10)), (\"type\", String(\"CALLS\"))])"},
    {"stored type property replaces the type name",
     {1, 2, 3, "CALLS", PropMap::from_entries({{"type", Value::string("direct")}}), std::nullopt},
     "PropMap([(\"type\", String(\"direct\"))])"},
    {"no properties", {1, 2, 3, "CALLS", PropMap(), std::nullopt}, "PropMap([(\"type\", String(\"CALLS\"))])"},
    {"reference from an earlier statement", {1, 2, 3, "", PropMap(), std::nullopt}, "nothing"},
};

INSTANTIATE_TEST_SUITE_P(Values, RelationshipProperties, ::testing::ValuesIn(kProperties),
                         [](const auto& info) { return case_name(info.param.label); });

TEST_F(RelationshipAccess, AReferenceResolvedThroughItsBindingCarriesTheStoredType) {
  track();
  const auto map = expression::relationship_properties(ex_, reference(stamp(kNonce, 0)));
  ASSERT_TRUE(map);
  EXPECT_EQ(datatypes::prop_map_debug(*map), "PropMap([(\"type\", String(\"CALLS\"))])");
}

// ---- the evaluator and the matcher under a tracker ----

TEST_F(RelationshipAccess, TheEvaluatorReadsAStaleBindingAsGone) {
  track();
  // Built once and used again after the deletion, so the same row is read both as live and as
  // stale.
  const ResultRow live = row_binding(stamp(kNonce, 0));
  EXPECT_EQ(shown(expression::evaluate_expression(ex_, expr_of("r.line"), live)), "Int64(10)");
  const auto value = expression::evaluate_expression(ex_, expr_of("r"), live);
  ASSERT_TRUE(value && value->is(datatypes::ValueKind::Relationship));
  EXPECT_EQ(value->as_relationship().rel_type, "CALLS");
  EXPECT_EQ(value->as_relationship().incarnation, stamp(kNonce, 0));

  delete_and_reuse_slot();
  // The slot now holds an IMPORTS relationship without a line; the old binding must not read it, and its own
  // relationship holds nothing any more.
  EXPECT_EQ(shown(expression::evaluate_expression(ex_, expr_of("r.line"), live)),
            "error: Cannot read property 'line' of a relationship deleted earlier in this statement");
  // Reading a property of the stale binding is an error, but reading `r` itself still succeeds.
  // The value comes back with an empty type, and the next check recovers CALLS from it through the
  // tracker's record, so the value must keep the old stamp.
  const auto stale = expression::evaluate_expression(ex_, expr_of("r"), live);
  ASSERT_TRUE(stale && stale->is(datatypes::ValueKind::Relationship));
  EXPECT_EQ(stale->as_relationship().rel_type, "");
  EXPECT_EQ(expression::relationship_value_type(ex_, stale->as_relationship()), std::optional<std::string>("CALLS"));
  const ResultRow fresh = row_binding(stamp(kNonce, 1));
  // The new record was given no `type` property, so `r.type` falls back to the connection type.
  EXPECT_EQ(shown(expression::evaluate_expression(ex_, expr_of("r.type"), fresh)), "String(\"IMPORTS\")");
}

TEST_F(RelationshipAccess, MatchedRelationshipsAreStampedOnlyUnderATracker) {
  const CypherQuery query = query_of("MATCH p = (a {name: 'main'})-[r:CALLS]->(b {name: 'helper'}) RETURN r");
  const auto* match = query.clauses.front().as<MatchClause>();
  ASSERT_NE(match, nullptr);

  // No tracker is attached yet, so the matched edge must come back unstamped.
  auto plain = statement::execute_match(ex_, *match, MatchHints{}, ResultSet{}, {});
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_EQ(plain->rows.size(), 1u);
  EXPECT_EQ(plain->rows[0].edge("r")->incarnation, std::nullopt);

  track();
  // Only the tracker is told of a retirement; the edge stays in the store and can still be
  // matched. The expected stamp is then {7, 1}, which a matcher that wrote a constant generation 0
  // would miss.
  ASSERT_TRUE(tracker_.retire(calls_, storage::InternedKey::from_name("CALLS")));  // slot at generation 1
  auto tracked = statement::execute_match(ex_, *match, MatchHints{}, ResultSet{}, {});
  ASSERT_TRUE(tracked) << tracked.error();
  ASSERT_EQ(tracked->rows.size(), 1u);
  EXPECT_EQ(tracked->rows[0].edge("r")->incarnation, stamp(kNonce, 1));
  const PathBinding* path = tracked->rows[0].path("p");
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->steps.size(), 2u);
  // The path must carry the same stamp as the edge binding, or a relationship reached through `p`
  // would be judged differently from `r`. For this single hop the stamp sits on the second of two
  // steps.
  EXPECT_EQ(path->steps[1].incarnation, stamp(kNonce, 1));
}

// A fused step matches from the record its rule made of the MATCH: the patterns, the named path and the WHERE,
// which runs whether or not the caller hands it in.
TEST_F(RelationshipAccess, AStepsMatchRunsItsPatternsPathsAndCondition) {
  const CypherQuery query = query_of("MATCH p = (a)-[r:CALLS]->(b) WHERE b.name = 'helper' RETURN p");
  ASSERT_EQ(query.clauses.size(), 3u);
  // The WHERE taken into the MATCH, as the planner takes it.
  MatchClause with_where = *query.clauses[0].as<MatchClause>();
  // Parsing yields MATCH, WHERE and RETURN as separate clauses, so the condition is copied into
  // the MATCH by hand before the step is made from it.
  with_where.where_clause = *query.clauses[1].as<WhereClause>();
  const MatchClause* match = &with_where;
  const StepMatch step = step_match_of(*match);
  // The same patterns and path with the condition left out, as a control for the filtered runs.
  const StepMatch unconditioned{step.patterns, step.path_assignments, std::nullopt};
  // Collects the (a, b) pairs of rows that also bind the path `p`. A failed match gives an empty
  // list, which fails the comparisons below, as does a row without its path.
  const auto ends = [&](const StepMatch& m, executor::expression::StepWhere where) {
    auto out = statement::execute_match(ex_, m, MatchHints{}, ResultSet{}, where);
    std::vector<std::pair<NodeIndex, NodeIndex>> found;
    if (!out) return found;
    for (const ResultRow& row : out->rows)
      if (row.path("p") != nullptr) found.emplace_back(*row.node("a"), *row.node("b"));
    return found;
  };
  const std::vector<std::pair<NodeIndex, NodeIndex>> main_calls_helper{{main_, helper_}};
  // No condition is handed in here, yet only main to helper may remain: the step applies its own
  // WHERE. The next call hands that WHERE in explicitly and must give the same single pair.
  EXPECT_EQ(ends(step, {}), main_calls_helper);
  EXPECT_EQ(ends(step, statement::own_where(step, nullptr)), main_calls_helper);
  // Without the condition several CALLS pairs match, which proves that the single pair above is
  // the work of the WHERE and not of a graph with one such relationship.
  EXPECT_GT(ends(unconditioned, {}).size(), 1u);
  // The clause it was made from matches the same.
  auto written = statement::execute_match(ex_, *match, MatchHints{}, ResultSet{}, {});
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(written->rows.size(), 1u);
  EXPECT_EQ(written->rows[0].node("b"), std::optional<NodeIndex>(helper_));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::testing
