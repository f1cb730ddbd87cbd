#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/load_finishing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "graph/io/container.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/portable_load.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/value_byte_estimate.hpp"
#include "graph/dir_graph/columnarize.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::PropMap;
using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::SharedGraph;
using storage::InternedKey;
using testing::add_edge;
using testing::add_node;

Value property_of(const DirGraph& g, storage::NodeIndex node, const std::string& name) {
  return storage::storage_node_property(graph_backend(g), node, InternedKey::from_name(name))
      .value_or(Value::string("<absent>"));
}

Value edge_property_of(const DirGraph& g, storage::EdgeIndex edge, const std::string& name) {
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(g), edge);
  if (record == nullptr) return Value::string("<no edge>");
  const Value* value = storage::edge_record_property(*record, InternedKey::from_name(name));
  return value != nullptr ? *value : Value::string("<absent>");
}

Value title_of(const DirGraph& g, storage::NodeIndex node) {
  return storage::storage_node_title(graph_backend(g), node).value_or(Value::string("<no node>"));
}

PropMap map_of(std::vector<std::pair<std::string, Value>> entries) {
  PropMap map;
  for (auto& [key, value] : entries) map.insert(key, std::move(value));
  return map;
}

// Items 0 "alpha" and 1 "beta"; item 2 titled by a reference to item 0; document 3 with references in a plain
// property, a list and a map (the map's one names item 2, whose title is itself a reference); one CITES
// relationship with a reference and one LINKS relationship without. Items have the title alias "name".
SharedGraph legacy_graph() {
  auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  DirGraph& g = *graph;
  add_node(g, "Item", Value::string("i0"), Value::string("alpha"), {{"code", Value::string("c0")}});
  add_node(g, "Item", Value::string("i1"), Value::string("beta"), {{"code", Value::string("c1")}});
  add_node(g, "Item", Value::string("i2"), Value::node_ref(0), {{"code", Value::string("c2")}});
  add_node(g, "Doc", Value::node_ref(1), Value::string("doc"),
           {{"about", Value::node_ref(1)},
            {"many", Value::list({Value::node_ref(0), Value::int64(5), Value::node_ref(1)})},
            {"nested", Value::map(map_of({{"inner", Value::node_ref(2)}}))},
            {"plain", Value::int64(1)}});
  add_edge(g, 3, 0, "CITES", {{"w", Value::int64(3)}, {"at", Value::node_ref(1)}});
  add_edge(g, 0, 1, "LINKS", {{"w", Value::int64(1)}});
  graph_record_identity_aliases(g, "Item", "id", "name", true);
  return graph;
}

void expect_references_replaced(const DirGraph& g) {
  EXPECT_EQ(title_of(g, 2), Value::string("alpha"));
  EXPECT_EQ(property_of(g, 3, "about"), Value::string("beta"));
  EXPECT_EQ(property_of(g, 3, "many"), Value::list({Value::string("alpha"), Value::int64(5), Value::string("beta")}));
  EXPECT_EQ(property_of(g, 3, "nested"), Value::map(map_of({{"inner", Value::string("alpha")}})));
  EXPECT_EQ(property_of(g, 3, "plain"), Value::int64(1));
  EXPECT_EQ(edge_property_of(g, 0, "at"), Value::string("beta"));
  EXPECT_EQ(edge_property_of(g, 0, "w"), Value::int64(3));
  // Ids are not values a load rewrites.
  EXPECT_EQ(storage::storage_node_id(graph_backend(g), 3), Value::node_ref(1));
}

struct StorageForm {
  std::string name;
  bool columns;
};

void PrintTo(const StorageForm& c, std::ostream* os) { *os << c.name; }

class FinishGraphLoad : public ::testing::TestWithParam<StorageForm> {};

TEST_P(FinishGraphLoad, ReplacesEveryReferenceByTheTitleAndNamesTheRewrittenPairs) {
  SharedGraph graph = legacy_graph();
  if (GetParam().columns) dir_graph::columnarize_nodes(*graph);
  auto finished = finish_graph_load(*graph, std::nullopt);
  ASSERT_TRUE(finished.has_value()) << finished.error().message;
  expect_references_replaced(*graph);
  const hashing::FlatHashSet<std::pair<std::string, std::string>> node_pairs{
      {"Item", "title"}, {"Item", "name"}, {"Doc", "about"}, {"Doc", "many"}, {"Doc", "nested"}};
  EXPECT_EQ(finished->node_pairs, node_pairs);
  const hashing::FlatHashSet<std::pair<InternedKey, InternedKey>> relationship_pairs{
      {InternedKey::from_name("CITES"), InternedKey::from_name("at")}};
  EXPECT_EQ(finished->relationship_pairs, relationship_pairs);
}

