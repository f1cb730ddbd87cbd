#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/languages/cypher/pattern/valid_slice_build.hpp"
#include "graph/mutation/valid_time_declare.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/temp_dir.hpp"
#include "support/cypher_write.hpp"
#include "support/valid_time_declarations.hpp"

// A statement read as of an instant carries guards only for the declarations it can reach: its targets, the
// rows its filter hides and the refusals it earns follow what its patterns name, not every declaration of
// the graph.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {
namespace guard_cases {

using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;

using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;
using tessel::testing::run_write;

const TemporalConfig kBounds{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};

TemporalConfig from_source(const char* source) {
  TemporalConfig config = kBounds;
  config.source_type = source;
  return config;
}

// As of 2013: p1 and c1 are valid, p2 and c2 are not; p1 knows p2 since 2011 (hidden with p2), works at c1
// from 2014 (hidden itself) and is tagged with t1, whose label declares nothing.
DirGraph people_graph() {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph,
            "CREATE (p1:Person {id: 'p1', vf: date('2010-01-01'), vt: date('2020-01-01')}),"
            " (p2:Person {id: 'p2', vf: date('2015-01-01')}),"
            " (c1:Company {id: 'c1', vf: date('2012-01-01'), vt: date('2014-01-01')}),"
            " (c2:Company {id: 'c2', vf: date('2014-01-01')}), (t1:Tag {id: 't1'}),"
            " (p1)-[:KNOWS {vf: date('2011-01-01')}]->(p2), (p1)-[:WORKS {vf: date('2014-01-01')}]->(c1),"
            " (p1)-[:TAGGED]->(t1)");
  declare_node_valid_time(graph, "Person", kBounds);
  declare_node_valid_time(graph, "Company", kBounds);
  declare_relationship_valid_time(graph, "KNOWS", kBounds);
  declare_relationship_valid_time(graph, "WORKS", from_source("Person"));
  return graph;
}

const std::string kAsOf2013 = "FOR VALID_TIME AS OF date('2013-01-01') ";

std::optional<pattern::TemporalDiagnostics> diagnostics_of(const DirGraph& graph, const std::string& text) {
  auto result = execute_read(graph, text, ExecuteOptions{});
  if (!result) throw std::runtime_error(result.error().message());
  return result->temporal;
}

struct ReachCase {
  std::string label;
  std::string body;
  std::vector<std::string> targets;
  // The rows of the body, sorted.
  std::vector<std::string> rows;
};

void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.label; }

std::string S(const char* text) { return "String(\"" + std::string(text) + "\")"; }

const std::vector<ReachCase> kReach = {
    {"a labelled node reaches its own label", "MATCH (n:Person) RETURN n.id", {"(:Person)"}, {S("p1")}},
    {"an unlabelled node reaches every label", "MATCH (n) RETURN n.id", {"(:Company)", "(:Person)"},
     {S("c1"), S("p1"), S("t1")}},
    {"a typed hop reaches its type", "MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN b.id", {"(:Person)", "[:KNOWS]"}, {}},
    {"a longer walk reaches every label", "MATCH (a:Person)-[:KNOWS*1..3]->(b:Person) RETURN b.id",
     {"(:Company)", "(:Person)", "[:KNOWS]"}, {}},
    {"a walk of one hop at most stays with its labels", "MATCH (a:Person)-[:KNOWS*0..1]->(b:Person) RETURN b.id",
     {"(:Person)", "[:KNOWS]"}, {S("p1")}},
    {"an untyped hop reaches every type", "MATCH (a:Person)-[r]->(b) RETURN type(r)",
     {"(:Company)", "(:Person)", "[:KNOWS]", "[:WORKS from :Person]"}, {S("TAGGED")}},
    {"alternative types reach each of them", "MATCH (a:Person)-[:KNOWS|WORKS]->(b:Company) RETURN b.id",
     {"(:Company)", "(:Person)", "[:KNOWS]", "[:WORKS from :Person]"}, {}},
    {"an EXISTS subquery reaches what it names", "MATCH (n:Person) WHERE EXISTS { (n)-[:WORKS]->(:Company) } RETURN n.id",
     {"(:Company)", "(:Person)", "[:WORKS from :Person]"}, {}},
    {"an EXISTS under a CASE reaches what it names",
     "MATCH (n:Person) RETURN n.id, CASE WHEN EXISTS { (n)-[:WORKS]->(:Company) } THEN 1 ELSE 0 END AS w",
     {"(:Company)", "(:Person)", "[:WORKS from :Person]"}, {S("p1") + " | Int64(0)"}},
    // Its (n) names no label, so it reaches every label.
    {"a pattern comprehension reaches what it names",
     "MATCH (n:Person) RETURN n.id, [(n)-[:KNOWS]->(m:Person) | m.id] AS known", {"(:Company)", "(:Person)", "[:KNOWS]"},
     {S("p1") + " | List([])"}},
    {"union arms list their targets in clause order",
     "MATCH (a:Person) RETURN a.id AS x UNION MATCH (b:Company) RETURN b.id AS x", {"(:Person)", "(:Company)"},
     {S("c1"), S("p1")}},
    {"a CALL body reaches what it names", "CALL { MATCH (c:Company) RETURN c } RETURN c.id", {"(:Company)"},
     {S("c1")}},
    {"an undeclared label reaches nothing declared", "MATCH (t:Tag) RETURN t.id", {}, {S("t1")}},
    {"an undeclared type reaches nothing declared but its ends", "MATCH (t:Tag)<-[:TAGGED]-(p) RETURN t.id",
     {"(:Company)", "(:Person)"}, {S("t1")}},
    {"a metadata procedure reaches nothing", "CALL db.labels() YIELD label RETURN label", {},
     {S("Company"), S("Person"), S("Tag")}},
};

class StatementReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(StatementReach, GuardsExactlyWhatTheStatementCanMeet) {
  const DirGraph graph = people_graph();
  const ReachCase& c = GetParam();
  const auto got = diagnostics_of(graph, kAsOf2013 + c.body);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->targets, c.targets);
  if (c.targets.empty()) {
    EXPECT_EQ(got->route, "plain");
    EXPECT_EQ(got->endpoint_invalid, 0u);
  }
  EXPECT_EQ(rows_of(graph, kAsOf2013 + c.body, false), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Statements, StatementReach, ::testing::ValuesIn(kReach),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

// Each statement reaches only some declarations; the rows it gives must still be those of the validity
// written out by hand, so that a guard left out never shows a row some reached label hides.
TEST(StatementReachRows, MatchTheValidityWrittenOut) {
  const DirGraph graph = people_graph();
  const std::string at = "date('2013-01-01')";
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN a.id, b.id",
       "MATCH (a:Person)-[r:KNOWS]->(b:Person) WHERE valid_at(a, " + at + ") AND valid_at(b, " + at +
           ") AND valid_at(r, " + at + ") RETURN a.id, b.id"},
      {"MATCH (a:Person)-[r]->(b) RETURN a.id, type(r), b.id",
       "MATCH (a:Person)-[r]->(b) WHERE valid_at(a, " + at + ") AND (b:Tag OR valid_at(b, " + at +
           ")) AND (type(r) = 'TAGGED' OR valid_at(r, " + at + ")) RETURN a.id, type(r), b.id"},
      {"MATCH (n:Person) WHERE EXISTS { (n)-[:WORKS]->(:Company) } RETURN n.id",
       "MATCH (n:Person) WHERE valid_at(n, " + at + ") AND EXISTS { (n)-[w:WORKS]->(c:Company) WHERE valid_at(w, " +
           at + ") AND valid_at(c, " + at + ") } RETURN n.id"},
  };
  for (const auto& [guarded, written_out] : pairs)
    EXPECT_EQ(rows_of(graph, kAsOf2013 + guarded, false), rows_of(graph, "FOR VALID_TIME ALL " + written_out, false))
        << guarded;
}

// A node reached under an undeclared label is hidden by the declaration of a label it carries besides.
TEST(StatementReachRows, ASecondaryLabelBringsItsDeclaration) {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph,
            "CREATE (:Person:Employee {id: 'left', vf: date('2000-01-01'), vt: date('2001-01-01')}),"
            " (:Person {id: 'never employed'}), (:Person:Employee {id: 'employed', vf: date('2010-01-01')})");
  declare_node_valid_time(graph, "Employee", kBounds);
  EXPECT_EQ(rows_of(graph, kAsOf2013 + "MATCH (n:Person) RETURN n.id", false),
            (std::vector<std::string>{S("employed"), S("never employed")}));
  const auto got = diagnostics_of(graph, kAsOf2013 + "MATCH (n:Person) RETURN n.id");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->targets, (std::vector<std::string>{"(:Employee)"}));
}

