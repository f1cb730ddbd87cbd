/*
 * Runs the load stages on small hand-made parse results and compares the graph, the edge tables
 * and the timing lines with exact text. Two tests go through the whole loader; the others build a
 * LoadContext and call just the stages they need, in order, since later stages use the nodes or
 * type edges that earlier ones left in the context. Graphs are compared through graph_listing,
 * which gives one tab-separated line per node or edge. The type-edge tests can put their own edges
 * into the context in place of resolved ones, which separates the choice of labels from name
 * resolution.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "builder/load/code_graph_loader.hpp"
#include "builder/load/frame_text.hpp"
#include "builder/load/graph_listing.hpp"
#include "builder/load/stages.hpp"
#include "error/internal_fault.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "support/param_names.hpp"
#include "support/scoped_timing_variable.hpp"

namespace vantrel::ingest::load {
namespace {

using ::testing::ElementsAre;
using testing::frame_rows;
using testing_support::ScopedTimingVariable;
using Strings = std::vector<std::string>;

// Both the texts and their order are compared with the captured output, so renaming, adding or
// moving a timed stage means changing this list too.
const Strings kStageLabels = {"setup+project/deps",
                              "nodes",
                              "type_edges build+external stubs",
                              "routes",
                              "edges: submodule+contains+defines+imports+depends+hasrc",
                              "calls",
                              "implements+extends+has_method",
                              "uses_type",
                              "references",
                              "alias_of+points_to",
                              "references_fn",
                              "decorates",
                              "ffi_exposes",
                              "pyo3_binds",
                              "procedures"};

// The stage labels of the timing lines on standard error, checking each line's form.
Strings timing_labels(const std::string& err) {
  Strings labels;
  // The whole line has to match: three spaces after the tag, then the label, then seconds with
  // exactly three decimals. The label is the first capture group and may itself contain spaces,
  // colons and plus signs.
  static const std::regex line(R"(\[timing\]   (.+): \d+\.\d{3}s)");
  std::smatch m;
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    // When no newline is left, end is npos and the length is far too large; substr cuts it at the
    // end of the text, so an unfinished last line is still checked.
    const std::string one = err.substr(start, end - start);
    // Call resolution writes its own "[calls]" lines in between.
    if (std::regex_match(one, m, line)) {
      labels.push_back(m[1]);
    } else if (!one.starts_with("[calls]     ")) {
      // An unknown line becomes an entry of its own, so the comparison with the expected labels
      // fails and shows the offending text.
      labels.push_back("unexpected line: " + one);
    }
    // This check must come before the increment: npos + 1 wraps to 0 and the loop would start
    // again from the first line.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return labels;
}

TEST(Loader, EmptyParseRunsEveryStageInOrderAndLoadsNothing) {
  const ScopedTimingVariable verbose("");  // an empty value turns the lines on
  const ParseResult parse;
  const js_workspace::JsWorkspace workspace;
  ::testing::internal::CaptureStderr();
  // The manifest and the last argument are both null here, so every stage has to run without them.
  auto loaded = load_code_graph(parse, nullptr, workspace, nullptr);
  // The capture ends before the first assertion, so a failure message is not swallowed by it.
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(timing_labels(err), kStageLabels);
  EXPECT_THAT(graph_listing(*loaded->graph), ElementsAre());
  EXPECT_EQ(loaded->call_stats, call_edges::CallStats{});
  // The loader must keep no reference of its own: the caller ends up as the only owner of the
  // graph.
  EXPECT_EQ(loaded->graph.use_count(), 1);
}

TEST(Loader, WritesNothingToStandardErrorWithoutTheVariable) {
  // A null value stands for no variable at all, unlike the empty value in the test above, which
  // switches the lines on.
  const ScopedTimingVariable verbose(nullptr);
  const ParseResult parse;
  const js_workspace::JsWorkspace workspace;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(load_code_graph(parse, nullptr, workspace, nullptr));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(StageTiming, ThreeDecimalsAndZeroForAStartInTheFuture) {
  ::testing::internal::CaptureStderr();
  // One reading of the clock serves all three calls. The first logs 1.5 s plus the little time
  // that passes before the call, hence the two open digits in the pattern: 1.500 to 1.599 pass.
  // The second start lies an hour ahead and must print 0.000 rather than a negative time. The
  // third call has logging off and must add no line.
  const auto now = std::chrono::steady_clock::now();
  log_stage_timing(true, now - std::chrono::milliseconds(1500), "uses_type");
  log_stage_timing(true, now + std::chrono::hours(1), "calls");
  log_stage_timing(false, now, "nodes");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(err, std::regex(R"(\[timing\]   uses_type: 1\.5\d\ds\n\[timing\]   calls: 0\.000s\n)")))
      << err;
}

// Only the name and the manifest path are set, and the listing shows only the manifest path as a
// property. The dependency list is empty, so the Dependency type must not even be registered in
// the graph.
TEST(SetupStage, ManifestWithoutDependenciesGivesOnlyTheProjectNode) {
  ProjectManifest manifest;
  manifest.name = "shop";
  manifest.manifest_path = "pyproject.toml";
  const ParseResult parse;
  const js_workspace::JsWorkspace workspace;
  LoadContext context(parse, &manifest, workspace);
  ASSERT_TRUE(load_setup(context));
  EXPECT_THAT(graph_listing(context.graph), ElementsAre("node\tProject\tshop\tshop\tmanifest=\"pyproject.toml\""));
  EXPECT_FALSE(tessel::graph::dir_graph::graph_has_node_type(context.graph, "Dependency"));
}

// Builds one declared relation as the parser would record it; type_name is the side that
// implements or extends, target the side it names.
TypeRelation relation(std::string type_name, std::string kind, std::string target) {
  TypeRelation r;
  r.type_name = std::move(type_name);
  r.kind = std::move(kind);
  r.target = std::move(target);
  return r;
}

// Records for the type-edge cases: one class-like and one interface-like type per given kind.
struct TypeFixture {
  // Tests may add relations or rename records here before they run the stages, which read their
  // input from it.
  ParseResult parse;
  js_workspace::JsWorkspace workspace;

  // The names come from the kind, so cases can refer to them: "struct" gives the class-like
  // Cstruct with qualified name m.Cstruct, and "trait" the interface-like Itrait with m.Itrait. A
  // kind given twice would give two records with the same name.
  TypeFixture(std::vector<std::string> class_kinds, std::vector<std::string> interface_kinds) {
    for (const std::string& kind : class_kinds) {
      ParsedClass c;
      c.name = "C" + kind;
      c.qualified_name = "m.C" + kind;
      c.kind = kind;
      c.file_path = "m.py";
      parse.classes.push_back(c);
    }
    for (const std::string& kind : interface_kinds) {
      ParsedInterface i;
      i.name = "I" + kind;
      i.qualified_name = "m.I" + kind;
      i.kind = kind;
      i.file_path = "m.py";
      parse.interfaces.push_back(i);
    }
  }

  // Runs the stages up to the stubs with the given type edges in place of the resolved ones.
  std::unique_ptr<LoadContext> loaded(type_edges::TypeEdges edges) {
    // The entity nodes have to be loaded before labels can be chosen, since the choice depends on
    // which node types the graph has. The stub stage itself is not called here. The checks are
    // EXPECT because an ASSERT can only be used in a function returning void.
    auto context = std::make_unique<LoadContext>(parse, nullptr, workspace);
    EXPECT_TRUE(load_setup(*context));
    EXPECT_TRUE(load_entity_nodes(*context));
    context->type_edges = std::move(edges);
    return context;
  }
};

// The kinds of types the graph starts with and the listing lines of the stubs that must follow, in
// listing order.
struct StubCase {
  std::string name;
  std::vector<std::string> class_kinds;
  std::vector<std::string> interface_kinds;
  Strings stub_nodes;
};

std::ostream& operator<<(std::ostream& os, const StubCase& c) { return os << c.name; }

class ExternalStubs : public ::testing::TestWithParam<StubCase> {};

// Stubs join the label the graph already uses: interface stubs only where Trait nodes exist, class stubs as
// Class, else Struct, else nowhere.
TEST_P(ExternalStubs, TakeTheLabelTheGraphAlreadyHas) {
  const StubCase& c = GetParam();
  TypeFixture fixture(c.class_kinds, c.interface_kinds);
  // Relations naming undefined types make the stubs.
  fixture.parse.type_relations.push_back(relation("X", "implements", "Ext"));
  // Together the two relations name three undefined types: X and Base on the class side, Ext on
  // the interface side. X occurs in both relations but must give a single stub.
  fixture.parse.type_relations.push_back(relation("X", "extends", "Base"));
  const js_workspace::JsWorkspace workspace;
  LoadContext context(fixture.parse, nullptr, workspace);
  ASSERT_TRUE(load_setup(context));
  ASSERT_TRUE(load_entity_nodes(context));
  ASSERT_TRUE(load_external_stubs(context));
  // The stub stage also leaves the resolved type edges in the context, where the later edge stage
  // looks for them.
  ASSERT_TRUE(context.type_edges);
  Strings stubs;
  // The nodes of the defined types are listed too, so only lines marked as external are kept for
  // the comparison.
  for (const std::string& line : graph_listing(context.graph)) {
    if (line.find("is_external=true") != std::string::npos) stubs.push_back(line);
  }
  EXPECT_EQ(stubs, c.stub_nodes);
}

// With class and struct both present, Base and X become Class nodes. With struct alone they become
// Struct, and Ext is dropped because a protocol gives no Trait node. With only a mixin and an
// interface, none of the three names gets a node.
INSTANTIATE_TEST_SUITE_P(
    Labels, ExternalStubs,
    ::testing::Values(
        StubCase{"class and struct present", {"class", "struct"}, {"trait"},
                 {"node\tClass\tBase\tBase\tis_external=true", "node\tClass\tX\tX\tis_external=true",
                  "node\tTrait\tExt\tExt\tis_external=true"}},
        StubCase{"struct only", {"struct"}, {"protocol"},
                 {"node\tStruct\tBase\tBase\tis_external=true", "node\tStruct\tX\tX\tis_external=true"}},
        StubCase{"neither class nor trait", {"mixin"}, {"interface"}, {}}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.name); });

TEST(ExternalStubs, AStubNamedLikeAnExistingNodeLeavesItUnchanged) {
  TypeFixture fixture({"class"}, {});
  // The record is renamed before the stages run, so the graph already holds a Class node with the
  // id Base when the stub arrives.
  fixture.parse.classes[0].qualified_name = "Base";
  fixture.parse.classes[0].name = "Base";
  fixture.parse.type_relations.push_back(relation("X", "extends", "Base"));
  auto context = fixture.loaded({});
  // Drops the empty edges that the fixture put in; the stub is loaded below straight through the
  // table loader, which is given no type edges. The "skip" mode decides the outcome: the existing
  // node keeps its properties, which is_external=false shows.
  context->type_edges.reset();
  // Force the stub through: the resolution stage would not make one for a defined type.
  ASSERT_TRUE(load_node_table(context->graph,
                              external_stub_frame(std::vector<type_edges::ExternalStub>{{"Base", "Base"}}), "Class",
                              "qualified_name", "name", "skip"));
  EXPECT_THAT(graph_listing(context->graph),
              ElementsAre(::testing::AllOf(::testing::StartsWith("node\tClass\tBase\tBase\t"),
                                           ::testing::HasSubstr("is_external=false"))));
}

// The kinds of types in the graph, the edges put into the context and the tables expected from
// them. A table that would hold no rows is not expected at all.
struct TypeEdgeCase {
  std::string name;
  std::vector<std::string> class_kinds;
  std::vector<std::string> interface_kinds;
  type_edges::TypeEdges edges;
  Strings tables;  // "RELATIONSHIP Source->Target: first>second ..."
};

std::ostream& operator<<(std::ostream& os, const TypeEdgeCase& c) { return os << c.name; }

class TypeEdgeLabels : public ::testing::TestWithParam<TypeEdgeCase> {};

TEST_P(TypeEdgeLabels, EndsTakeTheKnownLabelOrTheDefaultOfWhatTheGraphHas) {
  const TypeEdgeCase& c = GetParam();
  TypeFixture fixture(c.class_kinds, c.interface_kinds);
  auto context = fixture.loaded(c.edges);
  Strings tables;
  // Each table is written as one line of text, so a case checks the relationship, both labels, the
  // row order and the order of the tables in a single comparison.
  for (const EdgeTable& t : type_edge_tables(*context)) {
    std::string line = std::string(t.relationship) + " " + std::string(t.source_type) + "->" +
                       std::string(t.target_type) + ":";
    // Column 0 holds the source name and column 1 the target name; both are read by position, so
    // the check does not depend on the column names.
    for (std::size_t row = 0; row < t.frame.row_count(); ++row) {
      line += " " + tessel::datatypes::value_to_text(*t.frame.cell_at(0, row)) + ">" +
              tessel::datatypes::value_to_text(*t.frame.cell_at(1, row));
    }
    tables.push_back(line);
  }
  EXPECT_EQ(tables, c.tables);
}

using Pairs = std::vector<type_edges::NamePair>;
// The extends and has_method lists default to empty, so a case spells out only the relations it is
// about.
type_edges::TypeEdges edges(Pairs implements, Pairs extends = {}, Pairs has_method = {}) {
  type_edges::TypeEdges e;
  e.implements = std::move(implements);
  e.extends = std::move(extends);
  e.has_method = std::move(has_method);
  return e;
}
type_edges::TypeEdges implements(Pairs pairs) { return edges(std::move(pairs)); }

// Nope has no record, so its label is a fallback: Protocol where trait and protocol both exist,
// Interface where only that exists, and no edge where the graph has no interface label. Class-like
// ends without a record fall back to Class, or to Struct when the graph has only structs. For
// has_method only qualified names count: m.Cstruct is known as a Struct, but the short Cstruct is
// not found and falls back to Class. Tables come sorted by label, rows keep their input order, and
// repeated pairs stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeEdgeLabels,
    ::testing::Values(
        TypeEdgeCase{"struct implements trait both defined", {"struct"}, {"trait"},
                     implements({{"m.Cstruct", "m.Itrait"}}), {"IMPLEMENTS Struct->Trait: m.Cstruct>m.Itrait"}},
        TypeEdgeCase{"unknown interface goes to trait", {"class"}, {"trait"}, implements({{"m.Cclass", "Nope"}}),
                     {"IMPLEMENTS Class->Trait: m.Cclass>Nope"}},
        TypeEdgeCase{"unknown interface prefers protocol", {"class"}, {"trait", "protocol"},
                     implements({{"m.Cclass", "Nope"}}), {"IMPLEMENTS Class->Protocol: m.Cclass>Nope"}},
        TypeEdgeCase{"unknown interface with only interfaces", {"class"}, {"interface"},
                     implements({{"m.Cclass", "Nope"}}), {"IMPLEMENTS Class->Interface: m.Cclass>Nope"}},
        TypeEdgeCase{"unknown interface without interface labels is dropped", {"class"}, {},
                     implements({{"m.Cclass", "Nope"}}), {}},
        TypeEdgeCase{"short names label through the wide map and duplicates stay", {"class"}, {"protocol"},
                     implements({{"Cclass", "Iprotocol"}, {"Cclass", "Iprotocol"}}),
                     {"IMPLEMENTS Class->Protocol: Cclass>Iprotocol Cclass>Iprotocol"}},
        TypeEdgeCase{"struct only graph defaults both extends ends to struct", {"struct"}, {},
                     edges({}, {{"A", "B"}, {"Cstruct", "Z"}}), {"EXTENDS Struct->Struct: A>B Cstruct>Z"}},
        TypeEdgeCase{"groups come out by label text",
                     {"struct", "class"},
                     {"trait"},
                     implements({{"m.Cstruct", "m.Itrait"}, {"m.Cclass", "m.Itrait"}, {"m.Cstruct", "m.Itrait"}}),
                     {"IMPLEMENTS Class->Trait: m.Cclass>m.Itrait",
                      "IMPLEMENTS Struct->Trait: m.Cstruct>m.Itrait m.Cstruct>m.Itrait"}},
        TypeEdgeCase{"method owners by qualified name only", {"class", "struct"}, {},
                     edges({}, {}, {{"m.Cstruct", "m.Cstruct.f"}, {"Cstruct", "m.g"}, {"m.Cclass", "m.Cclass.h"}}),
                     {"HAS_METHOD Class->Function: Cstruct>m.g m.Cclass>m.Cclass.h",
                      "HAS_METHOD Struct->Function: m.Cstruct>m.Cstruct.f"}},
        TypeEdgeCase{"an extends parent known as an interface keeps its label", {"class"}, {"trait"},
                     edges({}, {{"Cclass", "Itrait"}}), {"EXTENDS Class->Trait: Cclass>Itrait"}}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.name); });

TEST(TypeEdgeLabels, WithoutTheTypeEdgeStageItIsAnInternalFault) {
  const ParseResult parse;
  const js_workspace::JsWorkspace workspace;
  // No stage has run on this context, so it has no type edges. That is a mistake in the order of
  // calls, not bad input, hence an exception instead of a table without rows.
  LoadContext context(parse, nullptr, workspace);
  try {
    type_edge_tables(context);
    FAIL() << "ran without type edges";
  } catch (const tessel::error::InternalFault& fault) {
    EXPECT_STREQ(fault.what(), "internal error: type-edge stage must run first");
  }
}

TEST(CallsFrame, OptionalColumnsOnlyWhenSomeRowHasThem) {
  // Fills just the four columns that are always present; the other members keep their defaults,
  // which count as absent.
  call_edges::CallEdge plain;
  plain.caller = "a";
  plain.callee = "b";
  plain.call_lines = "1,3";
  plain.call_count = 2;
  EXPECT_EQ(calls_frame(std::vector{plain}).column_names(), (Strings{"caller", "callee", "call_lines", "call_count"}));
  // One row with a value is enough to create the column for the whole frame, and the plain row
  // then holds null there. Only via and candidates are set, so no other optional column may
  // appear.
  call_edges::CallEdge via = plain;
  via.via = "TC";
  via.candidates = 3;
  EXPECT_THAT(frame_rows(calls_frame(std::vector{plain, via})),
              ElementsAre(R"(caller="a"|callee="b"|call_lines="1,3"|call_count=2|via=null|candidates=null)",
                          R"(caller="a"|callee="b"|call_lines="1,3"|call_count=2|via="TC"|candidates=3)"));
}

// A row that fills every optional column gives the whole column order, the order of the saved properties.
TEST(CallsFrame, EveryColumnInTheFixedOrder) {
  // Every optional member needs a value here, because a column that no row fills would be left out
  // of the list.
  call_edges::CallEdge full;
  full.caller = "a";
  full.callee = "b";
  full.call_lines = "1";
  full.call_count = 1;
  full.raw_targets = "r";
  full.offsets = "o";
  full.via = "v";
  full.resolution = "exact_qualified";
  full.candidates = 2;
  full.import_backed = true;
  full.address_lines = "7";
  EXPECT_EQ(calls_frame(std::vector{full}).column_names(),
            (Strings{"caller", "callee", "call_lines", "call_count", "raw_targets", "offsets", "via", "resolution",
                     "candidates", "import_backed", "address_lines"}));
}

// One Procedure node per distinct name in byte order; one IMPLEMENTED_BY edge per declaration, repeats kept.
TEST(ProceduresStage, DistinctSortedProceduresAndOneEdgePerDeclaration) {
  // The names are chosen for the sort order and for repeats: A_proc must come before a_proc, as
  // capitals have lower byte values; a_proc is declared twice by one function; compute_rank is
  // declared by two functions.
  ParseResult parse;
  for (const auto& [name, procedures] : std::vector<std::pair<std::string, Strings>>{
           {"m.f", {"compute_rank", "b_proc"}}, {"m.g", {"A_proc", "a_proc", "a_proc"}}, {"m.h", {"compute_rank"}}}) {
    ParsedFunction f;
    // Drops the leading "m." so that m.f gets the plain name f.
    f.name = name.substr(2);
    f.qualified_name = name;
    f.file_path = "m.py";
    f.procedures = procedures;
    parse.functions.push_back(f);
  }
  const js_workspace::JsWorkspace workspace;
  LoadContext context(parse, nullptr, workspace);
  // The edges end at Function nodes, so these have to be in the graph before the procedures are
  // loaded. No setup or type-edge stage is needed for this.
  ASSERT_TRUE(load_entity_nodes(context));
  ASSERT_TRUE(load_procedures(context));
  Strings procedures;
  for (const std::string& line : graph_listing(context.graph)) {
    // Matches the Procedure nodes and the edges that start at them; plain Function lines are left
    // out.
    if (line.find("Procedure") != std::string::npos) procedures.push_back(line);
  }
  // Six declarations give six edges but only four nodes. The two equal a_proc lines are separate
  // edges from the same function's repeated declaration.
  EXPECT_THAT(procedures,
              ElementsAre("edge\tIMPLEMENTED_BY\tProcedure\tA_proc\tFunction\tm.g\t",
                          "edge\tIMPLEMENTED_BY\tProcedure\ta_proc\tFunction\tm.g\t",
                          "edge\tIMPLEMENTED_BY\tProcedure\ta_proc\tFunction\tm.g\t",
                          "edge\tIMPLEMENTED_BY\tProcedure\tb_proc\tFunction\tm.f\t",
                          "edge\tIMPLEMENTED_BY\tProcedure\tcompute_rank\tFunction\tm.f\t",
                          "edge\tIMPLEMENTED_BY\tProcedure\tcompute_rank\tFunction\tm.h\t",
                          "node\tProcedure\tA_proc\tA_proc\t", "node\tProcedure\ta_proc\ta_proc\t",
                          "node\tProcedure\tb_proc\tb_proc\t", "node\tProcedure\tcompute_rank\tcompute_rank\t"));
}

// The stage must succeed without any earlier stage when there is nothing to load, and it must not
// register an empty Procedure type.
TEST(ProceduresStage, NoDeclarationsLoadNothing) {
  const ParseResult parse;
  const js_workspace::JsWorkspace workspace;
  LoadContext context(parse, nullptr, workspace);
  ASSERT_TRUE(load_procedures(context));
  EXPECT_FALSE(tessel::graph::dir_graph::graph_has_node_type(context.graph, "Procedure"));
}

}  // namespace
}  // namespace vantrel::ingest::load
