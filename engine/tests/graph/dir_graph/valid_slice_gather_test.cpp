#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/valid_slice_copy.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/valid_slice_gather.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph_builder.hpp"

// Copying the rows of a plain column store by gathering whole columns: which stores qualify, what the new
// store holds, and a slice whose types are copied both ways holding every node as its source does.
namespace tessel::graph::dir_graph::testing {
namespace {

using storage::column_store::ColumnStore;

// Four nodes of one type through the container's own insertion, so they live in its column store: an
// integer on every row, a text on some, and a mixed column one of whose cells names node 0 by its number.
struct StoreFixture {
  DirGraph graph = DirGraph::new_empty();
  std::vector<NodeIndex> nodes;

  StoreFixture() {
    for (int i = 0; i < 4; ++i) {
      datatypes::PropMap properties;
      properties.insert("n", Value::int64(10 * i));
      if (i % 2 == 0) properties.insert("s", Value::string("text " + std::to_string(i)));
      properties.insert("m", i == 3 ? Value::node_ref(0) : (i == 1 ? Value::string("one") : Value::int64(i)));
      nodes.push_back(graph_add_node(graph, Value::string("id" + std::to_string(i)),
                                     Value::string("title " + std::to_string(i)), "Fn", std::move(properties)));
    }
  }
  std::shared_ptr<ColumnStore> store() const { return storage::storage_column_store(graph_backend(graph), key("Fn")); }
};

TEST(ColumnStoreGather, CopiesTheListedRowsInTheirOrder) {
  const StoreFixture fixture;
  const auto source = fixture.store();
  ASSERT_NE(source, nullptr);
  const std::vector<std::uint32_t> rows = {2, 0, 3};
  const auto gathered = column_store_gather_rows(graph_backend(fixture.graph), *source, rows);
  EXPECT_EQ(gathered->rows, 3u);
  EXPECT_EQ(gathered->schema, source->schema);
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(gathered->id_column->get(i), source->id_column->get(rows[i])) << "row " << i;
    EXPECT_EQ(gathered->title_column->get(i), source->title_column->get(rows[i])) << "row " << i;
    for (const char* name : {"n", "s"})
      EXPECT_EQ(gathered->get(i, key(name).value).to_optional(), source->get(rows[i], key(name).value).to_optional())
          << name << " of row " << i;
  }
  EXPECT_FALSE(gathered->get(2, key("s").value).has_value());
  // Row 3 of the source named node 0; the copy holds that node's title, since the slice numbers nodes anew.
  EXPECT_EQ(gathered->get(0, key("m").value).to_optional(), Value::int64(2));
  EXPECT_EQ(gathered->get(2, key("m").value).to_optional(), Value::string("title 0"));
  EXPECT_EQ(source->get(3, key("m").value).to_optional(), Value::node_ref(0));
}

struct GatherableCase {
  std::string label;
  std::function<void(ColumnStore&)> change;
  bool gatherable;
};

void PrintTo(const GatherableCase& c, std::ostream* out) { *out << c.label; }

const std::vector<GatherableCase> kGatherable = {
    {"a plain store", [](ColumnStore&) {}, true},
    {"a continuation segment", [](ColumnStore& s) { s.next = std::make_shared<ColumnStore>(); }, false},
    {"explicit nulls", [](ColumnStore& s) { s.explicit_nulls = std::make_shared<storage::column_store::ExplicitNulls>(
                                                 storage::column_store::ExplicitNulls{7}); },
     false},
    {"an empty explicit-null set", [](ColumnStore& s) {
       s.explicit_nulls = std::make_shared<storage::column_store::ExplicitNulls>();
     }, true},
    {"an overflow bag", [](ColumnStore& s) {
       s.overflow_offsets = std::make_shared<storage::mapped::MmapOrVec<std::uint64_t>>();
       s.overflow_data = std::make_shared<storage::mapped::MmapByteBuffer>();
     }, false},
    {"no id column", [](ColumnStore& s) { s.id_column.reset(); }, false},
    {"no title column", [](ColumnStore& s) { s.title_column.reset(); }, false},
};

class ColumnStoreGatherable : public ::testing::TestWithParam<GatherableCase> {};

TEST_P(ColumnStoreGatherable, OnlyAPlainStoreWithIdsAndTitles) {
  const StoreFixture fixture;
  ColumnStore store = fixture.store()->copy();
  GetParam().change(store);
  EXPECT_EQ(column_store_gatherable(store), GetParam().gatherable);
}

INSTANTIATE_TEST_SUITE_P(Stores, ColumnStoreGatherable, ::testing::ValuesIn(kGatherable), [](const auto& info) {
  std::string name;
  for (const char ch : info.param.label) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// A slice of a graph holding a column-stored type (gathered) and a type whose nodes keep their properties in
// their own records (copied node by node): every slice node reads as its source node, and is listed once in
// the type index under its type.
TEST(ValidSliceGather, BothRoadsCopyEveryNodeAsTheSourceHoldsIt) {
  StoreFixture fixture;
  DirGraph& graph = fixture.graph;
  const NodeIndex loose_a = add_node(graph, "Loose", Value::string("la"), Value::string("loose a"), {{"k", Value::int64(1)}});
  const NodeIndex loose_b = add_node(graph, "Loose", Value::string("lb"), Value::string("loose b"), {});
  add_edge(graph, fixture.nodes[1], loose_a, "USES");
  add_edge(graph, loose_b, fixture.nodes[3], "USES");
  // Leave out one node of each type, so the gathered rows are a part of the store.
  const auto select = [&](NodeIndex node) { return node != fixture.nodes[2] && node != loose_b; };
  const auto selection = valid_slice_select(graph, select, {}, std::nullopt, 1u << 30);
  ASSERT_TRUE(selection) << selection.error();
  const auto slice = valid_slice_copy(graph, *selection, {});
  ASSERT_TRUE(slice) << slice.error();
  const DirGraph& held = *(*slice)->graph;
  ASSERT_EQ((*slice)->node_map.size(), 4u);
  for (std::uint32_t i = 0; i < (*slice)->node_map.size(); ++i) {
    const NodeIndex source = (*slice)->node_map[i];
    const auto mine = storage::storage_node_view(graph_backend(held), i);
    const auto theirs = storage::storage_node_view(graph_backend(graph), source);
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(mine->record->node_type, theirs->record->node_type) << "node " << i;
    EXPECT_EQ(storage::storage_node_id(graph_backend(held), i), storage::storage_node_id(graph_backend(graph), source));
    EXPECT_EQ(storage::storage_node_title(graph_backend(held), i),
              storage::storage_node_title(graph_backend(graph), source));
    std::map<std::string, Value> want;
    for (auto& [name, value] : storage::node_properties_named(*theirs, graph_interner(graph)))
      want.emplace(name, value.kind() == datatypes::ValueKind::NodeRef ? Value::string("title 0") : value);
    std::map<std::string, Value> got;
    for (auto& [name, value] : storage::node_properties_named(*mine, graph_interner(held))) got.emplace(name, value);
    EXPECT_EQ(got, want) << "node " << i;
  }
  // The gathered store holds the three selected rows of Fn and nothing else.
  const auto gathered = storage::storage_column_store(graph_backend(held), key("Fn"));
  ASSERT_NE(gathered, nullptr);
  EXPECT_EQ(gathered->rows, 3u);
  for (const char* type : {"Fn", "Loose"}) {
    const auto listed = storage::disk::type_indices_get(graph_type_indices(held), type);
    ASSERT_TRUE(listed.has_value()) << type;
    for (const NodeIndex node : storage::disk::type_indices_view_to_vec(*listed))
      EXPECT_EQ(graph_interner(held).resolve(storage::storage_node_view(graph_backend(held), node)->record->node_type),
                type);
  }
  EXPECT_EQ(storage::disk::type_indices_view_to_vec(*storage::disk::type_indices_get(graph_type_indices(held), "Fn")).size() +
                storage::disk::type_indices_view_to_vec(*storage::disk::type_indices_get(graph_type_indices(held), "Loose")).size(),
            4u);
  EXPECT_EQ(storage::storage_edge_count(graph_backend(held)), 1u);
}

}  // namespace
}  // namespace tessel::graph::dir_graph::testing
