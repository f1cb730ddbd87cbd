/*
 * Checks that writing a table with `add_fresh_nodes` leaves a graph equal to the one `add_nodes`
 * leaves, and that unfit tables are refused with the graph state unchanged. A list of `ColumnSpec`
 * is turned into a `DataFrame` for one road and a `FreshNodeTable` for the other, both roads start
 * from equally built graphs, and `shape` renders each result as text for comparison. The refusal
 * suite prepares a graph, takes its state, tries the write, then compares the exact error and the
 * state.
 */
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/mutation/fresh_node_batch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::FrameCells;
using datatypes::FrameColumnKind;
using Cells = std::vector<std::optional<Value>>;

// One column of a test table, given once and built for both roads.
struct ColumnSpec {
  std::string name;
  FrameColumnKind kind;
  // An empty optional is an absent cell; a present one must hold a value of `kind`, because the
  // converters choose the accessor from `kind` alone.
  Cells cells;
};

Value text(const char* s) { return Value::string(s); }

// Each branch names the C++ cell type and the accessor for one kind; the shared lambda then copies
// the cells and keeps absent ones as `nullopt`. A kind other than the three listed is read as a
// string.
FrameCells frame_cells(const ColumnSpec& spec) {
  // The cell type `T` appears in no parameter, so it cannot be deduced; hence the explicit
  // `template operator()` calls below.
  const auto each = [&]<class T>(auto read) {
    std::vector<std::optional<T>> out;
    for (const auto& cell : spec.cells) out.push_back(cell ? std::optional<T>(read(*cell)) : std::nullopt);
    return FrameCells(std::move(out));
  };
  switch (spec.kind) {
    case FrameColumnKind::Int64: return each.template operator()<std::int64_t>([](const Value& v) { return v.as_int64(); });
    case FrameColumnKind::Boolean: return each.template operator()<bool>([](const Value& v) { return v.as_boolean(); });
    case FrameColumnKind::List: return each.template operator()<Value::List>([](const Value& v) { return v.as_list(); });
    default: return each.template operator()<std::string>([](const Value& v) { return std::string(v.as_string()); });
  }
}

// Takes the same spec down the other road, through one of three builders: fixed-size cells, lists,
// or text. Absent cells are pushed as nulls, which keeps the rows of neighbouring columns aligned.
NodeColumn node_column(const ColumnSpec& spec) {
  switch (spec.kind) {
    case FrameColumnKind::Int64:
    case FrameColumnKind::Boolean: {
      FixedColumnBuilder column(spec.kind, spec.cells.size());
      for (const auto& cell : spec.cells) {
        if (!cell) {
          column.push_null();
        } else if (spec.kind == FrameColumnKind::Int64) {
          column.push_int64(cell->as_int64());
        } else {
          column.push_bool(cell->as_boolean());
        }
      }
      // Finishing consumes the builder, hence the move; the column takes its name only here.
      return std::move(column).finish(spec.name);
    }
    case FrameColumnKind::List: {
      ValueColumnBuilder column(spec.kind, spec.cells.size());
      for (const auto& cell : spec.cells) cell ? column.push(*cell) : column.push_null();
      return std::move(column).finish(spec.name);
    }
    default: {
      TextColumnBuilder column(spec.cells.size());
      for (const auto& cell : spec.cells) cell ? column.push(cell->as_string()) : column.push_null();
      return std::move(column).finish(spec.name);
    }
  }
}

DataFrame data_frame(const std::vector<ColumnSpec>& specs) {
  DataFrame out;
  for (const ColumnSpec& spec : specs) {
    // Throwing suits a helper that returns a value, since GoogleTest's fatal assertions work only
    // in functions returning void.
    if (auto added = out.add_column(spec.name, spec.kind, frame_cells(spec)); !added) throw std::runtime_error(added.error());
  }
  return out;
}

