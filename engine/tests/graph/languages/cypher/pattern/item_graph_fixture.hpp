#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../cypher_test_support.hpp"
#include "datatypes/civil_date.hpp"
#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/engine/engine.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/element_conditions.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"
#include "support/shared_graphs.hpp"
#include "support/type_tables.hpp"

// Item nodes loaded through the node batch road, so their properties live in the type's column store, and
// a twin graph holding the same nodes as plain records with their own property maps, which no column
// filter can compile: what the twin answers is what the per-property test answers.
//   id   name   lines kind             score flag  born                 tag    maybe
//   i0   alpha  3     function         2.5   true  2020-01-01T00:00:00  "x"    7
//   i1   beta   10    class            3.0   false 2021-06-01T12:00:00  null   null
//   i2   gamma  3     2024-01-15       null  true  null                 "xyz"  1
//   i3   delta  null  ["function"]     10.0  false 2020-01-01T00:00:01  null   2
//   i4   epsilon (a second batch: tag 5, every other property missing)
namespace tessel::graph::languages::cypher::pattern::testing {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;

inline Value ts(std::int32_t y, std::uint32_t mo, std::uint32_t d, std::uint32_t secs, std::uint32_t nanos = 0) {
  return Value::timestamp(datatypes::LocalDateTime{*datatypes::date_from_ymd(y, mo, d), secs, nanos});
}

inline dir_graph::SharedGraph item_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> rows = {
      {Value::string("i0"), Value::string("alpha"), Value::int64(3), Value::string("function"), Value::float64(2.5),
       Value::boolean(true), ts(2020, 1, 1, 0), Value::string("x"), Value::int64(7)},
      {Value::string("i1"), Value::string("beta"), Value::int64(10), Value::string("class"), Value::float64(3.0),
       Value::boolean(false), ts(2021, 6, 1, 12 * 3600), Value(), Value()},
      {Value::string("i2"), Value::string("gamma"), Value::int64(3), Value::string("2024-01-15"), Value(),
       Value::boolean(true), Value(), Value::string("xyz"), Value::int64(1)},
      {Value::string("i3"), Value::string("delta"), Value(), Value::string("[\"function\"]"), Value::float64(10.0),
       Value::boolean(false), ts(2020, 1, 1, 1), Value(), Value::int64(2)},
  };
  auto frame = datatypes::DataFrame::from_rows(
      {"id", "name", "lines", "kind", "score", "flag", "born", "tag", "maybe"}, std::move(rows));
  if (!frame) throw std::runtime_error(frame.error());
  auto added = mutation::add_nodes_batch(graph, std::move(*frame), "Item", "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  // A later batch writing an integer where texts were stored widens the tag column to mixed cells.
  auto later = datatypes::DataFrame::from_rows({"id", "name", "tag"},
                                               {{Value::string("i4"), Value::string("epsilon"), Value::int64(5)}});
  if (!later) throw std::runtime_error(later.error());
  added = mutation::add_nodes_batch(graph, std::move(*later), "Item", "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  return graph_handle;
}

// The nodes of a type in type-index order.
inline std::vector<NodeIndex> nodes_of(const DirGraph& graph, std::string_view type) {
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  return view ? storage::disk::type_indices_view_to_vec(*view) : std::vector<NodeIndex>{};
}

// The same nodes (those of the types named) as records with their own property maps, under the same field
// aliases.
inline dir_graph::SharedGraph map_twin(const DirGraph& columns, std::initializer_list<std::string_view> types = {"Item"}) {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  tessel::testing::install_id_field_aliases(graph, *graph_id_field_aliases(columns));
  tessel::testing::install_title_field_aliases(graph, *graph_title_field_aliases(columns));
  for (const std::string_view type : types) {
    for (const NodeIndex node : nodes_of(columns, type)) {
      const storage::GraphBackend& backend = graph_backend(columns);
      const auto view = storage::storage_node_view(backend, node);
      storage::NodeRecord record;
      record.set_id(storage::storage_node_id(backend, node).value_or(Value::null()));
      record.set_title(storage::storage_node_title(backend, node).value_or(Value::null()));
      record.node_type = graph_intern(graph, type);
      storage::PropertyMap map;
      for (const auto& [name, value] : storage::node_properties_to_map(*view, graph_interner(columns)))
        map.emplace(graph_intern(graph, name), value);
      record.properties = std::move(map);
      const NodeIndex added = storage::storage_add_node(graph_backend_for_write(graph), std::move(record));
      storage::disk::type_indices_push(graph_type_indices_for_write(graph), type, added);
    }
  }
  return graph_handle;
}

inline NodeIndex item(const DirGraph& graph, std::string_view id) {
  for (const NodeIndex node : nodes_of(graph, "Item")) {
    if (storage::storage_node_id(graph_backend(graph), node) == Value::string(std::string(id))) return node;
  }
  throw std::runtime_error("no item " + std::string(id));
}

// Condition builders: a written equality for a pattern's property map, and the conditions the matcher tests.
inline PropertyMatcher Eq(Value v) { return PropertyMatcher{matcher::Equals{std::move(v)}}; }
inline ElementCondition Equal(Value v) { return ElementCondition{condition::Equals{std::move(v)}}; }
inline ElementCondition Gt(Value v) { return ElementCondition{condition::GreaterThan{std::move(v)}}; }
inline ElementCondition Ge(Value v) { return ElementCondition{condition::GreaterOrEqual{std::move(v)}}; }
inline ElementCondition Lt(Value v) { return ElementCondition{condition::LessThan{std::move(v)}}; }
inline ElementCondition Le(Value v) { return ElementCondition{condition::LessOrEqual{std::move(v)}}; }
inline ElementCondition Between(Value lo, bool lo_in, Value hi, bool hi_in) {
  return ElementCondition{condition::Range{std::move(lo), lo_in, std::move(hi), hi_in}};
}
inline ElementCondition Starts(std::string t) { return ElementCondition{condition::StartsWith{std::move(t)}}; }
inline ElementCondition Ends(std::string t) { return ElementCondition{condition::EndsWith{std::move(t)}}; }
inline ElementCondition Has(std::string t) { return ElementCondition{condition::Contains{std::move(t)}}; }
inline ElementCondition NullOr(ElementCondition inner) {
  return ElementCondition{condition::NullOr{Owned<ElementCondition>(std::move(inner))}};
}
inline ElementCondition In(std::vector<Value> values) {
  return ElementCondition{condition::In{MembershipSet::from_values(std::move(values))}};
}

// One engine for the pattern tests, so that their statements run their regions on an engine's query pool as
// a front end's do.
inline engine::Engine& test_engine() {
  static engine::Engine shared;
  return shared;
}

// The rows a read statement gives, each as the debug forms of its cells; a failing statement throws.
inline std::vector<std::string> statement_row_texts(const DirGraph& graph, const std::string& text,
                                                    const statement::ExecuteOptions& options = {}) {
  auto result = test_engine().query(graph, text, options);
  if (!result) throw std::runtime_error(result.error().message());
  std::vector<std::string> out;
  for (const auto& row : result->rows) {
    std::string cells;
    for (const auto& cell : row) cells += datatypes::value_debug(cell) + " | ";
    out.push_back(std::move(cells));
  }
  return out;
}

// A case of the whole-statement tables: a name for the case and the statement it runs.
struct StatementCase {
  std::string label;
  std::string text;
};

inline void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.text; }

}  // namespace tessel::graph::languages::cypher::pattern::testing
