/*
 * Drives a graph's knowledge of its node types through the ways it can arise: metadata written
 * straight into the tables, nodes added one by one, and the rebuilds that run after a load. The
 * usual path is to fill a fresh graph, call a rebuild or an extend method, and read back the type
 * schemas, the type index or the id index. The schema comparisons check slot order as well as
 * content, because a key's position in the schema is its slot.
 */
#include <gtest/gtest.h>

#include <map>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using testing::add_node;

// Returns the keys in slot order, so callers compare positions too. The type must already have a
// schema, since the lookup goes through at().
std::vector<std::uint64_t> schema_keys(const DirGraph& g, const std::string& type) {
  return graph_type_schemas(g)->at(type)->keys();
}

TEST(NodeTypes, KnownThroughTheTypeIndexOrTheMetadata) {
  DirGraph g = DirGraph::new_empty();
  EXPECT_FALSE(g.has_node_type("Person"));
  (*DirGraphBuilder::store_tables(g).node_type_metadata)["Person"]["age"] = "Int64";
  // The metadata entry is enough here: the graph holds no node yet.
  EXPECT_TRUE(g.has_node_type("Person"));
  add_node(g, "City", Value::int64(1), Value::null());
  EXPECT_TRUE(g.has_node_type("City"));
  // Type names are matched with their case, so "city" does not find "City".
  EXPECT_FALSE(g.has_node_type("city"));
}

TEST(NodeTypes, ExtendingWithKnownKeysKeepsTheSharedSchema) {
  DirGraph g = DirGraph::new_empty();
  const InternedKey a = InternedKey::from_name("a"), b = InternedKey::from_name("b");
  const InternedKey ab[] = {a, b};
  g.extend_type_schema("T", ab);
  DirGraph copy(g);
  // The span covers just the first element, a, which already has a slot. With nothing to add, the
  // schema table must stay the very object that the copy shares, which is what the pointer
  // comparison below checks.
  g.extend_type_schema("T", std::span(ab, 1));
  EXPECT_EQ(graph_type_schemas(g), graph_type_schemas(copy));

  const InternedKey c[] = {InternedKey::from_name("c")};
  // A key not seen before takes the next slot after a and b, and existing slots never shift. The
  // table is shared with the copy at this point, so the extension has to detach it first;
  // otherwise the copy would gain c as well.
  g.extend_type_schema("T", c);
  EXPECT_NE(graph_type_schemas(g), graph_type_schemas(copy));
  EXPECT_EQ(schema_keys(g, "T"), (std::vector<std::uint64_t>{a.value, b.value, c[0].value}));
  EXPECT_EQ(schema_keys(copy, "T"), (std::vector<std::uint64_t>{a.value, b.value}));

  // An empty key list still registers the type, with a schema of size 0.
  g.extend_type_schema("Empty", {});
  EXPECT_EQ(graph_type_schemas(g)->at("Empty")->size(), 0u);
}

TEST(NodeTypes, RebuildFromMetadataOrdersPropertiesByBytes) {
  DirGraph g = DirGraph::new_empty();
  (*DirGraphBuilder::store_tables(g).node_type_metadata)["P"] = {{"title", "String"}, {"age", "Int64"}, {"Zeta", "String"}};
  g.rebuild_type_schemas();
  // Byte order puts upper case before lower case: 'Z' is 0x5A, 'a' is 0x61 and 't' is 0x74. The
  // result is therefore Zeta, age, title, which is neither the order written above nor a
  // case-blind sort.
  EXPECT_EQ(schema_keys(g, "P"), (std::vector<std::uint64_t>{InternedKey::from_name("Zeta").value,
                                                              InternedKey::from_name("age").value,
                                                              InternedKey::from_name("title").value}));
  // from_name takes no graph, so resolving the key back to text shows that the graph's own
  // interner learned the name.
  EXPECT_EQ(graph_interner(g).resolve(InternedKey::from_name("Zeta")), "Zeta");
}

TEST(NodeTypes, LoadRebuildWithoutMetadataTakesKeysFromNodesAndRegroupsTheTypeIndex) {
  DirGraph g = DirGraph::new_empty();
  const NodeIndex n0 = add_node(g, "T", Value::int64(1), Value::null(), {{"k9", Value::int64(1)}, {"k3", Value::int64(1)}});
  const NodeIndex n1 = add_node(g, "U", Value::int64(2), Value::null());
  const NodeIndex n2 = add_node(g, "T", Value::int64(3), Value::null(), {{"k5", Value::int64(1)}, {"k3", Value::int64(2)}});
  graph_install_type_indices(g, storage::disk::TypeIndices{});  // a loaded graph has no type index yet
  g.rebuild_type_schemas_and_index();

  // Expected slots: the keys of the first T node, sorted by their interned value rather than by
  // name, then whatever later nodes add. The second T node carries k5 and k3; k3 already has a
  // slot, so k5 alone is appended.
  std::vector<std::uint64_t> first{InternedKey::from_name("k9").value, InternedKey::from_name("k3").value};
  std::sort(first.begin(), first.end());
  first.push_back(InternedKey::from_name("k5").value);
  EXPECT_EQ(schema_keys(g, "T"), first);
  // With no metadata in the graph, a type whose nodes carry no properties still gets a schema, an
  // empty one.
  EXPECT_EQ(schema_keys(g, "U"), std::vector<std::uint64_t>{});
  auto t = storage::disk::type_indices_get(graph_type_indices(g), "T");
  ASSERT_TRUE(t);
  EXPECT_EQ(storage::disk::type_indices_view_to_vec(*t), (std::vector<std::uint32_t>{n0, n2}));
  EXPECT_EQ(storage::disk::type_indices_view_to_vec(*storage::disk::type_indices_get(graph_type_indices(g), "U")),
            std::vector<std::uint32_t>{n1});
}