// Passes the specs on without comparing them, so the refusal cases can build tables with repeated,
// uneven or missing columns.
FreshNodeTable fresh_table(const std::vector<ColumnSpec>& specs, std::string id, std::string title) {
  FreshNodeTable table{{}, std::move(id), std::move(title)};
  for (const ColumnSpec& spec : specs) table.columns.push_back(node_column(spec));
  return table;
}

// What the roads must agree on beyond the nodes, dtypes and indexes of `graph_state`: the aliases, the type
// schema's key order, the kind and cells of every column of the type's store (id and title included), and the
// names the interner holds for the table.
std::string shape(const DirGraph& graph, std::string_view type, const std::vector<ColumnSpec>& specs) {
  std::string out = testing::graph_state(graph);
  for (const auto& [name, field] : *graph_id_field_aliases(graph)) out += "id alias " + name + "=" + field + "\n";
  for (const auto& [name, field] : *graph_title_field_aliases(graph)) out += "title alias " + name + "=" + field + "\n";
  // The keys are written unsorted, so two roads that register the same properties in another order
  // give different text.
  if (const auto schema = graph_type_schemas(graph)->find(type); schema != graph_type_schemas(graph)->end()) {
    out += "schema:";
    for (const auto key : schema->second->keys())
      out += " " + std::string(graph_interner(graph).try_resolve(storage::InternedKey{key}).value_or("?"));
    out += "\n";
  }
  const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name(type));
  // A type without a store adds no column lines, so a store on one side only still shows as a
  // difference.
  if (store) {
    const auto column_text = [&](std::string label, const storage::column_store::TypedColumn& column) {
      out += label + " " + std::string(column.kind_name()) + ":";
      // Absent cells print as `-`, so a column with no values at all still shows its kind and row
      // count.
      for (std::uint64_t row = 0; row < column.row_count(); ++row) {
        out += " " + (column.get(row) ? datatypes::value_debug(*column.get(row)) : std::string("-"));
      }
      out += "\n";
    };
    column_text("id", *store->id_column);
    column_text("title", *store->title_column);
    // Slots are labelled by position, not name, so a column stored in another slot changes the
    // text.
    for (std::size_t slot = 0; slot < store->columns.size(); ++slot) {
      column_text("slot " + std::to_string(slot), *store->columns[slot]);
    }
  }
  // A name that one road interns and the other does not is a difference even when no node carries
  // it. The fixed list covers the provisional and provenance keys, the loop after it the table's
  // own columns.
  for (const std::string_view name : {"_provisional", "updated_at", "git_sha", "modified_by"}) {
    out += std::string(name) +
           (graph_interner(graph).try_resolve(storage::InternedKey::from_name(name)) ? " interned\n" : " missing\n");
  }
  for (const ColumnSpec& spec : specs) {
    out += spec.name + (graph_interner(graph).try_resolve(storage::InternedKey::from_name(spec.name)) ? " interned\n"
                                                                                                      : " missing\n");
  }
  return out;
}

struct RoadCase {
  std::string name;
  std::vector<ColumnSpec> columns;
  std::string id_field;
  std::string title_field;
};

void PrintTo(const RoadCase& c, std::ostream* out) { *out << c.name; }

class FreshNodeRoad : public ::testing::TestWithParam<RoadCase> {};