// Two declarations of CALLS without a source type (a graph saved before declarations were keyed by source
// type): which applies would depend on their order, so a statement that reaches CALLS is refused.
DirGraph ambiguous_graph() {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph,
            "CREATE (a:Fn {id: 'a', vf: date('2010-01-01')}), (b:Fn {id: 'b', vf: date('2010-01-01')}),"
            " (a)-[:CALLS {vf: date('2011-01-01')}]->(b), (a)-[:LINKS {vf: date('2011-01-01')}]->(b)");
  declare_node_valid_time(graph, "Fn", kBounds);
  declare_relationship_valid_time(graph, "CALLS", kBounds);
  declare_relationship_valid_time(
      graph, "CALLS", TemporalConfig{"since", "until", ValidityConvention::Closed, std::nullopt, std::nullopt});
  declare_relationship_valid_time(graph, "LINKS", from_source("Fn"));
  return graph;
}

dir_graph::SharedGraph saved_and_loaded(DirGraph graph) {
  auto shared = std::make_shared<DirGraph>(std::move(graph));
  tessel::testing::TempDir dir;
  if (!io::save_graph_locked(shared, dir / "g.tsl")) throw std::runtime_error("save failed");
  auto loaded = io::load_graph_path(dir / "g.tsl", io::LoadOptions{});
  if (!loaded) throw std::runtime_error(loaded.error().message);
  return std::move(*loaded);
}

std::string ambiguous_refusal(const std::string& context_label) {
  return "Cypher execution error: relationship type 'CALLS' holds several declarations with no source type, so "
         "which one applies depends on declaration order; remove them with CALL db.temporal.undeclare("
         "{relationship: 'CALLS'}) and declare one per source type with CALL db.temporal.declare({relationship: "
         "'CALLS', source_type: ..., ...}) before querying it under " +
         context_label;
}

const std::string kExplicit = "FOR VALID_TIME AS OF";
const std::string kDefault = "the default valid-time context (or prefix the statement with FOR VALID_TIME ALL)";

struct AmbiguityCase {
  std::string label;
  std::string statement;
  std::string want;  // the failure, or "<ran: N rows>"
};

void PrintTo(const AmbiguityCase& c, std::ostream* out) { *out << c.label; }

const std::vector<AmbiguityCase> kAmbiguity = {
    {"the type named under an instant", kAsOf2013 + "MATCH (a:Fn)-[:CALLS]->(b:Fn) RETURN b.id",
     ambiguous_refusal(kExplicit)},
    {"the type met by an untyped hop", kAsOf2013 + "MATCH (a:Fn)-[r]->(b:Fn) RETURN type(r)",
     ambiguous_refusal(kExplicit)},
    {"the type named in a union arm",
     kAsOf2013 + "MATCH (a:Fn) RETURN a.id AS x UNION MATCH (:Fn)-[:CALLS]->(b) RETURN b.id AS x",
     ambiguous_refusal(kExplicit)},
    {"the type named in a COUNT subquery", kAsOf2013 + "MATCH (a:Fn) RETURN COUNT { (a)-[:CALLS]->() } AS c",
     ambiguous_refusal(kExplicit)},
    {"the type named under the default", "MATCH (a:Fn)-[:CALLS]->(b:Fn) RETURN b.id", ambiguous_refusal(kDefault)},
    {"a statement that does not reach the type", kAsOf2013 + "MATCH (n:Fn) RETURN n.id", "<ran: 2 rows>"},
    {"a sourced declaration of another type", kAsOf2013 + "MATCH (a:Fn)-[:LINKS]->(b:Fn) RETURN b.id",
     "<ran: 1 rows>"},
    {"every version", "FOR VALID_TIME ALL MATCH (a:Fn)-[:CALLS]->(b:Fn) RETURN b.id", "<ran: 1 rows>"},
    {"valid_at() reads every version", "MATCH (a:Fn)-[r:CALLS]->(b:Fn) RETURN b.id, valid_at(r, date())",
     "<ran: 1 rows>"},
};

class AmbiguousDeclarations : public ::testing::TestWithParam<AmbiguityCase> {};

TEST_P(AmbiguousDeclarations, RefuseOnlyTheStatementsThatReachThem) {
  const AmbiguityCase& c = GetParam();
  EXPECT_EQ(failure_message(ambiguous_graph(), c.statement), c.want);
}

