/*
 * Checks how statements are planned, how plans are cached, and that planner rewrites leave the
 * answers alone. The cache tests count planner and parser runs through counters in caches that
 * each test owns. The rewrite tests plan a statement twice, once in the form under test and once
 * in a form the rewrite does not touch, run both plans through run_plan and compare the sorted
 * rows; they also read the rendered plan, since equal rows alone would not show that the rewrite
 * took place. The last tests cover the resolution of query defaults and the conversion of rows to
 * a table.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "graph/languages/cypher/statement/query_defaults.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using planner::PlanCache;
using planner::PlanCacheKey;

// The graph instance is the same in all keys made here and the hash is chosen by the caller, so a
// test can give two texts one hash and leave the text as the sole difference.
PlanCacheKey key_with(std::string text, std::uint64_t text_hash) {
  PlanCacheKey key;
  key.graph_instance = 7;
  key.text = std::move(text);
  key.text_hash = text_hash;
  return key;
}

// Plans the parsed text directly, without a graph or a cache. It throws on a parse error, so a
// mistyped statement ends the test instead of storing a null plan.
planner::SharedPlan plan_of(std::string_view text) {
  auto parsed = parse_statement(text);
  if (!parsed) throw std::runtime_error(parsed.error().message());
  return std::make_shared<const Plan>(plan_of_statement(std::move(*parsed)));
}

// Both keys carry the hash 42. The lookup for the second must miss while just the first is stored,
// and after both are inserted each key must return its own plan, so a colliding entry neither
// answers for the other nor replaces it.
TEST(PlanCache, KeysWithEqualHashesButOtherTextsNeverShareAPlan) {
  PlanCache cache(8);
  const PlanCacheKey first = key_with("MATCH (a) RETURN a", 42);
  const PlanCacheKey second = key_with("MATCH (b) RETURN b", 42);
  cache.get_or_insert(first, plan_of(first.text), nullptr);
  EXPECT_TRUE(cache.get(first).has_value());
  EXPECT_FALSE(cache.get(second).has_value());
  cache.get_or_insert(second, plan_of(second.text), nullptr);
  ASSERT_TRUE(cache.get(second).has_value());
  // The pointers differ, so the plans are compared by value with freshly made ones.
  EXPECT_EQ(*cache.get(second)->first, *plan_of(second.text));
  EXPECT_EQ(*cache.get(first)->first, *plan_of(first.text));
}

TEST(PlanCache, KeysWithEqualHashesButOtherParameterValuesNeverShareAPlan) {
  PlanCache cache(8);
  PlanCacheKey one = key_with("RETURN $x", 1);
  one.params = {{"x", Value::int64(1)}};
  one.param_hash = 99;
  // Copied from the first key, with the same text, text hash and parameter hash 99. Only the value
  // of x differs, so a lookup that stopped at the hashes would wrongly hit.
  PlanCacheKey two = one;
  two.params = {{"x", Value::int64(2)}};
  cache.get_or_insert(one, plan_of("RETURN $x"), nullptr);
  EXPECT_FALSE(cache.get(two).has_value());
}

// With room for two plans, a and b fill the cache and c pushes out a, although a was the last one
// read. Eviction follows the order of insertion; under a least-recently-used rule b would go
// instead.
TEST(PlanCache, EvictsTheOldestKeyFirstWhateverWasUsedSince) {
  PlanCache cache(2);
  const PlanCacheKey a = key_with("RETURN 1", 1), b = key_with("RETURN 2", 2), c = key_with("RETURN 3", 3);
  cache.get_or_insert(a, plan_of(a.text), nullptr);
  cache.get_or_insert(b, plan_of(b.text), nullptr);
  ASSERT_TRUE(cache.get(a).has_value());  // a hit does not refresh a
  cache.get_or_insert(c, plan_of(c.text), nullptr);
  EXPECT_FALSE(cache.get(a).has_value());
  EXPECT_TRUE(cache.get(b).has_value());
  EXPECT_TRUE(cache.get(c).has_value());
  EXPECT_EQ(cache.size(), 2u);
}

// The same two parameters are entered in opposite orders. cacheable_params has to bring them to
// one order, because both the comparison of keys and the hash are taken over that sequence.
TEST(PlanCache, ParameterOrderDoesNotChangeTheKey) {
  const param::QueryParams one{{"a", Value::int64(1)}, {"b", Value::string("x")}};
  param::QueryParams two;
  two.emplace("b", Value::string("x"));
  two.emplace("a", Value::int64(1));
  const auto sorted_one = planner::cacheable_params(one);
  const auto sorted_two = planner::cacheable_params(two);
  ASSERT_TRUE(sorted_one && sorted_two);
  EXPECT_EQ(*sorted_one, *sorted_two);
  EXPECT_EQ(planner::parameter_hash(*sorted_one), planner::parameter_hash(*sorted_two));
  // A map among the values gives no cacheable form at all, even when the map is empty, so the
  // result is an empty optional and not an empty list.
  EXPECT_FALSE(planner::cacheable_params(param::QueryParams{{"m", Value::map({})}}).has_value());
}

// Caches of the test's own, as an engine holds them.
struct OwnCaches {
  ParseCache parse;
  planner::PlanCaches plans;

  // The options point into this object, so it has to outlive them and stay where it is. Tests can
  // change the returned copy without affecting later calls.
  planner::StatementOptions options() {
    planner::StatementOptions out;
    out.parse_cache = &parse;
    out.plan_caches = &plans;
    return out;
  }
};

// Two counters tell the caches apart: planned() counts runs of the planner and parses() runs of
// the parser. After the second call both are still 1, so the plan was reused.
TEST(Planning, AnUnchangedGraphPlansAStatementOnceAndAWriteMakesItPlanAgain) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  DirGraph& graph = *graph_handle;
  const std::string text = "MATCH (n:Class) RETURN n.name AS planned_once";
  OwnCaches caches;
  const planner::StatementOptions options = caches.options();
  ASSERT_TRUE(planner::plan_query_cached(graph, text, options, false).has_value());
  ASSERT_TRUE(planner::plan_query_cached(graph, text, options, false).has_value());
  EXPECT_EQ(caches.plans.planned(), 1u);
  EXPECT_EQ(caches.parse.parses(), 1u);
  // Raising the generation is enough to make the stored plan stale, with no data changed. The text
  // is the same, so its parse is still served: planned() goes to 2 while parses() stays at 1.
  raise_graph_generation(graph);
  ASSERT_TRUE(planner::plan_query_cached(graph, text, options, false).has_value());
  EXPECT_EQ(caches.plans.planned(), 2u);
  EXPECT_EQ(caches.parse.parses(), 1u);
}

// Planned twice on an unchanged graph: a statement that CALLs a writing procedure itself is planned each time,
// every other statement (another write, or such a CALL inside a nested part) once.
struct CachedPlanCase {
  std::string label;
  std::string text;
  // Planner runs after two calls: 1 when the second call was served from the cache, 2 when both
  // calls planned.
  std::uint64_t planned;
};

void PrintTo(const CachedPlanCase& c, std::ostream* out) { *out << c.label; }

class PlanCacheAdmission : public ::testing::TestWithParam<CachedPlanCase> {};

// The statements are planned and not executed, so the CREATE and the procedure calls leave the
// graph as it was between the two runs. Caches are new for each case, which lets the counter start
// at zero.
TEST_P(PlanCacheAdmission, KeepsEveryPlanButThatOfAWritingProcedureCall) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  OwnCaches caches;
  const planner::StatementOptions options = caches.options();
  for (int run = 0; run < 2; ++run)
    ASSERT_TRUE(planner::plan_query_cached(graph, GetParam().text, options, false).has_value());
  EXPECT_EQ(caches.plans.planned(), GetParam().planned);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, PlanCacheAdmission,
    ::testing::Values(
        CachedPlanCase{"a read", "MATCH (n:Class) RETURN n.name AS name", 1},
        CachedPlanCase{"a writing procedure call",
                       "CALL db.node_text_index.build({type: 'Class', text_column: 'name'}) YIELD indexed "
                       "RETURN indexed",
                       2},
        CachedPlanCase{"a write clause", "CREATE (:Class {name: 'Gizmo'})", 1},
        CachedPlanCase{"a writing procedure call in a subquery",
                       "CALL { CALL db.node_text_index.build({type: 'Class', text_column: 'name'}) YIELD indexed "
                       "RETURN indexed } RETURN indexed",
                       1}),
    [](const auto& info) { return case_name(info.param.label); });

// Of three runs the first two are planned and the third is served, hence 2. A count of 3 would
// mean the plan was not kept, and 1 that it was already reused on the second run.
TEST(Planning, AParameterisedStatementIsServedFromTheCacheFromItsThirdRun) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const std::string text = "MATCH (n:Class {name: $name}) RETURN n.name AS third_run";
  const param::QueryParams params{{"name", Value::string("Widget")}};
  OwnCaches caches;
  planner::StatementOptions options = caches.options();
  // Just the address is stored, so params must live as long as the options are used.
  options.params = &params;
  for (int run = 0; run < 3; ++run) ASSERT_TRUE(planner::plan_query_cached(graph, text, options, false).has_value());
  EXPECT_EQ(caches.plans.planned(), 2u);
}

// Naming one pass to skip is enough: both runs are planned. A stored plan made without the pass
// could otherwise be handed to a caller that expects it to have run.
TEST(Planning, SkippedPassesKeepTheStatementOutOfTheCache) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const std::string text = "MATCH (n:Class) RETURN n.name AS skipped_passes";
  OwnCaches caches;
  planner::StatementOptions options = caches.options();
  options.skip_passes = std::set<std::string>{"push_where_into_match"};
  ASSERT_TRUE(planner::plan_query_cached(graph, text, options, false).has_value());
  ASSERT_TRUE(planner::plan_query_cached(graph, text, options, false).has_value());
  EXPECT_EQ(caches.plans.planned(), 2u);
}

// Two callers share one set of caches and one text and differ in fusions_off alone. Sharing a plan
// between them would show up as the wrong kind of first step.
TEST(Planning, TheCacheNeverServesOneFusionSwitchThePlanOfTheOther) {
  const std::string text = "MATCH (n:Function) RETURN count(*) AS fusions_apart";
  // The first step of a fused plan is rendered with this name at its start. rfind with position 0
  // tests for a prefix, so the name appearing later in the text does not count.
  const auto is_fused = [](const planner::PlannedQuery& planned) {
    return render_step(planned.plan->steps.front()).rfind("FusedCountTypedNode", 0) == 0;
  };
  // Each order of first use: whichever plan the cache holds, the other switch must not be served it.
  for (const bool plain_first : {false, true}) {
    // The caches are made anew for each order, or plans left by the first order would already be
    // there when the second begins.
    const dir_graph::SharedGraph fresh_handle = shared_code_graph();
    const DirGraph& fresh = *fresh_handle;
    OwnCaches own;
    planner::StatementOptions first_use = own.options();
    planner::StatementOptions second_use = own.options();
    (plain_first ? first_use : second_use).fusions_off = true;
    // The first round fills the caches and the later ones give both callers the chance to be
    // served from them, which is where a mix-up would appear.
    for (int round = 0; round < 3; ++round) {
      auto first = planner::plan_query_cached(fresh, text, first_use, false);
      auto second = planner::plan_query_cached(fresh, text, second_use, false);
      ASSERT_TRUE(first.has_value() && second.has_value());
      // When plain_first is true, first_use has fusions switched off, so the first plan must be
      // unfused and the second fused; when it is false the two swap.
      EXPECT_EQ(is_fused(*first), !plain_first);
      EXPECT_EQ(is_fused(*second), plain_first);
    }
  }
}

// The caches are filled by one run and then a run with default options follows. The counters have
// to stay at 1: an increase would mean that the second run had reached caches it was not given.
TEST(Planning, WithoutCachesEveryRunPlansAfresh) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const std::string text = "MATCH (n:Class) RETURN n.name AS uncached";
  OwnCaches caches;
  const planner::StatementOptions cached = caches.options();
  ASSERT_TRUE(planner::plan_query_cached(graph, text, cached, false).has_value());
  // Another caller without caches neither reads nor fills these.
  ASSERT_TRUE(planner::plan_query_cached(graph, text, planner::StatementOptions{}, false).has_value());
  EXPECT_EQ(caches.plans.planned(), 1u);
  // The cache chosen for a default key still holds one entry, the plan of the run that was given
  // the caches.
  EXPECT_EQ(caches.plans.for_key(planner::PlanCacheKey{}).size(), 1u);
  EXPECT_EQ(caches.parse.parses(), 1u);
}

// ---- WHERE push-down: the pushed plan answers exactly what the unpushed one does ----

struct PushdownCase {
  // Names the test, and has to stay distinct from the other labels after case_name has turned it
  // into an identifier.
  std::string label;
  std::string text;
  // The first node element after planning, as the records render it.
  std::string pattern_after;
  // The conditions the MATCH step's hints hold for it, by property.
  std::string moved_after = "{}";
};

// Prints the statement on failure in place of the struct's bytes.
void PrintTo(const PushdownCase& c, std::ostream* out) { *out << c.text; }

class WherePushdown : public ::testing::TestWithParam<PushdownCase> {};

// Runs the steps on a new executor, starting from an empty result set, and returns the shown rows.
// A failed run is returned as a single row that begins with "error: ", so a caller that needs real
// rows has to look for that prefix.
std::vector<std::string> run_plan(const DirGraph& graph, const Plan& plan, const param::QueryParams& params) {
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &params;
  auto rows = run_clause_pipeline(ex, plan.steps, executor::ResultSet{});
  if (!rows) return {"error: " + rows.error()};
  std::vector<std::string> out = shown_rows(rows_to_table(ex, std::move(*rows)));
  // Two plans may visit nodes in different orders, so rows are sorted before they are compared.
  // This also means that an ORDER BY in a statement is not checked for its order here, only for
  // which rows it lets through a LIMIT.
  std::sort(out.begin(), out.end());
  return out;
}

// Renders the hints as {(pattern, element) "property": condition, ...}, where the two numbers say
// which pattern of the MATCH and which element in it the condition belongs to. Without conditions
// it gives "{}", the default of moved_after.
std::string moved_conditions(const MatchHints& hints) {
  std::string out = "{";
  for (const PlacedCondition& placed : hints.element_conditions) {
    // The opening brace alone has length 1, so anything longer means that a condition was already
    // written and a separator is due.
    if (out.size() > 1) out += ", ";
    out += "(" + std::to_string(placed.place.pattern) + ", " + std::to_string(placed.place.element) + ") \"" +
           placed.property + "\": ";
    put(out, placed.condition);
  }
  return out + "}";
}

// Spells out the rendered node (f:Function) with the given properties. "None" is used as it
// stands, while a map is wrapped: {"lines": Equals(Int64(5))} becomes Some({"lines":
// Equals(Int64(5))}).
std::string function_pattern(const std::string& properties) {
  const std::string shown = properties == "None" ? properties : "Some(" + properties + ")";
  return "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: "
         "[], alt_labels: None, properties: " + shown + ", label_params: [] })] }";
}

// Checks three things per case: which properties the node pattern holds after planning, which
// conditions went to the match hints, and that the rows equal those of a plan made without the
// push-down.
TEST_P(WherePushdown, GivesTheRowsOfTheUnpushedStatement) {
  const PushdownCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // These parameters serve all cases: $n and $id both pick out util, by name and by id, and $names
  // lists main and util.
  const param::QueryParams params{{"n", Value::string("util")},
                                  {"names", Value::list({Value::string("main"), Value::string("util")})},
                                  {"id", Value::string("fn:util")}};
  planner::StatementOptions pushed_options;
  pushed_options.params = &params;
  // The pushed conditions are read off the MATCH, which a fused operator would take inside it.
  pushed_options.fusions_off = true;
  // Copied after the parameters and the fusion switch are set, so the skipped pass is the one
  // difference between the two plans.
  planner::StatementOptions plain_options = pushed_options;
  plain_options.skip_passes = std::set<std::string>{"push_where_into_match"};
  const auto pushed = planner::plan_statement(graph, c.text, pushed_options, false, std::nullopt);
  const auto plain = planner::plan_statement(graph, c.text, plain_options, false, std::nullopt);
  ASSERT_TRUE(pushed && plain);
  // The first step must still be a plain required MATCH, so each statement in the table has to
  // begin with one.
  const KeptMatch match = pushed->plan->steps.front().kept_required_match();
  ASSERT_TRUE(match);
  // Only the first element of the first pattern is rendered. For (f:Function)<-[:CALLS]-(c) the
  // expected text therefore shows f and leaves out the relationship and c.
  EXPECT_EQ(render_pattern(Pattern{{match->patterns.front().elements.front()}}), c.pattern_after);
  EXPECT_EQ(moved_conditions(pushed->plan->steps.front().match_hints), c.moved_after);
  EXPECT_EQ(run_plan(graph, *pushed->plan, params), run_plan(graph, *plain->plan, params));
  // Two empty results would be equal and prove nothing. Cases whose condition matches no function
  // return count(f), which still gives a row.
  EXPECT_FALSE(run_plan(graph, *plain->plan, params).empty());
}

// Equalities end up in the node's property map; bounds, IN lists and text tests end up in the
// hints. A lower and an upper bound on one property join, so lines >= 3 and lines < 30 give one
// Range from 3 inclusive to 30 exclusive. A second bound on the same side is not merged: for > 1
// and > 4 the hint holds 1. A case without a fourth entry expects no hints. The strings are
// compared exactly, so a change to the rendering has to be carried over here.
const std::vector<PushdownCase> kPushdown = {
    {"literal equality", "MATCH (f:Function) WHERE f.name = 'util' RETURN f.lines", "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: [], alt_labels: None, properties: Some({\"name\": Equals(String(\"util\"))}), label_params: [] })] }"},
    {"reversed equality with residual", "MATCH (f:Function) WHERE 'util' = f.name AND size(f.id) > 3 RETURN f.lines", "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: [], alt_labels: None, properties: Some({\"name\": Equals(String(\"util\"))}), label_params: [] })] }"},
    {"equality and a bound", "MATCH (f:Function) WHERE 'util' = f.name AND f.lines > 3 RETURN f.lines",
     function_pattern("{\"name\": Equals(String(\"util\"))}"), "{(0, 0) \"lines\": GreaterThan(Int64(3))}"},
    {"two bounds make a range", "MATCH (f:Function) WHERE f.lines >= 3 AND f.lines < 30 RETURN f.name",
     function_pattern("None"),
     "{(0, 0) \"lines\": Range { lower: Int64(3), lower_inclusive: true, upper: Int64(30), upper_inclusive: false }}"},
    {"bound written from the other side", "MATCH (f:Function) WHERE 30 > f.lines RETURN f.name",
     function_pattern("None"), "{(0, 0) \"lines\": LessThan(Int64(30))}"},
    {"second bound on one side stays", "MATCH (f:Function) WHERE f.lines > 1 AND f.lines > 4 RETURN f.name",
     function_pattern("None"), "{(0, 0) \"lines\": GreaterThan(Int64(1))}"},
    {"equality takes the key before a bound", "MATCH (f:Function) WHERE f.lines = 5 AND f.lines > 1 RETURN f.name",
     function_pattern("{\"lines\": Equals(Int64(5))}")},
    {"text bound", "MATCH (f:Function) WHERE f.name >= 'm' RETURN f.name",
     function_pattern("None"), "{(0, 0) \"name\": GreaterOrEqual(String(\"m\"))}"},
    {"bound against a float", "MATCH (f:Function) WHERE f.lines <= 5.5 RETURN f.name",
     function_pattern("None"), "{(0, 0) \"lines\": LessOrEqual(Float64(5.5))}"},
    {"literal list", "MATCH (f:Function) WHERE f.name IN ['util', 'main', null] RETURN f.name",
     function_pattern("None"),
     "{(0, 0) \"name\": In(MembershipSet { values: [String(\"util\"), String(\"main\"), Null], has_null: true, index: None })}"},
    {"members from a parameter", "MATCH (f:Function) WHERE f.name IN [$n, 'main'] RETURN f.name",
     function_pattern("None"),
     "{(0, 0) \"name\": In(MembershipSet { values: [String(\"util\"), String(\"main\")], has_null: false, index: None })}"},
    {"list parameter", "MATCH (f:Function) WHERE f.name IN $names RETURN f.name", function_pattern("None"),
     "{(0, 0) \"name\": In(MembershipSet { values: [String(\"main\"), String(\"util\")], has_null: false, index: None })}"},
    {"negated number members", "MATCH (f:Function) WHERE f.lines IN [-1, 5] RETURN f.name", function_pattern("None"),
     "{(0, 0) \"lines\": In(MembershipSet { values: [Int64(-1), Int64(5)], has_null: false, index: None })}"},
    {"list with a row value stays", "MATCH (f:Function) WHERE f.name IN ['util', f.id] RETURN f.name", function_pattern("None")},
    {"prefix stays in the where too", "MATCH (f:Function) WHERE f.name STARTS WITH 'ma' RETURN f.name",
     function_pattern("None"), "{(0, 0) \"name\": StartsWith(\"ma\")}"},
    {"empty prefix", "MATCH (f:Function) WHERE f.name STARTS WITH '' RETURN f.name", function_pattern("None")},
    {"suffix and infix", "MATCH (f:Function) WHERE f.name ENDS WITH 'l' AND f.id CONTAINS 'u' RETURN f.name",
     function_pattern("None"), "{(0, 0) \"id\": Contains(\"u\"), (0, 0) \"name\": EndsWith(\"l\")}"},
    {"parameter equality", "MATCH (f:Function)<-[:CALLS]-(c) WHERE f.name = $n RETURN c.name",
     "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: [], "
     "alt_labels: None, properties: Some({\"name\": EqualsParam(\"n\")}), label_params: [] })] }"},
    {"same key twice keeps the second", "MATCH (f:Function) WHERE f.name = 'util' AND f.name = 'main' RETURN count(f)",
     "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: [], alt_labels: None, properties: Some({\"name\": Equals(String(\"util\"))}), label_params: [] })] }"},
    {"key already inline stays in the where",
     "MATCH (f:Function {name: 'util'}) WHERE f.name = 'main' RETURN count(f)", "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: [], alt_labels: None, properties: Some({\"name\": Equals(String(\"util\"))}), label_params: [] })] }"},
    {"numbers across kinds", "MATCH (f:Function) WHERE f.lines = 5.0 RETURN f.name", "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: [], alt_labels: None, properties: Some({\"lines\": Equals(Float64(5.0))}), label_params: [] })] }"},
    {"null never equals", "MATCH (f:Function) WHERE f.missing = null RETURN count(f)", "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: [], alt_labels: None, properties: Some({\"missing\": Equals(Null)}), label_params: [] })] }"},
    // id(n) answers n's own id, so an equality on it anchors n as one on n.id does.
    {"the id function", "MATCH (f:Function) WHERE id(f) = 'fn:util' RETURN f.lines",
     function_pattern("{\"id\": Equals(String(\"fn:util\"))}")},
    {"the id function against a parameter, reversed", "MATCH (f:Function)<-[:CALLS]-(c) WHERE $id = id(f) RETURN c.name",
     "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: [], "
     "alt_labels: None, properties: Some({\"id\": EqualsParam(\"id\")}), label_params: [] })] }"},
    {"disjunction is not pushed", "MATCH (f:Function) WHERE f.name = 'util' OR f.lines = 30 RETURN f.name", "Pattern { elements: [Node(NodePattern { variable: Some(\"f\"), node_type: Some(\"Function\"), extra_labels: [], alt_labels: None, properties: None, label_params: [] })] }"},
};

// GoogleTest requires the names within a suite to be unique, so a new case needs a label that
// case_name does not map to one already used.
INSTANTIATE_TEST_SUITE_P(Statements, WherePushdown, ::testing::ValuesIn(kPushdown),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- IN over a list that is the same for every row: one membership set per statement ----

struct LiteralSetCase {
  // The label names the test; the two statements after it must return the same rows.
  std::string label;
  std::string text;       // prepared: the IN becomes a membership set
  std::string reference;  // the same condition in a form evaluated row by row
};

void PrintTo(const LiteralSetCase& c, std::ostream* out) { *out << c.text; }

class LiteralInLists : public ::testing::TestWithParam<LiteralSetCase> {};

// Counts without overlap, as each search resumes behind the last hit. The word must not be empty,
// since the search would then find the same place again and not end.
std::size_t occurrences(const std::string& text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

// The steps with the steps the planner made of their CALL { } bodies and set-operation arms.
std::string rendered_with_bodies(const std::vector<PlanStep>& steps) {
  // The bodies are rendered after the steps that own them, recursively, so a set prepared inside a
  // CALL { } or a UNION arm is counted by the test below as well.
  std::string out = render_steps(steps);
  for (const PlanStep& step : steps)
    if (step.planned_bodies != nullptr)
      for (const PlannedBody& body : step.planned_bodies->bodies) out += ' ' + rendered_with_bodies(body.steps);
  return out;
}

// Proves from the rendered plan that the IN became one prepared set with an index, and that the
// reference has none, before the rows of the two are compared. Without the check on the reference,
// both sides might run the same code.
TEST_P(LiteralInLists, PlanOneIndexedSetAndKeepTheRowsOfTheScan) {
  const LiteralSetCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  Value::List names;
  // Nine members, like the prepared lists of the cases. The sets of two or three members in
  // kPushdown are expected with "index: None", so a shortened list could lose the index this test
  // looks for. Of these names, main and util are functions of the graph.
  for (const char* name : {"main", "util", "x1", "x2", "x3", "x4", "x5", "x6", "x7"}) names.push_back(Value::string(name));
  const param::QueryParams params{{"names", Value::list(names)}};
  planner::StatementOptions options;
  options.params = &params;
  const auto prepared = planner::plan_statement(graph, c.text, options, false, std::nullopt);
  const auto reference = planner::plan_statement(graph, c.reference, options, false, std::nullopt);
  ASSERT_TRUE(prepared && reference);
  const std::string rendered = rendered_with_bodies(prepared->plan->steps);
  // Exactly one, so a second copy of the test elsewhere in the plan fails too. The rendered plan
  // is printed to show where it stands.
  EXPECT_EQ(occurrences(rendered, "InLiteralSet"), 1u) << rendered;
  // A test the push-down moved into the node pattern carries the same indexed set there.
  EXPECT_GE(occurrences(rendered, "index: Some(MembershipIndex"), 1u) << rendered;
  // As many indexes as sets, so no set in the plan was left without one, whichever place it was
  // moved to.
  EXPECT_EQ(occurrences(rendered, "index: Some(MembershipIndex"), occurrences(rendered, "MembershipSet {")) << rendered;
  EXPECT_EQ(occurrences(rendered_with_bodies(reference->plan->steps), "InLiteralSet"), 0u);
  const auto rows = run_plan(graph, *prepared->plan, params);
  EXPECT_EQ(rows, run_plan(graph, *reference->plan, params));
  // Equal but empty results would not show that the set finds its members.
  EXPECT_FALSE(rows.empty());
}

// The reference differs by a pair of parentheses around the list, or by `+ []` after a parameter,
// and the test requires that this form holds no prepared set. In the case with parameter members,
// the list that begins with $names[0] is written alike in both statements; as the reference must
// hold no set, that list is not prepared either, and the one set counted is that of the list
// holding $names itself.
const std::vector<LiteralSetCase> kLiteralSets = {
    {"texts after match", "MATCH (f:Function) WHERE f.name IN ['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] RETURN f.name",
     "MATCH (f:Function) WHERE f.name IN (['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']) RETURN f.name"},
    {"numbers across kinds and signs", "MATCH (f:Function) WHERE f.lines IN [-1, 5, 3.0, 30.0, -2, 100, 101, 102, 103] RETURN f.name",
     "MATCH (f:Function) WHERE f.lines IN ([-1, 5, 3.0, 30.0, -2, 100, 101, 102, 103]) RETURN f.name"},
    {"null member leaves misses null", "MATCH (f:Function) WHERE f.name IN ['main', null, 'a', 'b', 'c', 'd', 'e', 'g', 'h'] RETURN f.name",
     "MATCH (f:Function) WHERE f.name IN (['main', null, 'a', 'b', 'c', 'd', 'e', 'g', 'h']) RETURN f.name"},
    {"under not and or", "MATCH (f:Function) WHERE NOT f.name IN ['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] OR f.lines > 20 RETURN f.name",
     "MATCH (f:Function) WHERE NOT f.name IN (['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']) OR f.lines > 20 RETURN f.name"},
    {"with where", "MATCH (f:Function) WITH f WHERE f.name IN ['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] RETURN f.name",
     "MATCH (f:Function) WITH f WHERE f.name IN (['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']) RETURN f.name"},
    {"list parameter", "MATCH (f:Function) WHERE f.name IN $names RETURN f.name",
     "MATCH (f:Function) WHERE f.name IN $names + [] RETURN f.name"},
    {"parameter members", "MATCH (f:Function) WHERE f.name IN [$names[0], 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] OR f.name IN [$names, 'helper', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] RETURN f.name",
     "MATCH (f:Function) WHERE f.name IN [$names[0], 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] OR f.name IN ([$names, 'helper', 'a', 'b', 'c', 'd', 'e', 'g', 'h']) RETURN f.name"},
    {"under xor", "MATCH (f:Function) WHERE f.name IN ['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] XOR f.lines > 20 RETURN f.name",
     "MATCH (f:Function) WHERE f.name IN (['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']) XOR f.lines > 20 RETURN f.name"},
    {"literal list holding lists", "MATCH (f:Function) WHERE [f.name] IN [['main'], ['util', 'x'], ['a'], 'b', 'c', 'd', 'e', 'g', 'h'] RETURN f.name",
     "MATCH (f:Function) WHERE [f.name] IN ([['main'], ['util', 'x'], ['a'], 'b', 'c', 'd', 'e', 'g', 'h']) RETURN f.name"},
    {"union arm", "MATCH (f:Function) WHERE f.lines > 1000 RETURN f.name AS n UNION MATCH (f:Function) WHERE f.name IN ['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] RETURN f.name AS n",
     "MATCH (f:Function) WHERE f.lines > 1000 RETURN f.name AS n UNION MATCH (f:Function) WHERE f.name IN (['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']) RETURN f.name AS n"},
    {"fused node scan count", "MATCH (f:Function) WHERE f.name IN ['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] OR f.lines > 20 RETURN count(f)",
     "MATCH (f:Function) WHERE f.name IN (['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']) OR f.lines > 20 RETURN count(f)"},
    {"fused node scan top k", "MATCH (f:Function) WHERE f.name IN ['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] OR f.lines > 20 RETURN f.name ORDER BY f.name LIMIT 3",
     "MATCH (f:Function) WHERE f.name IN (['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']) OR f.lines > 20 RETURN f.name ORDER BY f.name LIMIT 3"},
    {"call body", "CALL { MATCH (f:Function) WHERE f.name IN ['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'] RETURN f.name AS n } RETURN n",
     "CALL { MATCH (f:Function) WHERE f.name IN (['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']) RETURN f.name AS n } RETURN n"},
};

// Each pair is registered as a test of its own, so one operator that loses its set does not hide
// the outcome of the others.
INSTANTIATE_TEST_SUITE_P(Statements, LiteralInLists, ::testing::ValuesIn(kLiteralSets),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- every operator that runs a WHERE runs the test the planner prepared for it ----
// A plan whose prepared sets are emptied must give other rows: an operator that ran its condition as written
// instead would give the same. The prepared plan's rows are those of the condition evaluated row by row.

struct PreparedRoadCase {
  // Says which operator is expected to run the condition, and names the test.
  std::string label;
  std::string text;       // holds `IN <kSet>` where one road runs it
  std::string reference;  // the same condition in a form evaluated row by row
};

void PrintTo(const PreparedRoadCase& c, std::ostream* out) { *out << c.text; }

class PreparedWhereRoads : public ::testing::TestWithParam<PreparedRoadCase> {};

// Walks a prepared condition and swaps each membership set for an empty one, in place. Parts kept
// as written are left alone, since they hold no set. A Not has one operand, and whatever remains
// is taken to have a left and a right side, so a new kind of node without them fails to compile
// here instead of being passed over.
void empty_sets(WhereTest& test) {
  std::visit(
      [](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, where_test::Member>) x.set = MembershipSet::from_values({});
        else if constexpr (std::is_same_v<T, where_test::Not>) empty_sets(*x.operand);
        else if constexpr (!std::is_same_v<T, where_test::Written>) {
          empty_sets(*x.left);
          empty_sets(*x.right);
        }
      },
      test.v);
}

// Empties every prepared set of the steps and of the bodies planned for them; the number of tests emptied.
std::size_t empty_prepared_sets(std::vector<PlanStep>& steps) {
  // Counts prepared conditions and not sets: a condition with two IN tests under an OR adds 1.
  std::size_t emptied = 0;
  for (PlanStep& step : steps) {
    for (PreparedWhere& prepared : step.prepared_wheres) {
      empty_sets(prepared.test);
      ++emptied;
    }
    // Steps without planned bodies hold a null pointer here.
    if (step.planned_bodies == nullptr) continue;
    // Copying a plan copies the pointer to the bodies, so the original and the copy refer to the
    // same ones. They are cloned before they are emptied and the clone is put in their place;
    // editing them directly would empty the original plan too.
    auto bodies = std::make_shared<PlannedBodies>(*step.planned_bodies);
    for (PlannedBody& body : bodies->bodies) emptied += empty_prepared_sets(body.steps);
    step.planned_bodies = std::move(bodies);
  }
  return emptied;
}

// First the prepared plan must agree with the reference, then a copy with emptied sets must
// disagree with it. The second half is what ties the rows to the prepared test: an operator that
// evaluated the written condition would not notice the emptied sets.
TEST_P(PreparedWhereRoads, RunTheTestThePlanHolds) {
  const PreparedRoadCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const param::QueryParams params{{"names", Value::list({Value::string("main"), Value::string("util")})}};
  planner::StatementOptions options;
  options.params = &params;
  const auto prepared = planner::plan_statement(graph, c.text, options, false, std::nullopt);
  const auto reference = planner::plan_statement(graph, c.reference, options, false, std::nullopt);
  ASSERT_TRUE(prepared && reference);
  const auto rows = run_plan(graph, *prepared->plan, params);
  EXPECT_EQ(rows, run_plan(graph, *reference->plan, params));
  // A case needs at least one row, and the row must not be an error text. Otherwise two runs
  // failing alike would pass the comparison above, and the final inequality would say nothing
  // about the sets.
  ASSERT_FALSE(rows.empty());
  ASSERT_NE(rows.front().rfind("error", 0), 0u) << rows.front();
  // The copy is what gets changed, so the prepared plan can still be rendered unchanged in the
  // messages below.
  Plan emptied = *prepared->plan;
  // One prepared condition per statement, so the difference in rows can be put down to the single
  // operator that the case is about.
  ASSERT_EQ(empty_prepared_sets(emptied.steps), 1u) << render_steps(prepared->plan->steps);
  EXPECT_NE(run_plan(graph, emptied, params), rows) << render_steps(prepared->plan->steps);
}

// Adjacent string literals are joined by the compiler, so these macros paste the list into the
// statements. The two differ by the outer parentheses, which select the row-by-row form.
#define VANTREL_SET "['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']"
#define VANTREL_ROW_BY_ROW "(['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'])"

// The listed values have to decide the result, or emptying the set would change nothing. In the
// counted case the calls main to helper, main to util and helper to util give 'mainhelper',
// 'mainutil' and 'helperutil'; the list admits two of them, so the count is 2, and 0 once the set
// is empty. Where the condition stands under OR f.lines > 20, some row must depend on the list
// alone. A new case must also leave exactly one prepared condition in its plan.
const std::vector<PreparedRoadCase> kPreparedRoads = {
    {"match where over two patterns", "MATCH (f:Function), (c:Class) WHERE f.name + '' IN " VANTREL_SET " RETURN f.name, c.name",
     "MATCH (f:Function), (c:Class) WHERE f.name + '' IN " VANTREL_ROW_BY_ROW " RETURN f.name, c.name"},
    {"match where over a relationship", "MATCH (a:Function)-[:CALLS]->(b) WHERE a.name + b.name IN ['mainhelper', 'helperutil'] RETURN a.name, b.name",
     "MATCH (a:Function)-[:CALLS]->(b) WHERE a.name + b.name IN (['mainhelper', 'helperutil']) RETURN a.name, b.name"},
    {"scanned node", "MATCH (f:Function) WHERE f.name + '' IN " VANTREL_SET " RETURN f.name",
     "MATCH (f:Function) WHERE f.name + '' IN " VANTREL_ROW_BY_ROW " RETURN f.name"},
    {"optional match where", "MATCH (a:Function {name: 'main'}) OPTIONAL MATCH (a)-[:CALLS]->(b) WHERE b.name + '' IN " VANTREL_SET " RETURN a.name, b.name",
     "MATCH (a:Function {name: 'main'}) OPTIONAL MATCH (a)-[:CALLS]->(b) WHERE b.name + '' IN " VANTREL_ROW_BY_ROW " RETURN a.name, b.name"},
    {"with where", "MATCH (f:Function) WITH f.name AS n WHERE n IN " VANTREL_SET " RETURN n",
     "MATCH (f:Function) WITH f.name AS n WHERE n IN " VANTREL_ROW_BY_ROW " RETURN n"},
    {"where after unwind", "UNWIND ['main', 'x', 'util'] AS n WITH n WHERE n IN " VANTREL_SET " RETURN n",
     "UNWIND ['main', 'x', 'util'] AS n WITH n WHERE n IN " VANTREL_ROW_BY_ROW " RETURN n"},
    {"grouping with where", "MATCH (f:Function) WITH f.name AS n, count(*) AS c WHERE n IN " VANTREL_SET " RETURN n, c",
     "MATCH (f:Function) WITH f.name AS n, count(*) AS c WHERE n IN " VANTREL_ROW_BY_ROW " RETURN n, c"},
    {"caller counts with where", "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS k WHERE f.name IN " VANTREL_SET " RETURN f.name, k",
     "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS k WHERE f.name IN " VANTREL_ROW_BY_ROW " RETURN f.name, k"},
    {"fused scan filter", "MATCH (f:Function) WHERE f.name IN " VANTREL_SET " OR f.lines > 20 RETURN count(f)",
     "MATCH (f:Function) WHERE f.name IN " VANTREL_ROW_BY_ROW " OR f.lines > 20 RETURN count(f)"},
    {"fused scan top k", "MATCH (f:Function) WHERE f.name IN " VANTREL_SET " OR f.lines > 20 RETURN f.name ORDER BY f.name LIMIT 3",
     "MATCH (f:Function) WHERE f.name IN " VANTREL_ROW_BY_ROW " OR f.lines > 20 RETURN f.name ORDER BY f.name LIMIT 3"},
    {"shortest path", "MATCH p = shortestPath((a:Function {name: 'main'})-[:CALLS*]->(b)) WHERE b.name + '' IN " VANTREL_SET " RETURN b.name",
     "MATCH p = shortestPath((a:Function {name: 'main'})-[:CALLS*]->(b)) WHERE b.name + '' IN " VANTREL_ROW_BY_ROW " RETURN b.name"},
    {"counted matches", "MATCH (a:Function)-[:CALLS]->(b) WHERE a.name + b.name IN ['mainhelper', 'helperutil'] RETURN count(*)",
     "MATCH (a:Function)-[:CALLS]->(b) WHERE a.name + b.name IN (['mainhelper', 'helperutil']) RETURN count(*)"},
    {"list parameter", "MATCH (f:Function) WITH f.name AS n WHERE n IN $names RETURN n",
     "MATCH (f:Function) WITH f.name AS n WHERE n IN $names + [] RETURN n"},
    {"call body", "CALL { MATCH (f:Function) WITH f.name AS n WHERE n IN " VANTREL_SET " RETURN n } RETURN n",
     "CALL { MATCH (f:Function) WITH f.name AS n WHERE n IN " VANTREL_ROW_BY_ROW " RETURN n } RETURN n"},
};

#undef VANTREL_SET
#undef VANTREL_ROW_BY_ROW

INSTANTIATE_TEST_SUITE_P(Statements, PreparedWhereRoads, ::testing::ValuesIn(kPreparedRoads),
                         [](const auto& info) { return case_name(info.param.label); });

// A membership test under connectives nested deeper than the planner prepares runs as written, with the rows
// of the row-by-row form.
TEST(PreparedWhereDepth, DeepConnectivesRunAsWritten) {
  // Both statements have the same 150 levels of nesting and differ in the parentheses around the
  // list, so equal rows show that depth does not change the answer.
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const param::QueryParams params;
  planner::StatementOptions options;
  options.params = &params;
  const auto nested = [](const std::string& list) {
    std::string where = "f.name + '' IN " + list;
    // Two rounds would give "(f.lines > 0 AND (f.lines > 0 AND f.name + '' IN ...))". The added
    // conditions repeat one test on f.lines, so nesting makes the condition deeper without making
    // it more selective than a single round.
    for (int depth = 0; depth < 150; ++depth) where = "(f.lines > 0 AND " + where + ")";
    return "MATCH (f:Function) WHERE " + where + " RETURN f.name";
  };
  const auto deep = planner::plan_statement(graph, nested("['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h']"),
                                            options, false, std::nullopt);
  const auto reference = planner::plan_statement(
      graph, nested("(['main', 'util', 'a', 'b', 'c', 'd', 'e', 'g', 'h'])"), options, false, std::nullopt);
  // The parser and the planner have to accept this depth as well; if they refuse, the message is
  // shown before the plan is dereferenced.
  ASSERT_TRUE(deep) << deep.error().message();
  ASSERT_TRUE(reference) << reference.error().message();
  const auto rows = run_plan(graph, *deep->plan, params);
  EXPECT_EQ(rows, run_plan(graph, *reference->plan, params));
  // main and util are the two listed names that exist in the graph, which rules out two equal but
  // empty or failed runs.
  EXPECT_EQ(rows.size(), 2u);
}

// ---- query defaults ----

struct DefaultsCase {
  // Names the test and is also what a failure prints, since the case holds no statement text.
  std::string label;
  QueryDefaults defaults;
  // What the single call asks for. No value means that the call leaves the choice to the defaults,
  // which is different from 0, an explicit wish for no deadline.
  std::optional<std::uint64_t> call_timeout;
  std::optional<std::uint64_t> call_second;
  std::optional<std::uint64_t> timeout_ms;  // expected; none: no deadline
  std::optional<std::uint64_t> second_limit;
};

void PrintTo(const DefaultsCase& c, std::ostream* out) { *out << c.label; }

class QueryDefaultsResolution : public ::testing::TestWithParam<DefaultsCase> {};

// The clock is read once and passed in, so the start and the deadline can be compared exactly
// instead of within a tolerance.
TEST_P(QueryDefaultsResolution, GiveTheDeadlineAndLimits) {
  const DefaultsCase& c = GetParam();
  const auto now = std::chrono::steady_clock::now();
  const auto resolved = resolve_query_defaults(c.defaults, c.call_timeout, c.call_second, std::nullopt, now);
  EXPECT_EQ(resolved.timeout_ms, c.timeout_ms);
  EXPECT_EQ(resolved.second_limit, c.second_limit);
  // The cases set no third limit for the call, so the one from the defaults is expected unchanged.
  EXPECT_EQ(resolved.third_limit, c.defaults.third_limit);
  if (c.timeout_ms) {
    // A timeout brings both a deadline and a start time; both are checked before they are
    // dereferenced.
    ASSERT_TRUE(resolved.deadline && resolved.started_at);
    EXPECT_EQ(*resolved.started_at, now);
    EXPECT_EQ(*resolved.deadline - now, std::chrono::milliseconds(*c.timeout_ms));
  } else {
    // Without a timeout neither time is set, so code that reads them has to test for their
    // presence first.
    EXPECT_FALSE(resolved.deadline.has_value());
    EXPECT_FALSE(resolved.started_at.has_value());
  }
}

// A value given by the call wins over the default, and the default over the built-in 180000 ms. In
// the second case the call's 0 overrides the default of 5000 and leaves no deadline, while the
// second limit, which the call does not set, still comes from the defaults as 1. A default of 0
// switches the deadline off too and does not fall back to three minutes.
const std::vector<DefaultsCase> kDefaults = {
    {"nothing set gives three minutes", {}, std::nullopt, std::nullopt, 180000, std::nullopt},
    {"call zero wins over a default", {5000, 1, 2}, 0, std::nullopt, std::nullopt, 1},
    {"default zero means no deadline", {0, std::nullopt, std::nullopt}, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt},
    {"call timeout with milliseconds", {}, 1500, 9, 1500, 9},
    {"default timeout used", {250, 4, std::nullopt}, std::nullopt, std::nullopt, 250, 4},
};

// Each row of the table runs as a separate test, so its failure is reported under its label.
INSTANTIATE_TEST_SUITE_P(Cases, QueryDefaultsResolution, ::testing::ValuesIn(kDefaults),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- rows to table ----

TEST(RowsToTable, WithoutColumnsTheFirstRowNamesThemAndANodeShowsItsTitle) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  executor::CypherExecutor ex;
  ex.graph = &graph;
  executor::ResultSet rows;
  // The first row binds n, r and a. No column list is given, so these three names decide the
  // columns for all rows that follow.
  executor::ResultRow row;
  row.bind_node("n", node_of(graph, "Class", "cls:Widget"));
  // The table shows this relationship binding as Null.
  row.bind_edge("r", executor::EdgeBinding{std::nullopt, 0, 1, 0});
  row.bind_value("a", Value::int64(1));
  rows.rows.push_back(row);
  executor::ResultRow second;
  // Lacks n and r and adds a name that the first row does not have, to cover both ways in which a
  // later row can differ.
  second.bind_value("a", Value::int64(2));
  second.bind_value("extra", Value::int64(3));
  rows.rows.push_back(second);
  const CypherResult table = rows_to_table(ex, std::move(rows));
  // The columns come out in alphabetical order and not in the order of binding, and "extra" is
  // missing because it first appears in the second row.
  EXPECT_EQ(table.columns, (std::vector<std::string>{"a", "n", "r"}));
  // The node column shows the title Widget, which is why the executor needs its graph here. The
  // second row keeps its value 2 and is filled up with Null for the two names it does not bind.
  EXPECT_EQ(shown_rows(table), (std::vector<std::string>{I(1) + " | " + S("Widget") + " | Null",
                                                         I(2) + " | Null | Null"}));
}

// The executor is given no graph, as the row binds a plain integer and no node whose title would
// have to be read.
TEST(RowsToTable, WithColumnsARowLackingAValueGivesNull) {
  executor::CypherExecutor ex;
  executor::ResultSet rows;
  // With columns set, they fix both the names and the order of the table, whatever the rows bind.
  rows.columns = {"x", "y"};
  executor::ResultRow row;
  row.bind_value("y", Value::int64(4));
  rows.rows.push_back(row);
  // x was not bound and shows as Null in its place, so y keeps its position instead of moving to
  // the front.
  EXPECT_EQ(shown_rows(rows_to_table(ex, std::move(rows))), std::vector<std::string>{"Null | " + I(4)});
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