// Node slots scanned in ranges side by side: each type's list is ascending across range borders and holes,
// the same for every number of threads.
TEST(NodeTypes, LoadRebuildOnSeveralThreadsListsEachTypeInSlotOrder) {
  for (const unsigned threads : {1u, 4u}) {
    DirGraph g = DirGraph::new_empty();
    std::map<std::string, std::vector<std::uint32_t>> expected;
    for (std::uint32_t i = 0; i < 150'000; ++i) {
      // "Seventh" runs through the whole slot range, while the other two meet at 70,000. So 69,999
      // is Early, 70,000 is divisible by 7 and is Seventh, and 70,001 is Late. This gives both
      // types that span several ranges and a type change inside the scan.
      const std::string type = i % 7 == 0 ? "Seventh" : (i < 70'000 ? "Early" : "Late");
      add_node(g, type, Value::int64(i), Value::null());
      // Slots ending in 999 are removed below, so they are left out of the expectation. Using i as
      // the node index relies on a new graph numbering its nodes from 0 without gaps.
      if (i % 1'000 != 999) expected[type].push_back(i);
    }
    // Removes 150 nodes, 999 to 149,999, leaving holes; the remaining nodes keep their numbers.
    for (std::uint32_t i = 999; i < 150'000; i += 1'000) storage::storage_remove_node(graph_backend_for_write(g), i);
    graph_install_type_indices(g, storage::disk::TypeIndices{});
    g.rebuild_type_schemas_and_index(threads);
    for (const auto& [type, nodes] : expected) {
      const auto view = storage::disk::type_indices_get(graph_type_indices(g), type);
      ASSERT_TRUE(view) << type;
      EXPECT_EQ(storage::disk::type_indices_view_to_vec(*view), nodes) << type << ", " << threads << " threads";
    }
  }
}

TEST(NodeTypes, LoadRebuildWithMetadataGivesNodeOnlyKeysNoSlot) {
  DirGraph g = DirGraph::new_empty();
  (*DirGraphBuilder::store_tables(g).node_type_metadata)["T"] = {{"a", "Int64"}};
  add_node(g, "T", Value::int64(1), Value::null(), {{"a", Value::int64(1)}, {"b", Value::int64(2)}});
  add_node(g, "NoMeta", Value::int64(2), Value::null());
  g.rebuild_type_schemas_and_index();
  // Once the metadata describes T, it alone decides the slots, so b gets none although a node
  // carries it.
  EXPECT_EQ(schema_keys(g, "T"), std::vector<std::uint64_t>{InternedKey::from_name("a").value});
  // Unlike the rebuild without metadata, a type missing from existing metadata gets no schema at
  // all. Its nodes are still grouped in the type index.
  EXPECT_FALSE(graph_type_schemas(g)->contains("NoMeta"));
  EXPECT_TRUE(storage::disk::type_indices_contains(graph_type_indices(g), "NoMeta"));
}

TEST(NodeTypes, NodesByTypeListsLiveNodesInStorageOrder) {
  DirGraph g = DirGraph::new_empty();
  EXPECT_TRUE(g.nodes_by_type().empty());
  add_node(g, "B", Value::int64(1), Value::null());
  add_node(g, "A", Value::int64(2), Value::null());
  auto pairs = g.nodes_by_type();
  ASSERT_EQ(pairs.size(), 2u);
  // B was added first and comes first, so the pairs follow the node slots and not the type names.
  EXPECT_EQ(pairs[0].first, "B");
  EXPECT_EQ(pairs[1], (std::pair<std::string_view, NodeIndex>{"A", 1}));
}

TEST(NodeTypes, LabelLikePropertyNamesAreExact) {
  DirGraph g = DirGraph::new_empty();
  (*DirGraphBuilder::store_tables(g).node_type_metadata)["T"] = {{"labels", "String"}, {"Type", "String"}};
  // The plural and the capitalised spelling are near misses that must not count.
  EXPECT_FALSE(graph_any_type_has_label_like_property(g));
  (*DirGraphBuilder::store_tables(g).node_type_metadata)["U"] = {{"label", "String"}};
  EXPECT_TRUE(graph_any_type_has_label_like_property(g));
}

TEST(NodeTypes, IdIndexIsBuiltOnceAndWarnsAboutDuplicateIds) {
  DirGraph g = DirGraph::new_empty();
  add_node(g, "T", Value::int64(1), Value::null());
  add_node(g, "T", Value::int64(1), Value::null());
  add_node(g, "T", Value::int64(2), Value::null());
  DuplicateIdCollector collected;
  g.ensure_id_index("T", &collected);
  // Three nodes share two distinct ids, so the index holds two entries. For the repeated id 1 the
  // first node, index 0, keeps the entry, and the collector receives a single warning for the
  // type.
  EXPECT_EQ(DirGraphBuilder::indexes(g).id_indices.loaded_size("T"), 2u);
  EXPECT_EQ(DirGraphBuilder::indexes(g).id_indices.get("T")->at(Value::int64(1)), 0u);
  auto warnings = collected.take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].second, duplicate_id_message(1, "T"));
}

}  // namespace
}  // namespace tessel::graph::dir_graph