// A graph holding another type first, so node indexes and interned names do not start from nothing.
DirGraph graph_with_other_type() {
  DirGraph graph = DirGraph::new_empty();
  auto added = add_nodes(graph, testing::frame({"id", "title"}, {{text("o1"), text("Other")}}), "Other", "id",
                         std::nullopt, std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  return graph;
}

TEST_P(FreshNodeRoad, LeavesTheGraphTheBatchRoadLeaves) {
  const RoadCase& c = GetParam();
  DirGraph batch = graph_with_other_type();
  DirGraph fresh = graph_with_other_type();
  // Read after the other type is loaded, so only the write under test counts towards the
  // difference checked below.
  const std::uint64_t generation = graph_generation(fresh);

  auto report = add_nodes(batch, data_frame(c.columns), "Item", c.id_field, c.title_field, std::nullopt);
  ASSERT_TRUE(report) << report.error();
  auto nodes = add_fresh_nodes(fresh, "Item", fresh_table(c.columns, c.id_field, c.title_field));
  ASSERT_TRUE(nodes) << nodes.error();

  EXPECT_EQ(shape(fresh, "Item", c.columns), shape(batch, "Item", c.columns));
  EXPECT_EQ(graph_automatic_id_floor(fresh), graph_automatic_id_floor(batch));
  // One table is one change: the generation rises by 1 whether it has one row or, as in
  // `RepeatedIds`, four.
  EXPECT_EQ(graph_generation(fresh), generation + 1);
  const auto listed = storage::disk::type_indices_get(graph_type_indices(fresh), "Item");
  ASSERT_TRUE(listed);
  // The returned node indices must match the type's index in both content and order.
  EXPECT_EQ(*nodes, storage::disk::type_indices_view_to_vec(*listed));
}

// The first table mixes kinds and gaps: `unset` and `count` have no value in any row, and `tags`
// sets an empty list beside an absent cell. The later ones repeat an id, use one column as both id
// and title, and use the names `id` and `title` themselves.
INSTANTIATE_TEST_SUITE_P(
    Tables, FreshNodeRoad,
    ::testing::Values(
        RoadCase{"TextsIntsBoolsAbsentCellsAndAList",
                 {{"key", FrameColumnKind::String, {text("a"), text("b"), text("c")}},
                  {"size", FrameColumnKind::Int64, {Value::int64(3), std::nullopt, Value::int64(-7)}},
                  {"label", FrameColumnKind::String, {text("A"), std::nullopt, text("")}},
                  {"flag", FrameColumnKind::Boolean, {Value::boolean(true), Value::boolean(false), std::nullopt}},
                  {"note", FrameColumnKind::String, {std::nullopt, text("n\u00e9"), std::nullopt}},
                  {"unset", FrameColumnKind::String, {std::nullopt, std::nullopt, std::nullopt}},
                  {"count", FrameColumnKind::Int64, {std::nullopt, std::nullopt, std::nullopt}},
                  {"tags", FrameColumnKind::List,
                   {Value::list({text("x"), Value::int64(1)}), std::nullopt, Value::list({})}}},
                 "key",
                 "label"},
        // Every row becomes a node; the id index keeps the first node of a repeated id.
        RoadCase{"RepeatedIds",
                 {{"key", FrameColumnKind::String, {text("a"), text("b"), text("a"), text("a")}},
                  {"name", FrameColumnKind::String, {text("1"), text("2"), text("3"), text("4")}}},
                 "key",
                 "name"},
        RoadCase{"IdServesAsTitle",
                 {{"name", FrameColumnKind::String, {text("shop"), text("cart")}},
                  {"version", FrameColumnKind::String, {std::nullopt, text("1.0")}}},
                 "name",
                 "name"},
        RoadCase{"BuiltInIdAndTitleNames",
                 {{"id", FrameColumnKind::String, {text("k1")}}, {"title", FrameColumnKind::String, {text("T")}},
                  {"x", FrameColumnKind::Int64, {Value::int64(1)}}},
                 "id",
                 "title"}),
    [](const auto& info) { return info.param.name; });

struct FreshRefusal {
  std::string name;
  // Runs after the other type is added and before the state is taken, so what it changes belongs
  // to the expected state.
  std::function<void(DirGraph&)> prepare;
  // A function, so that the table is built inside the running test and not while the cases are
  // registered.
  std::function<FreshNodeTable()> table;
  std::string error;
};

void PrintTo(const FreshRefusal& c, std::ostream* out) { *out << c.name; }

class FreshNodeRefusal : public ::testing::TestWithParam<FreshRefusal> {};

TEST_P(FreshNodeRefusal, RefusesAndWritesNothing) {
  const FreshRefusal& c = GetParam();
  DirGraph graph = graph_with_other_type();
  c.prepare(graph);
  const std::string before = testing::graph_state(graph);
  const auto nodes = add_fresh_nodes(graph, "Item", c.table());
  ASSERT_FALSE(nodes);
  EXPECT_EQ(nodes.error(), "add_fresh_nodes: node type 'Item': " + c.error);
  EXPECT_EQ(testing::graph_state(graph), before);
}

// A well-formed table, so a refusal comes from the state of the graph or from the one change a
// case makes to it.
FreshNodeTable two_rows() {
  return fresh_table({{"key", FrameColumnKind::String, {text("a"), text("b")}},
                      {"name", FrameColumnKind::String, {text("A"), text("B")}}},
                     "key", "name");
}

void nothing(DirGraph&) {}

// Each case departs from an acceptable write in a single respect, which ties the expected message
// to one check.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreshNodeRefusal,
    ::testing::Values(
        FreshRefusal{"TypeHoldsNodes",
                     [](DirGraph& g) {
                       // The id column doubles as title here. A failed assertion leaves only this
                       // lambda, not the test that calls it.
                       ASSERT_TRUE(add_nodes(g, data_frame({{"key", FrameColumnKind::String, {text("z")}}}), "Item",
                                             "key", "key", std::nullopt));
                     },
                     two_rows, "the type already holds nodes"},
        FreshRefusal{"TypeHasRecordedPropertyTypes",
                     [](DirGraph& g) {
                       // Records a property type without adding a node, so the refusal cannot stem
                       // from existing nodes.
                       dir_graph::merge_node_type_metadata(g, "Item", {{"key", "String"}});
                     },
                     two_rows, "the type already has recorded property types"},
        FreshRefusal{"NoRows", nothing,
                     [] {
                       return fresh_table({{"key", FrameColumnKind::String, {}}}, "key", "key");
                     },
                     "the table has no rows"},
        FreshRefusal{"RepeatedColumn", nothing,
                     [] {
                       return fresh_table({{"key", FrameColumnKind::String, {text("a")}},
                                           {"key", FrameColumnKind::String, {text("b")}}},
                                          "key", "key");
                     },
                     "column 'key' appears twice"},
        FreshRefusal{"UnevenColumns", nothing,
                     [] {
                       // `key` has two cells and `n` one; the message names the column that
                       // departs from the one before it.
                       return fresh_table({{"key", FrameColumnKind::String, {text("a"), text("b")}},
                                           {"n", FrameColumnKind::Int64, {Value::int64(1)}}},
                                          "key", "key");
                     },
                     "column 'n' has another number of rows"},
        FreshRefusal{"CellsNotOfTheirDtype", nothing,
                     [] {
                       FreshNodeTable t = two_rows();
                       // `node_column` derives cells and dtype from one spec, so the mismatch has
                       // to be made by hand after the table is built.
                       t.columns[1].dtype = FrameColumnKind::Int64;
                       return t;
                     },
                     "column 'name' holds cells of another kind than its dtype"},
        FreshRefusal{"NullId", nothing,
                     [] {
                       // The gap is in the second row, so looking at the first cell alone would
                       // miss it.
                       return fresh_table({{"key", FrameColumnKind::String, {text("a"), std::nullopt}}}, "key", "key");
                     },
                     "id column 'key' has a null cell"},
        FreshRefusal{"IdNotText", nothing,
                     [] {
                       return fresh_table({{"key", FrameColumnKind::Int64, {Value::int64(1)}},
                                           {"name", FrameColumnKind::String, {text("A")}}},
                                          "key", "name");
                     },
                     "id column 'key' is not text"},
        FreshRefusal{"MissingTitle", nothing,
                     [] {
                       return fresh_table({{"key", FrameColumnKind::String, {text("a")}}}, "key", "name");
                     },
                     "title column 'name' is missing"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