TEST_P(AmbiguousDeclarations, RefuseTheSameOnTheSavedAndReopenedGraph) {
  const AmbiguityCase& c = GetParam();
  const dir_graph::SharedGraph reopened = saved_and_loaded(ambiguous_graph());
  EXPECT_EQ(failure_message(*reopened, c.statement), c.want);
}

INSTANTIATE_TEST_SUITE_P(Statements, AmbiguousDeclarations, ::testing::ValuesIn(kAmbiguity),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

TEST(StatementReachReopened, TheSavedGraphGuardsWhatTheStatementReaches) {
  const dir_graph::SharedGraph reopened = saved_and_loaded(people_graph());
  for (const ReachCase& c : kReach) {
    const auto got = diagnostics_of(*reopened, kAsOf2013 + c.body);
    ASSERT_TRUE(got) << c.label;
    EXPECT_EQ(got->targets, c.targets) << c.label;
    EXPECT_EQ(rows_of(*reopened, kAsOf2013 + c.body, false), c.rows) << c.label;
  }
}

// EXPLAIN shows the statement's own guards with their bounds.
struct ExplainCase {
  std::string label;
  std::string statement;
  std::string line;
};

void PrintTo(const ExplainCase& c, std::ostream* out) { *out << c.label; }

const std::vector<ExplainCase> kExplain = {
    {"the guards of what the statement reaches",
     kAsOf2013 + "MATCH (p:Person)-[:WORKS]->(c:Company) RETURN c.id",
     "ValidTimeContext axis=VALID_TIME targets=(:Company [vf, vt] half_open), (:Person [vf, vt] half_open), "
     "[:WORKS from :Person [vf, vt] half_open] instant: per execution"},
    {"no declared target reached", kAsOf2013 + "MATCH (t:Tag) RETURN t.id",
     "ValidTimeContext axis=VALID_TIME targets=no declared targets instant: per execution"},
    {"every version", "FOR VALID_TIME ALL MATCH (p:Person) RETURN p.id",
     "ValidTimeContext axis=VALID_TIME targets=none instant: all"},
};

class ExplainGuards : public ::testing::TestWithParam<ExplainCase> {};

TEST_P(ExplainGuards, ShowsTheStatementTargets) {
  const auto rows = rows_of(people_graph(), "EXPLAIN " + GetParam().statement, true);
  const bool shown = std::any_of(rows.begin(), rows.end(),
                                 [&](const std::string& row) { return row.find(GetParam().line) != std::string::npos; });
  EXPECT_TRUE(shown) << ::testing::PrintToString(rows);
}

INSTANTIATE_TEST_SUITE_P(Statements, ExplainGuards, ::testing::ValuesIn(kExplain),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

// The plain route is taken when nothing declared in the whole graph is hidden at the instant; a statement
// whose own targets hide nothing while another declaration hides rows runs unfiltered down the guarded route.
struct RouteCase {
  std::string label;
  std::string instant;
  std::string route;
  std::vector<std::string> rows;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.label; }

const std::vector<RouteCase> kRoutes = {
    {"nothing hidden anywhere", "2013-01-01", "plain", {S("a"), S("b")}},
    {"hidden only under a label the statement does not reach", "2016-01-01", "guarded", {S("a"), S("b")}},
    {"hidden under the statement's own label", "2009-01-01", "guarded", {S("b")}},
};

// Fn: a from 2010, b without bounds; Old: o from 2012 to 2015; both labels declared.
DirGraph route_graph() {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph,
            "CREATE (:Fn {id: 'a', vf: date('2010-01-01')}), (:Fn {id: 'b'}),"
            " (:Old {id: 'o', vf: date('2012-01-01'), vt: date('2015-01-01')})");
  declare_node_valid_time(graph, "Fn", kBounds);
  declare_node_valid_time(graph, "Old", kBounds);
  return graph;
}

class ValidTimeRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ValidTimeRoute, IsPlainOnlyWhenNothingDeclaredIsHidden) {
  DirGraph graph = route_graph();
  const RouteCase& c = GetParam();
  const std::string text = "FOR VALID_TIME AS OF date('" + c.instant + "') MATCH (n:Fn) RETURN n.id";
  EXPECT_EQ(rows_of(graph, text, false), c.rows);
  const auto got = diagnostics_of(graph, text);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->route, c.route);
  EXPECT_EQ(got->targets, (std::vector<std::string>{"(:Fn)"}));
}