TEST_P(FinishGraphLoad, GraphWithoutReferencesIsLeftAsItWasEvenUnderAnExhaustedBudget) {
  SharedGraph graph = testing::sample_graph();
  testing::drop_node_ref_values(*graph);
  if (GetParam().columns) dir_graph::columnarize_nodes(*graph);
  const auto before = testing::graph_picture(*graph);
  auto finished = finish_graph_load(*graph, LoadBudget{1'000, 0});
  ASSERT_TRUE(finished.has_value()) << finished.error().message;
  EXPECT_TRUE(finished->node_pairs.empty());
  EXPECT_TRUE(finished->relationship_pairs.empty());
  EXPECT_EQ(testing::graph_picture(*graph), before);
}

INSTANTIATE_TEST_SUITE_P(Storage, FinishGraphLoad,
                         ::testing::Values(StorageForm{"PropertyMaps", false}, StorageForm{"ColumnStores", true}),
                         [](const ::testing::TestParamInfo<StorageForm>& info) { return info.param.name; });

// Slots are scanned in ranges side by side: references in the first, middle and last ranges of nodes and
// edges, each naming a node of another range, are all found and rewritten, and nothing else changes.
TEST_P(FinishGraphLoad, ReferencesInEveryRangeOfALargeGraphAreReplaced) {
  auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  DirGraph& g = *graph;
  constexpr int kNodes = 200'000;
  const std::vector<int> holders{5, 70'000, 140'001, kNodes - 1};
  for (int i = 0; i < kNodes; ++i) {
    std::vector<std::pair<std::string, Value>> props{{"n", Value::int64(i)}};
    if (std::ranges::find(holders, i) != holders.end()) props.emplace_back("ref", Value::node_ref((i + 100'000) % kNodes));
    add_node(g, "Bulk", Value::int64(i), Value::string("t" + std::to_string(i)), std::move(props));
  }
  for (int e = 0; e < 140'000; ++e) {
    std::vector<std::pair<std::string, Value>> props{{"w", Value::int64(e)}};
    if (e % 65'536 == 3) props.emplace_back("at", Value::node_ref(e + 1));
    add_edge(g, e, e + 1, "NEXT", std::move(props));
  }
  if (GetParam().columns) dir_graph::columnarize_nodes(g);
  auto finished = finish_graph_load(g, std::nullopt);
  ASSERT_TRUE(finished.has_value()) << finished.error().message;
  for (int i = 0; i < kNodes; ++i) {
    const bool holder = std::ranges::find(holders, i) != holders.end();
    ASSERT_EQ(property_of(g, i, "ref"),
              holder ? Value::string("t" + std::to_string((i + 100'000) % kNodes)) : Value::string("<absent>"))
        << "node " << i;
    ASSERT_EQ(property_of(g, i, "n"), Value::int64(i)) << "node " << i;
  }
  for (int e = 0; e < 140'000; ++e) {
    ASSERT_EQ(edge_property_of(g, e, "at"),
              e % 65'536 == 3 ? Value::string("t" + std::to_string(e + 1)) : Value::string("<absent>"))
        << "edge " << e;
  }
  EXPECT_EQ(finished->node_pairs, (hashing::FlatHashSet<std::pair<std::string, std::string>>{{"Bulk", "ref"}}));
  EXPECT_EQ(finished->relationship_pairs, (hashing::FlatHashSet<std::pair<InternedKey, InternedKey>>{
                                              {InternedKey::from_name("NEXT"), InternedKey::from_name("at")}}));
}

TEST(FinishGraphLoad, ReferenceToAMissingNodeBecomesNull) {
  DirGraph g = DirGraph::new_empty();
  add_node(g, "Item", Value::string("i0"), Value::string("alpha"), {{"gone", Value::node_ref(40)}});
  ASSERT_TRUE(finish_graph_load(g, std::nullopt).has_value());
  // A Null property reads as absent.
  EXPECT_EQ(storage::storage_node_property(graph_backend(g), 0, InternedKey::from_name("gone")), std::nullopt);
}

// ---- constraints ----

// Item 0 "alpha" (code "a"), item 1 "beta" (code "b"), and item 2 whose `ref` names item 0.
DirGraph constrained_graph() {
  DirGraph g = DirGraph::new_empty();
  add_node(g, "Item", Value::string("i0"), Value::string("alpha"), {{"code", Value::string("a")}, {"owner", Value::string("o")}});
  add_node(g, "Item", Value::string("i1"), Value::string("beta"), {{"code", Value::string("b")}, {"owner", Value::string("o")}});
  add_node(g, "Item", Value::string("i2"), Value::string("gamma"), {{"code", Value::string("c")}, {"owner", Value::string("o")}, {"ref", Value::node_ref(0)}});
  return g;
}

void set_property(DirGraph& g, storage::NodeIndex node, const std::string& name, Value value) {
  storage::storage_set_node_property(graph_backend_for_write(g), node, graph_intern(g, name), std::move(value));
}

struct ConstraintCase {
  std::string name;
  std::function<void(DirGraph&)> prepare;
  std::string refusal;  // empty: accepted
};

void PrintTo(const ConstraintCase& c, std::ostream* os) { *os << c.name; }

class NormalizationConstraints : public ::testing::TestWithParam<ConstraintCase> {};

constexpr std::string_view kRefused =
    "legacy endpoint-reference normalization was refused before publication: legacy endpoint-reference "
    "normalization introduces a ";

TEST_P(NormalizationConstraints, RefusesOnlyBreachesTheRewriteIntroduced) {
  DirGraph g = constrained_graph();
  GetParam().prepare(g);
  auto finished = finish_graph_load(g, std::nullopt);
  if (GetParam().refusal.empty()) {
    EXPECT_TRUE(finished.has_value()) << finished.error().message;
    return;
  }
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(finished.error().message, std::string(kRefused) + GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizationConstraints,
    ::testing::Values(
        ConstraintCase{
            "RewriteDuplicatesAUniqueValue",
            [](DirGraph& g) {
              dir_graph::graph_catalogue_for_write(g).declare_unique_constraint(dir_graph::CompositeIndexKey{"Item", {"code"}});
              set_property(g, 0, "code", Value::string("beta"));
              set_property(g, 2, "code", Value::node_ref(1));
            },
            "UNIQUE/NODE KEY violation on Item(code): [String(\"beta\")]"},
        ConstraintCase{
            "DuplicateTheFileAlreadyHadIsAccepted",
            [](DirGraph& g) {
              dir_graph::graph_catalogue_for_write(g).declare_unique_constraint(dir_graph::CompositeIndexKey{"Item", {"code"}});
              set_property(g, 1, "code", Value::string("a"));
            },
            ""},
        ConstraintCase{"RewriteBreaksADeclaredType",
                       [](DirGraph& g) {
                         dir_graph::graph_catalogue_for_write(g).declare_property_type_constraint(
                             "Item", "ref", schema::PropertyType::Integer);
                       },
                       "Typed(Integer) constraint violation on Item.ref at node 2"},
        ConstraintCase{"TypeBreachTheFileAlreadyHadIsAccepted",
                       [](DirGraph& g) {
                         dir_graph::graph_catalogue_for_write(g).declare_property_type_constraint(
                             "Item", "code", schema::PropertyType::Integer);
                       },
                       ""},
        ConstraintCase{"ReferenceToAMissingNodeEmptiesARequiredProperty",
                       [](DirGraph& g) {
                         dir_graph::graph_catalogue_for_write(g).declare_not_null_constraint("Item", "owner");
                         set_property(g, 1, "owner", Value::node_ref(77));
                       },
                       "Required constraint violation on Item.owner at node 1"},
        ConstraintCase{
            "MissingRequiredPropertyTheFileAlreadyHadIsAccepted",
            [](DirGraph& g) { dir_graph::graph_catalogue_for_write(g).declare_not_null_constraint("Item", "colour"); }, ""},
        ConstraintCase{"RelationshipRewriteBreaksADeclaredType",
                       [](DirGraph& g) {
                         add_edge(g, 0, 1, "CITES", {{"w", Value::float64(1.0)}});
                         add_edge(g, 1, 2, "CITES", {{"w", Value::node_ref(0)}});
                         dir_graph::graph_catalogue_for_write(g).declare_rel_property_type_constraint(
                             "CITES", "w", schema::PropertyType::Float);
                       },
                       "Typed(Float) constraint violation on CITES.w at relationship 1"}),
    [](const ::testing::TestParamInfo<ConstraintCase>& info) { return info.param.name; });

// ---- load ceiling ----

// Item 1 holds one reference to item 0, titled "abc": 88 for the node + 40 for the entry + 35 for "abc".
constexpr std::uint64_t kOneReferenceState = 88 + 40 + 32 + 3;

DirGraph one_reference_graph() {
  DirGraph g = DirGraph::new_empty();
  add_node(g, "Item", Value::string("i0"), Value::string("abc"));
  add_node(g, "Item", Value::string("i1"), Value::string("t"), {{"note", Value::node_ref(0)}});
  return g;
}

TEST(NormalizationBudget, TotalAtTheCeilingPassesAndOneByteMoreIsRefusedBeforeAnyChange) {
  DirGraph fits = one_reference_graph();
  ASSERT_TRUE(finish_graph_load(fits, LoadBudget{1'000, 1'000 + kOneReferenceState}).has_value());
  EXPECT_EQ(property_of(fits, 1, "note"), Value::string("abc"));

  DirGraph over = one_reference_graph();
  auto refused = finish_graph_load(over, LoadBudget{1'000, 1'000 + kOneReferenceState - 1});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, IoErrorKind::OutOfMemory);
  EXPECT_EQ(refused.error().message,
            "loading this .tsl is estimated to peak at " + format_byte_size(1'000 + kOneReferenceState) +
                " after discovering " + format_byte_size(kOneReferenceState) +
                " of legacy endpoint-reference normalization state, over the " +
                format_byte_size(1'000 + kOneReferenceState - 1) +
                " ceiling supplied by LoadOptions::max_load_bytes / TESSEL_MAX_LOAD_MB. The metadata-only estimate "
                "passed before decompression; this additional term can be measured only after decoding the affected "
                "values. The private load workspace was not published. Raise the ceiling or repair the legacy "
                "references with a compatible build");
  EXPECT_EQ(property_of(over, 1, "note"), Value::node_ref(0));
}

TEST(NormalizationBudget, APeakNearTheLargestSizeSaturatesInsteadOfWrapping) {
  DirGraph g = one_reference_graph();
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  auto refused = finish_graph_load(g, LoadBudget{max - 5, max - 1});
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message, ::testing::StartsWith("loading this .tsl is estimated to peak at " +
                                                             format_byte_size(max) + " after discovering"));
}

// ---- through saved files ----

TEST(FinishedLoad, ReferencesInASavedFileAreReplacedWhenItLoads) {
  tessel::testing::TempDir dir;
  SharedGraph graph = legacy_graph();
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  expect_references_replaced(**loaded);
}

// The connection types of a loaded graph are those of its live edges, as its edges' decode saw them: a
// type whose every edge was removed before the save is none of them.
TEST(FinishedLoad, ConnectionTypesAreThoseOfTheLiveEdges) {
  tessel::testing::TempDir dir;
  auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  std::vector<storage::NodeIndex> nodes;
  for (int i = 0; i < 40; ++i) nodes.push_back(add_node(*graph, "F", Value::int64(i), Value::null()));
  std::vector<storage::EdgeIndex> gone;
  for (int i = 0; i < 39; ++i) {
    add_edge(*graph, nodes[i], nodes[i + 1], i % 3 == 0 ? "CALLS" : "USES", {});
    gone.push_back(add_edge(*graph, nodes[i + 1], nodes[i], "GONE", {}));
  }
  for (const storage::EdgeIndex e : gone) storage::storage_remove_edge(graph_backend_for_write(*graph), e);
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  const auto& types = graph_connection_types(*(*loaded));
  EXPECT_EQ(types.size(), 2u);
  EXPECT_TRUE(types.contains(InternedKey::from_name("CALLS")));
  EXPECT_TRUE(types.contains(InternedKey::from_name("USES")));
  EXPECT_TRUE(dir_graph::graph_has_connection_type(**loaded, "USES"));
  EXPECT_FALSE(dir_graph::graph_has_connection_type(**loaded, "GONE"));
}

TEST(FinishedLoad, SavedFileWhoseRewriteBreaksAUniqueKeyIsRefused) {
  tessel::testing::TempDir dir;
  auto graph = std::make_shared<DirGraph>(constrained_graph());
  dir_graph::graph_catalogue_for_write(*graph).declare_unique_constraint(dir_graph::CompositeIndexKey{"Item", {"code"}});
  set_property(*graph, 0, "code", Value::string("beta"));
  set_property(*graph, 2, "code", Value::node_ref(1));
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message,
            std::string(kRefused) + "UNIQUE/NODE KEY violation on Item(code): [String(\"beta\")]");
}

// A load holds its index builds back, so the declared keys stand for the unique indexes while the rewrite
// is judged.
TEST(FinishedLoad, SavedFileWhoseRewriteBreaksACompositeUniqueKeyIsRefused) {
  tessel::testing::TempDir dir;
  auto graph = std::make_shared<DirGraph>(constrained_graph());
  dir_graph::graph_catalogue_for_write(*graph).declare_unique_constraint(dir_graph::CompositeIndexKey{"Item", {"owner", "code"}});
  set_property(*graph, 2, "code", Value::list({Value::node_ref(0)}));
  set_property(*graph, 1, "code", Value::list({Value::string("alpha")}));
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message,
            std::string(kRefused) +
                "UNIQUE/NODE KEY violation on Item(owner, code): [String(\"o\"), List([String(\"alpha\")])]");
}

// A file may list uniqueness keys in its metadata with no declaration behind them (another writer of the
// format keeps only the keys); while a load holds its index builds back, those keys alone are what the
// rewrite is judged against.
struct ListedKeyCase {
  std::string name;
  dir_graph::CompositeIndexKey key;
  std::function<void(DirGraph&)> prepare;
  std::string refusal;  // empty: accepted
};

void PrintTo(const ListedKeyCase& c, std::ostream* os) { *os << c.name; }

class KeysListedWithoutDeclarations : public ::testing::TestWithParam<ListedKeyCase> {};

TEST_P(KeysListedWithoutDeclarations, AloneJudgeTheRewrite) {
  tessel::testing::TempDir dir;
  auto graph = std::make_shared<DirGraph>(constrained_graph());
  GetParam().prepare(*graph);
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  const auto listed = testing::with_metadata(tessel::testing::read_file(dir / "g.tsl"), [&](metadata::FileMetadata& m) {
    EXPECT_TRUE(m.ddl_unique_constraints.empty());
    m.unique_constraint_keys = {GetParam().key};
  });
  ASSERT_FALSE(listed.empty());
  tessel::testing::write_file(dir / "g.tsl", listed);
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  if (GetParam().refusal.empty()) {
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    EXPECT_EQ(graph_catalogue(**loaded).unique_constraint_keys(),
              std::vector<dir_graph::CompositeIndexKey>{GetParam().key});
    return;
  }
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(loaded.error().message, std::string(kRefused) + GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysListedWithoutDeclarations,
    ::testing::Values(
        ListedKeyCase{"RewriteDuplicatesAListedKey", {"Item", {"code"}},
                      [](DirGraph& g) {
                        set_property(g, 0, "code", Value::string("beta"));
                        set_property(g, 2, "code", Value::node_ref(1));
                      },
                      "UNIQUE/NODE KEY violation on Item(code): [String(\"beta\")]"},
        ListedKeyCase{"RewriteDuplicatesAListedCompositeKey", {"Item", {"code", "owner"}},
                      [](DirGraph& g) {
                        set_property(g, 2, "code", Value::list({Value::node_ref(0)}));
                        set_property(g, 1, "code", Value::list({Value::string("alpha")}));
                      },
                      "UNIQUE/NODE KEY violation on Item(code, owner): [List([String(\"alpha\")]), String(\"o\")]"},
        ListedKeyCase{"DuplicateTheFileAlreadyHadIsAccepted", {"Item", {"code"}},
                      [](DirGraph& g) { set_property(g, 1, "code", Value::string("a")); }, ""},
        ListedKeyCase{"RewriteOutsideTheListedKeyIsAccepted", {"Item", {"owner"}},
                      [](DirGraph& g) {
                        set_property(g, 0, "owner", Value::string("p"));
                        set_property(g, 1, "owner", Value::string("q"));
                        set_property(g, 0, "code", Value::string("beta"));
                        set_property(g, 2, "code", Value::node_ref(1));
                      },
                      ""}),
    [](const ::testing::TestParamInfo<ListedKeyCase>& info) { return info.param.name; });

TEST(FinishedLoad, LoadAdmittedByTheMetadataEstimateIsRefusedByTheRewriteState) {
  tessel::testing::TempDir dir;
  SharedGraph graph = legacy_graph();
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto checked = check_head_and_metadata(tessel::testing::read_file(dir / "g.tsl"), "v8");
  ASSERT_TRUE(checked.has_value());
  const LoadEstimate e = estimate_load_peak(checked->metadata);
  LoadOptions options;
  options.max_load_bytes = e.graph_bytes + e.transient_bytes + e.index_rebuild_bytes;
  auto refused = load_graph_path(dir / "g.tsl", options);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, IoErrorKind::OutOfMemory);
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr(" of legacy endpoint-reference normalization state"));
}

// ---- saved files whose node types take turns ----

// Thirty nodes of types A, B and C in turn: node i is of type "ABC"[i % 3], so it sits at row i / 3 of its
// type's column store once loaded, titled "t<i>" with the `owner` "o"; B's `owner` is required. The cases
// place references at rows that differ from type to type: a load that judged one type's rows by another
// type's row set, or passed over rows it should read, leaves some in the graph.
DirGraph turn_taking_graph() {
  DirGraph g = DirGraph::new_empty();
  for (int i = 0; i < 30; ++i) {
    add_node(g, std::string(1, "ABC"[i % 3]), Value::int64(i), Value::string("t" + std::to_string(i)),
             {{"owner", Value::string("o")}});
  }
  dir_graph::graph_catalogue_for_write(g).declare_not_null_constraint("B", "owner");
  return g;
}

// The nodes whose title or properties still hold a reference.
std::size_t nodes_holding_references(const DirGraph& g) {
  std::size_t holding = 0;
  storage::NodeIndices nodes = storage::storage_node_indices(graph_backend(g));
  while (auto node = nodes.next()) {
    bool holds = storage::column_store::contains_node_refs(title_of(g, *node));
    if (const auto view = storage::storage_node_view(graph_backend(g), *node)) {
      for (const auto& [key, value] : storage::node_properties_entries(*view))
        holds = holds || storage::column_store::contains_node_refs(value);
    }
    if (holds) ++holding;
  }
  return holding;
}

struct PlacedReference {
  storage::NodeIndex node;
  std::string property;  // "title": the node's title
  Value value;
};

struct TurnTakingCase {
  std::string name;
  std::vector<PlacedReference> placed;
  std::string refusal;  // empty: accepted
};

void PrintTo(const TurnTakingCase& c, std::ostream* os) { *os << c.name; }

class TurnTakingTypes : public ::testing::TestWithParam<TurnTakingCase> {};

TEST_P(TurnTakingTypes, LoadReplacesEveryReferenceOrRefusesTheFile) {
  tessel::testing::TempDir dir;
  auto graph = std::make_shared<DirGraph>(turn_taking_graph());
  for (const PlacedReference& placed : GetParam().placed) {
    if (placed.property == "title") {
      storage::storage_set_node_title(graph_backend_for_write(*graph), placed.node, placed.value);
    } else {
      set_property(*graph, placed.node, placed.property, placed.value);
    }
  }
  // The picture shows a reference as the title it names, so it is also what the loaded graph must hold.
  const auto expected = testing::graph_picture(*graph);
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  if (!GetParam().refusal.empty()) {
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(loaded.error().message, std::string(kRefused) + GetParam().refusal);
    return;
  }
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(nodes_holding_references(**loaded), 0u);
  EXPECT_EQ(testing::graph_picture(**loaded), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnTakingTypes,
    ::testing::Values(
        TurnTakingCase{"NoReferenceAnywhere", {}, ""},
        TurnTakingCase{"OneInTheSecondType", {{4, "ref", Value::node_ref(0)}}, ""},
        TurnTakingCase{"OnePerTypeAtRowsOfTheirOwn",
                       {{0, "ref", Value::node_ref(1)},
                        {5, "ref", Value::list({Value::int64(7), Value::node_ref(2)})},
                        {7, "ref", Value::map(map_of({{"k", Value::node_ref(3)}}))}},
                       ""},
        TurnTakingCase{"InTheTitleOfTheLastNode", {{29, "title", Value::node_ref(28)}}, ""},
        TurnTakingCase{"ToAMissingNodeInAListNothingRequires",
                       {{13, "ref", Value::list({Value::node_ref(999), Value::int64(1)})}},
                       ""},
        TurnTakingCase{"ToAMissingNodeInARequiredProperty",
                       {{1, "ref", Value::node_ref(0)}, {4, "owner", Value::node_ref(999)}},
                       "Required constraint violation on B.owner at node 4"}),
    [](const ::testing::TestParamInfo<TurnTakingCase>& info) { return info.param.name; });

// ---- pieces ----

TEST(CollectNodeRefEntries, CopiesOnlyEntriesHoldingAReferenceInListOrder) {
  const std::vector<std::pair<InternedKey, Value>> entries{
      {InternedKey::from_name("z"), Value::list({Value::int64(1), Value::node_ref(4)})},
      {InternedKey::from_name("a"), Value::string("plain")},
      {InternedKey::from_name("m"), Value::node_ref(2)},
  };
  const auto kept = collect_node_ref_entries(entries);
  ASSERT_EQ(kept.size(), 2U);
  EXPECT_EQ(kept[0].first, InternedKey::from_name("z"));
  EXPECT_EQ(kept[1], entries[2]);
  EXPECT_TRUE(collect_node_ref_entries(std::span(entries).subspan(1, 1)).empty());
}

struct EstimateCase {
  std::string name;
  Value value;
  std::uint64_t bytes;
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class EstimateValueBytes : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateValueBytes, CountsTheValueAndWhatItHolds) { EXPECT_EQ(estimate_value_bytes(GetParam().value), GetParam().bytes); }

datatypes::NodeValue labelled_node() { return datatypes::NodeValue{1, {"Ab", "C"}, map_of({{"key", Value::string("vv")}})}; }
datatypes::RelValue typed_rel() { return datatypes::RelValue{1, 2, 3, "REL", map_of({{"k", Value::int64(1)}}), std::nullopt}; }

INSTANTIATE_TEST_SUITE_P(
    Kinds, EstimateValueBytes,
    ::testing::Values(EstimateCase{"Null", Value::null(), 32},
                      EstimateCase{"Int64", Value::int64(-4), 32},
                      EstimateCase{"NodeRef", Value::node_ref(9), 32},
                      EstimateCase{"String", Value::string("héllo"), 32 + 6},
                      EstimateCase{"List", Value::list({Value::string("ab"), Value::list({})}), 32 + 34 + 32},
                      EstimateCase{"Map", Value::map(map_of({{"key", Value::boolean(true)}})), 32 + 3 + 32},
                      // 32 + 40 + ("key" + String "vv") + "Ab" + "C"
                      EstimateCase{"Node", Value::node(labelled_node()), 32 + 40 + (3 + 34) + 2 + 1},
                      // 32 + 72 + "REL" + ("k" + Int64)
                      EstimateCase{"Relationship", Value::relationship(typed_rel()), 32 + 72 + 3 + (1 + 32)},
                      EstimateCase{"Path", Value::path(datatypes::PathValue{{labelled_node()}, {typed_rel()}}),
                                   32 + 48 + (40 + 37 + 3) + (72 + 3 + 33)}),
    [](const ::testing::TestParamInfo<EstimateCase>& info) { return info.param.name; });

TEST(EstimateValueBytes, SumsSaturateAtTheLargestSize) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(saturating_add(max - 2, 2), max);
  EXPECT_EQ(saturating_add(max - 2, 3), max);
  EXPECT_EQ(saturating_add(max, max), max);
  EXPECT_EQ(saturating_add(40, 2), 42U);
}

}  // namespace
}  // namespace tessel::graph::io
