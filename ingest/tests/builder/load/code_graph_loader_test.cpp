#include "builder/load/code_graph_loader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "builder/dedup_parse_result.hpp"
#include "builder/load/cross_reference_stages.hpp"
#include "builder/load/graph_listing.hpp"
#include "builder/load/stages.hpp"
#include "builder/parse_source_tree.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/parallel/thread_start.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "source_paths.hpp"

namespace vantrel::ingest::load {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

const fs::path kShop = fs::path(VANTREL_FIXTURES_DIR) / "loader" / "shop";

// The fixture parsed as a build parses it.
ParseResult parse_shop() {
  const fs::path roots[] = {kShop};
  ParseResult parse = parse_source_tree(roots, kShop, false, std::nullopt);
  dedup_parse_result(parse);
  return parse;
}

// The lines of a listing file of the fixtures, one per line.
Strings listing_file(const char* name) {
  std::ifstream in(fs::path(VANTREL_FIXTURES_DIR) / "loader" / name);
  Strings lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The node tables of the shop fixture, every property checked by hand against its source: File, Module,
// Function, Class, Protocol and Constant nodes, and the stub of the undefined base class Sized.
TEST(NodeStages, ShopFixtureGivesTheHandCheckedNodes) {
  const ParseResult parse = parse_shop();
  const js_workspace::JsWorkspace workspace;
  LoadContext context(parse, nullptr, workspace);
  ASSERT_TRUE(load_setup(context));
  ASSERT_TRUE(load_entity_nodes(context));
  ASSERT_TRUE(load_external_stubs(context));
  const Strings expected = listing_file("shop_nodes.tsv");
  ASSERT_EQ(expected.size(), 22u);
  EXPECT_EQ(graph_listing(context.graph), expected);
}

// The context keeps each label's nodes in table row order: the node of row i carries the id of record i, and
// every node of the label is listed once.
TEST(NodeStages, NodesOfEachLabelAreKeptInRowOrder) {
  const ParseResult parse = parse_shop();
  const js_workspace::JsWorkspace workspace;
  LoadContext context(parse, nullptr, workspace);
  ASSERT_TRUE(load_setup(context));
  ASSERT_TRUE(load_entity_nodes(context));
  const auto ids_of = [&](std::string_view label) {
    Strings ids;
    for (const auto node : context.nodes_by_label.at(std::string(label))) {
      const auto id = tessel::graph::dir_graph::graph_node_id(context.graph, node);
      ids.push_back(id && id->is(tessel::datatypes::ValueKind::String) ? std::string(id->as_string()) : "?");
    }
    return ids;
  };
  Strings files, functions;
  for (const ParsedFile& file : parse.files) files.push_back(file.path);
  for (const ParsedFunction& function : parse.functions) functions.push_back(function.qualified_name);
  ASSERT_FALSE(functions.empty());
  EXPECT_EQ(ids_of("File"), files);
  EXPECT_EQ(ids_of("Function"), functions);
  for (const auto& [label, nodes] : context.nodes_by_label) {
    std::vector<tessel::graph::storage::NodeIndex> listed;
    tessel::graph::dir_graph::for_each_type_index_node(context.graph, label, [&](auto node) { listed.push_back(node); });
    EXPECT_EQ(nodes, listed) << label;
  }
}

// Two records of one label under one id are two nodes, and the id names the first: the label's edges go in by
// id, so both files' DEFINES rows reach the first node, as a load by id gives them, and the second node none.
TEST(NodeStages, ALabelWithARepeatedIdLoadsItsEdgesById) {
  ParseResult parse;
  for (const char* path : {"m.py", "n.py"}) {
    ParsedFile file;
    file.path = path;
    file.module = path[0] == 'm' ? "m" : "n";
    file.language = "python";
    parse.files.push_back(file);
  }
  for (const char* path : {"m.py", "n.py"}) {
    ParsedFunction function;
    function.name = "f";
    function.qualified_name = "m.f";
    function.file_path = path;
    parse.functions.push_back(function);
  }
  const js_workspace::JsWorkspace workspace;
  LoadContext context(parse, nullptr, workspace);
  ASSERT_TRUE(load_setup(context));
  ASSERT_TRUE(load_entity_nodes(context));
  EXPECT_FALSE(context.nodes_by_label.contains("Function"));
  EXPECT_TRUE(context.nodes_by_label.contains("File"));
  ASSERT_TRUE(load_structure_edges(context));
  std::vector<tessel::graph::storage::NodeIndex> functions;
  tessel::graph::dir_graph::for_each_type_index_node(context.graph, "Function",
                                                    [&](auto node) { functions.push_back(node); });
  ASSERT_EQ(functions.size(), 2u);
  std::vector<int> incoming;
  for (const auto node : functions) {
    int count = 0;
    auto edges = tessel::graph::dir_graph::graph_node_edges(context.graph, node, tessel::graph::storage::Direction::Incoming);
    while (edges.next()) ++count;
    incoming.push_back(count);
  }
  EXPECT_EQ(incoming, (std::vector<int>{2, 0}));
}

// A refused table ends the stage with the engine's own text; the tables before it stay, none after it is
// written.
TEST(NodeStages, ARefusedTableEndsTheStageWithTheBatchErrorUnchanged) {
  const ParseResult parse = parse_shop();
  const js_workspace::JsWorkspace workspace;
  LoadContext context(parse, nullptr, workspace);
  ASSERT_TRUE(load_setup(context));
  // Function nodes keyed by another column make the Function table's load a refusal.
  EntityFrame other;
  other.add_text("key", {"x"});
  ASSERT_TRUE(load_node_table(context.graph, build_frame(std::move(other)), "Function", "key", "key"));
  const auto done = load_entity_nodes(context);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "add_fresh_nodes: node type 'Function': the type already holds nodes");
  EXPECT_TRUE(tessel::graph::dir_graph::graph_has_node_type(context.graph, "File"));
  EXPECT_TRUE(tessel::graph::dir_graph::graph_has_node_type(context.graph, "Module"));
  EXPECT_FALSE(tessel::graph::dir_graph::graph_has_node_type(context.graph, "Class"));
  EXPECT_FALSE(tessel::graph::dir_graph::graph_has_node_type(context.graph, "Constant"));
}

// The whole graph of the shop fixture: the hand-checked nodes and every relationship, also checked by hand
// against the source (calls, definitions, the base classes with the stub of Sized, files of modules, methods,
// package children, imports with their counts and signature type uses).
TEST(Loader, ShopFixtureGivesTheHandCheckedGraph) {
  const ParseResult parse = parse_shop();
  const js_workspace::JsWorkspace workspace;
  auto loaded = load_code_graph(parse, nullptr, workspace, nullptr);
  ASSERT_TRUE(loaded) << loaded.error();
  Strings expected = listing_file("shop_edges.tsv");
  ASSERT_EQ(expected.size(), 37u);
  const Strings nodes = listing_file("shop_nodes.tsv");
  expected.insert(expected.end(), nodes.begin(), nodes.end());
  EXPECT_EQ(graph_listing(*loaded->graph), expected);
  EXPECT_EQ(loaded->call_stats.edges, 4u);
  EXPECT_EQ(loaded->graph.use_count(), 1);
}

// With the system refusing every thread, deduplication and the load run their side work and their parallel
// steps on the calling thread, and give the same graph.
TEST(Loader, RefusedThreadsGiveTheHandCheckedGraph) {
  const fs::path roots[] = {kShop};
  ParseResult parse = parse_source_tree(roots, kShop, false, std::nullopt);
  const js_workspace::JsWorkspace workspace;
  tessel::graph::parallel::ThreadStartRefusal refusal;
  dedup_parse_result(parse);
  auto loaded = load_code_graph(parse, nullptr, workspace, nullptr);
  ASSERT_TRUE(loaded) << loaded.error();
  Strings expected = listing_file("shop_edges.tsv");
  const Strings nodes = listing_file("shop_nodes.tsv");
  expected.insert(expected.end(), nodes.begin(), nodes.end());
  EXPECT_EQ(graph_listing(*loaded->graph), expected);
  EXPECT_EQ(loaded->call_stats.edges, 4u);
}

// The stages run one by one on a context where the loader started nothing ahead compute their own tables on
// the calling thread; the graph must be the one the loader leaves when it joins the threads it started.
TEST(Loader, StagesRunOneByOneGiveTheGraphOfTheThreadedLoad) {
  const ParseResult parse = parse_shop();
  const js_workspace::JsWorkspace workspace;
  auto loaded = load_code_graph(parse, nullptr, workspace, nullptr);
  ASSERT_TRUE(loaded) << loaded.error();

  LoadContext context(parse, nullptr, workspace);
  for (auto stage : {load_setup, load_entity_nodes, load_external_stubs, load_routes, load_structure_edges,
                     load_call_edges, load_type_edges}) {
    ASSERT_TRUE(stage(context));
  }
  for (auto tables : {uses_type_tables, reference_tables, alias_tables, function_reference_tables, decorates_tables,
                      exposes_tables, binds_tables}) {
    ASSERT_TRUE(load_edge_tables(context, tables(parse)));
  }
  ASSERT_TRUE(load_procedures(context));
  EXPECT_EQ(graph_listing(context.graph), graph_listing(*loaded->graph));
  EXPECT_EQ(context.call_stats.edges, loaded->call_stats.edges);
}

// The calls stage's tables are made on the resolution thread (on the calling thread when no thread starts):
// the assembly transfers' CALLS rows join the resolved calls in one CALLS table beside their JUMPS_TO table,
// and their counters join the resolution's. The rows were read off tests/fixtures/web_agc by hand.
class CallTablesBeside : public ::testing::TestWithParam<bool> {};

TEST_P(CallTablesBeside, TransferRowsJoinTheResolvedCalls) {
  const fs::path root = fs::path(VANTREL_FIXTURES_DIR) / "web_agc";
  const fs::path roots[] = {root};
  ParseResult parse = parse_source_tree(roots, root, false, std::nullopt);
  dedup_parse_result(parse);
  const js_workspace::JsWorkspace workspace;
  std::optional<tessel::graph::parallel::ThreadStartRefusal> refusal;
  if (GetParam()) refusal.emplace();
  auto loaded = load_code_graph(parse, nullptr, workspace, nullptr);
  ASSERT_TRUE(loaded) << loaded.error();
  Strings transfers;
  for (const std::string& line : graph_listing(*loaded->graph)) {
    for (const char* type : {"edge\tCALLS\t", "edge\tJUMPS_TO\t", "edge\tBRANCHES_TO\t"}) {
      if (line.starts_with(type)) transfers.push_back(line.substr(0, line.rfind('\t')));
    }
  }
  EXPECT_THAT(transfers,
              ElementsAre("edge\tCALLS\tFunction\tLUMIN.START\tFunction\tLUMIN.BLINK",
                          "edge\tCALLS\tFunction\tLUMIN.START\tFunction\tLUMIN.DISPLAY",
                          "edge\tCALLS\tFunction\tsite/index.html:script_1.greet\tFunction\tsite/index.html:script_1.format",
                          "edge\tJUMPS_TO\tFunction\tLUMIN.START\tFunction\tLUMIN.START"));
  EXPECT_EQ(loaded->call_stats.edges, 3u);
}

INSTANTIATE_TEST_SUITE_P(Threads, CallTablesBeside, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Refused" : "Started"; });

// The CALLS table lists, for each resolved row, the records its caller and callee names find, so the load
// hands the graph those functions' nodes; a transfer row lists none and goes in by its names. Checked on the
// shop fixture (every row resolved) and on web_agc (two transfer rows beside one resolved row).
TEST(CallTables, ResolvedRowsListTheRecordsTheirNamesFind) {
  for (const auto& [fixture, listed] : {std::pair{"loader/shop", std::size_t{0}}, {"web_agc", std::size_t{1}}}) {
    const fs::path root = fs::path(VANTREL_FIXTURES_DIR) / fixture;
    const fs::path roots[] = {root};
    ParseResult parse = parse_source_tree(roots, root, false, std::nullopt);
    dedup_parse_result(parse);
    const js_workspace::JsWorkspace workspace;
    CallTables calls = resolved_call_tables(parse, workspace, nullptr);
    ASSERT_FALSE(calls.tables.empty()) << fixture;
    const EdgeTable& table = calls.tables.front();
    ASSERT_EQ(table.relationship, "CALLS");
    ASSERT_EQ(table.source_rows.size(), table.frame.row_count());
    ASSERT_EQ(table.target_rows.size(), table.frame.row_count());
    const auto names = table.frame.column_names();
    const auto column = [&](std::string_view name) {
      return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    std::size_t known = 0;
    for (std::size_t row = 0; row < table.frame.row_count(); ++row) {
      const auto caller = table.frame.cell_at(column("caller"), row);
      const auto callee = table.frame.cell_at(column("callee"), row);
      ASSERT_TRUE(caller && callee);
      const bool listed_here = table.source_rows[row] != kUnknownRow;
      EXPECT_EQ(listed_here, table.target_rows[row] != kUnknownRow) << fixture << " row " << row;
      if (!listed_here) continue;
      ++known;
      ASSERT_LT(table.source_rows[row], parse.functions.size());
      ASSERT_LT(table.target_rows[row], parse.functions.size());
      EXPECT_EQ(parse.functions[table.source_rows[row]].qualified_name, caller->as_string()) << fixture;
      EXPECT_EQ(parse.functions[table.target_rows[row]].qualified_name, callee->as_string()) << fixture;
    }
    EXPECT_EQ(known, listed == 0 ? table.frame.row_count() : listed) << fixture;
  }
}

// A parse of one file holding the module "m", its records to be added.
ParseResult module_m(std::string path, std::string language) {
  ParseResult parse;
  ParsedFile& file = parse.files.emplace_back();
  file.path = std::move(path);
  file.module = "m";
  file.language = std::move(language);
  return parse;
}

// Rows the loader made itself go in as they are: two identical CALLS rows are two parallel edges, whether
// the rows hold their nodes or go in by their names.
TEST(Loader, IdenticalCallRowsStayTwoEdges) {
  ParseResult parse = module_m("m.py", "python");
  for (const char* name : {"f", "g"}) {
    ParsedFunction function;
    function.name = name;
    function.qualified_name = std::string("m.") + name;
    function.file_path = "m.py";
    parse.functions.push_back(function);
  }
  for (const bool by_node : {true, false}) {
    const js_workspace::JsWorkspace workspace;
    LoadContext context(parse, nullptr, workspace);
    ASSERT_TRUE(load_setup(context));
    ASSERT_TRUE(load_entity_nodes(context));
    call_edges::CallEdge row;
    row.caller = "m.f";
    row.callee = "m.g";
    row.call_lines = "3";
    row.call_count = 1;
    std::vector<call_edges::CallEdge> rows{row, row};
    std::vector<EdgeTable> tables;
    tables.push_back({calls_frame(std::move(rows)), "CALLS", "Function", "caller", "Function", "callee"});
    if (by_node) {
      tables.front().source_rows = {0, 0};
      tables.front().target_rows = {1, 1};
    }
    ASSERT_TRUE(load_edge_tables(context, std::move(tables)));
    Strings calls;
    for (const std::string& line : graph_listing(context.graph)) {
      if (line.starts_with("edge\tCALLS\t")) calls.push_back(line);
    }
    ASSERT_EQ(calls.size(), 2u) << (by_node ? "by node" : "by name");
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_TRUE(calls[0].starts_with("edge\tCALLS\tFunction\tm.f\tFunction\tm.g\t")) << calls[0];
  }
}

// USES_TYPE rows name the records of their functions and types, the type by where the node stage put it in its
// label's table: the classes split into Struct and Class tables (and the interfaces into theirs), so a type's
// place in its label is not its place in the parse list. Each edge must reach the type its row names.
TEST(Loader, TypeUseRowsReachTheTypesTheyName) {
  ParseResult parse = module_m("m.go", "go");
  // A class or interface record of the module, by its short name and kind.
  const auto add_type = [](auto& records, std::string name, std::string kind) {
    auto& record = records.emplace_back();
    record.qualified_name = "m." + name;
    record.name = std::move(name);
    record.kind = std::move(kind);
    record.file_path = "m.go";
  };
  add_type(parse.classes, "Stack", "struct");
  add_type(parse.classes, "Alpha", "class");
  add_type(parse.classes, "Beta", "class");
  add_type(parse.classes, "Gamma", "class");
  add_type(parse.interfaces, "Walker", "trait");
  add_type(parse.interfaces, "Reader", "interface");
  add_type(parse.interfaces, "Writer", "interface");
  for (const auto& [name, type] : {std::pair{"f", "Beta"}, {"g", "Writer"}, {"h", "Stack"}}) {
    ParsedFunction function;
    function.name = name;
    function.qualified_name = std::string("m.") + name;
    function.file_path = "m.go";
    ParsedParameter parameter;
    parameter.name = "x";
    parameter.type_annotation = type;
    function.parameters.push_back(parameter);
    parse.functions.push_back(function);
  }

  const std::vector<EdgeTable> tables = uses_type_tables(parse);
  std::size_t known = 0;
  for (const EdgeTable& table : tables) {
    ASSERT_EQ(table.target_rows.size(), table.frame.row_count());
    for (const std::uint32_t row : table.target_rows) known += row != kUnknownRow;
  }
  EXPECT_EQ(known, 3u);

  const js_workspace::JsWorkspace workspace;
  auto loaded = load_code_graph(parse, nullptr, workspace, nullptr);
  ASSERT_TRUE(loaded) << loaded.error();
  Strings uses;
  for (const std::string& line : graph_listing(*loaded->graph)) {
    if (line.starts_with("edge\tUSES_TYPE\t")) uses.push_back(line.substr(0, line.rfind('\t')));
  }
  EXPECT_THAT(uses, ::testing::UnorderedElementsAre("edge\tUSES_TYPE\tFunction\tm.f\tClass\tm.Beta",
                                                    "edge\tUSES_TYPE\tFunction\tm.g\tInterface\tm.Writer",
                                                    "edge\tUSES_TYPE\tFunction\tm.h\tStruct\tm.Stack"));
}

}  // namespace
}  // namespace vantrel::ingest::load