INSTANTIATE_TEST_SUITE_P(Instants, ValidTimeRoute, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

// Removing a declaration moves no generation, so the route and the whole graph's guard a reader kept at this
// generation must go with it: the route is asked once under the old declarations, then again after the removal.
struct RemovedRouteCase {
  std::string label;
  std::string instant;
  std::vector<std::string> removed;
  std::string route_before;
  std::string route_after;
  std::vector<std::string> rows_after;
};

void PrintTo(const RemovedRouteCase& c, std::ostream* out) { *out << c.label; }

const std::vector<RemovedRouteCase> kRemovedRoutes = {
    {"the only label hiding rows removed", "2016-01-01", {"Old"}, "guarded", "plain", {S("a"), S("b")}},
    {"the statement's own label removed", "2009-01-01", {"Fn"}, "guarded", "plain", {S("a"), S("b")}},
    {"the statement's own label still hides rows", "2009-01-01", {"Old"}, "guarded", "guarded", {S("b")}},
};

class ValidTimeRouteAfterRemoval : public ::testing::TestWithParam<RemovedRouteCase> {};

TEST_P(ValidTimeRouteAfterRemoval, FollowsTheDeclarationsLeft) {
  DirGraph graph = route_graph();
  const RemovedRouteCase& c = GetParam();
  const std::string text = "FOR VALID_TIME AS OF date('" + c.instant + "') MATCH (n:Fn) RETURN n.id";
  const auto before = diagnostics_of(graph, text);
  ASSERT_TRUE(before);
  ASSERT_EQ(before->route, c.route_before);
  const std::uint64_t generation = graph_generation(graph);
  for (const std::string& label : c.removed)
    ASSERT_TRUE(dir_graph::remove_valid_time_declaration(
        graph, {features::temporal::DeclarationKind::Node, label, std::nullopt}));
  ASSERT_EQ(graph_generation(graph), generation);
  EXPECT_EQ(rows_of(graph, text, false), c.rows_after);
  const auto after = diagnostics_of(graph, text);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->route, c.route_after);
}

INSTANTIATE_TEST_SUITE_P(Removals, ValidTimeRouteAfterRemoval, ::testing::ValuesIn(kRemovedRoutes),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

// The valid slice and the whole graph's filter read every declaration, so the relationship type with two
// unsourced declarations refuses them whatever a statement reaches, with the statement's refusal word for
// word; the same declarations keyed by source type build both.
DirGraph sourced_graph() {
  DirGraph graph = ambiguous_graph();
  // Both CALLS declarations without a source type give way to the one keyed by Fn.
  dir_graph::remove_valid_time_declaration(graph,
                                           {features::temporal::DeclarationKind::Relationship, "CALLS", std::nullopt});
  declare_relationship_valid_time(graph, "CALLS", from_source("Fn"));
  return graph;
}

enum class WholeGraphBuild { Mask, Slice };

struct WholeGraphCase {
  std::string label;
  WholeGraphBuild build;
  bool reopened;
  bool ambiguous;
};

void PrintTo(const WholeGraphCase& c, std::ostream* out) { *out << c.label; }

// The build's error, or "<built: N nodes>" with the nodes the slice holds or the mask admits.
std::string whole_graph_build(const DirGraph& graph, WholeGraphBuild build) {
  const auto instant = features::temporal::ValidInstant::date(*datatypes::date_from_ymd(2010, 6, 1));
  if (build == WholeGraphBuild::Mask) {
    auto validity = pattern::valid_time_mask_build(graph, instant);
    if (!validity) return validity.error();
    std::size_t admitted = 0;
    for (NodeIndex n = 0; n < 2; ++n)
      admitted += validity->filter == nullptr || pattern::filter_admits_node(*validity->filter, graph, n) ? 1 : 0;
    return "<built: " + std::to_string(admitted) + " nodes>";
  }
  auto slice = pattern::valid_time_slice_build(graph, instant, features::temporal::SliceCaps{});
  if (!slice) return slice.error();
  return "<built: " + std::to_string((*slice)->node_map.size()) + " nodes>";
}

const std::string kAmbiguousText = ambiguous_refusal(kExplicit).substr(std::string("Cypher execution error: ").size());

const std::vector<WholeGraphCase> kWholeGraph = {
    {"the mask in memory", WholeGraphBuild::Mask, false, true},
    {"the mask reopened", WholeGraphBuild::Mask, true, true},
    {"the slice in memory", WholeGraphBuild::Slice, false, true},
    {"the slice reopened", WholeGraphBuild::Slice, true, true},
    {"the sourced mask in memory", WholeGraphBuild::Mask, false, false},
    {"the sourced mask reopened", WholeGraphBuild::Mask, true, false},
    {"the sourced slice in memory", WholeGraphBuild::Slice, false, false},
    {"the sourced slice reopened", WholeGraphBuild::Slice, true, false},
};

class WholeGraphValidity : public ::testing::TestWithParam<WholeGraphCase> {};

TEST_P(WholeGraphValidity, RefusesAmbiguousDeclarationsWithTheStatementText) {
  const WholeGraphCase& c = GetParam();
  DirGraph graph = c.ambiguous ? ambiguous_graph() : sourced_graph();
  const dir_graph::SharedGraph held =
      c.reopened ? saved_and_loaded(std::move(graph)) : std::make_shared<DirGraph>(std::move(graph));
  // Both functions start in 2010, so both are valid in June.
  EXPECT_EQ(whole_graph_build(*held, c.build), c.ambiguous ? kAmbiguousText : "<built: 2 nodes>");
  // A refusal is answered again, not forgotten or turned into a filter, on the next call.
  EXPECT_EQ(whole_graph_build(*held, c.build), c.ambiguous ? kAmbiguousText : "<built: 2 nodes>");
}

INSTANTIATE_TEST_SUITE_P(Builds, WholeGraphValidity, ::testing::ValuesIn(kWholeGraph),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

// The plain route needs the whole graph's guard: a refused one sends every statement down the guarded
// route, even one that reaches nothing of the refused type and sees every row.
struct AmbiguousRouteCase {
  std::string label;
  bool ambiguous;
  bool reopened;
  std::string route;
};

void PrintTo(const AmbiguousRouteCase& c, std::ostream* out) { *out << c.label; }

class ValidTimeRouteAmbiguity : public ::testing::TestWithParam<AmbiguousRouteCase> {};

TEST_P(ValidTimeRouteAmbiguity, ARefusedFullGuardHidesSomething) {
  const AmbiguousRouteCase& c = GetParam();
  DirGraph graph = c.ambiguous ? ambiguous_graph() : sourced_graph();
  const dir_graph::SharedGraph held =
      c.reopened ? saved_and_loaded(std::move(graph)) : std::make_shared<DirGraph>(std::move(graph));
  const std::string text = kAsOf2013 + "MATCH (n:Fn) RETURN n.id";
  EXPECT_EQ(rows_of(*held, text, false), (std::vector<std::string>{S("a"), S("b")}));
  const auto got = diagnostics_of(*held, text);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->route, c.route);
}

INSTANTIATE_TEST_SUITE_P(Graphs, ValidTimeRouteAmbiguity,
                         ::testing::Values(AmbiguousRouteCase{"ambiguous in memory", true, false, "guarded"},
                                           AmbiguousRouteCase{"ambiguous reopened", true, true, "guarded"},
                                           AmbiguousRouteCase{"sourced in memory", false, false, "plain"},
                                           AmbiguousRouteCase{"sourced reopened", false, true, "plain"}),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

// The route answer is kept per instant until the graph or its declarations change: a declaration made
// through the declare operation, which moves no change counter by itself, is in force for the next statement.
TEST(ValidTimeRouteDeclarations, ADeclarationMadeSinceTheLastAnswerIsInForce) {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph,
            "CREATE (:Fn {id: 'a', vf: date('2010-01-01')}), (:Old {id: 'o', vf: date('2014-01-01')})");
  declare_node_valid_time(graph, "Fn", kBounds);
  const std::string text = kAsOf2013 + "MATCH (n:Fn) RETURN n.id";
  const auto before = diagnostics_of(graph, text);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->route, "plain");
  const auto declared = mutation::temporal_declaration_declare(
      graph, mutation::TemporalDeclareRequest{
                 features::temporal::DeclarationTarget{features::temporal::DeclarationKind::Node, "Old", std::nullopt},
                 kBounds, {}, false});
  ASSERT_TRUE(declared) << declared.error();
  const auto after = diagnostics_of(graph, text);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->route, "guarded");
}

}  // namespace guard_cases
}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
