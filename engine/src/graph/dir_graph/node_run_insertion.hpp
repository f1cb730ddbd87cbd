#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/scan/property_key.hpp"

namespace tessel::graph::storage::column_store {
class ColumnStore;
}

// The row half of a node insert: the node's id, title and properties pushed as one row of its type's column
// store, and a record pointing at the row. `add_node` writes one node this way; a run of nodes of one type
// with one set of property names (a batch of `CREATE (:T {...})` rows) is written through one store, one
// type-schema extension and one undo record of the store's rows.
namespace tessel::graph::dir_graph {

using NodeRowProperties = std::vector<std::pair<storage::column_store::PropertyKey, datatypes::Value>>;

// One node of a run: its properties in the order of the run's names (their text order), Nulls included.
struct NodeRunRow {
  datatypes::Value id;
  datatypes::Value title;
  NodeRowProperties properties;
};

// The column store of `type` made writable for new rows, with one undo record that cuts it back to the rows
// (and columns) it has now: a rollback undoes every push made after it.
storage::column_store::ColumnStore& open_store_for_rows(DirGraph& graph, std::string_view type, InternedKey type_key);

// Pushes the row into `store` (already made writable and journalled for the push) and adds the node that
// points at it: the capture log learns the node's identity and the ontology's deferred checks list it.
NodeIndex push_column_row_node(DirGraph& graph, storage::column_store::ColumnStore& store, InternedKey type_key,
                               const datatypes::Value& id, const datatypes::Value& title,
                               const NodeRowProperties& properties);

// Writes new nodes of one type one after another, as `add_node` would, each with the same property names
// (`names`, in text order; every row holds a value for each, Nulls included). The type's schema must not
// stamp its nodes (the caller routes such types to `add_node`). The type's schema is extended, its store
// made writable and one undo record of the store's rows written at the first node; a rollback undoes the run
// as it undoes single inserts, the store's rows cut back by that one record. Nothing else may write nodes of
// the type while the writer is in use.
class NodeRunWriter {
 public:
  NodeRunWriter(DirGraph& graph, std::string type, std::vector<std::string> names);

  NodeIndex add(const datatypes::Value& id, const datatypes::Value& title, const NodeRowProperties& properties);
  // About how many nodes the run and those after it will add, asked before the first `add`: the store makes
  // room for them ahead (at most 2^26 rows of it). A hint only: more or fewer may come.
  void expect_rows(std::uint64_t rows) noexcept { expected_rows_ = rows; }

  const std::string& type() const noexcept { return type_; }
  const std::vector<std::string>& names() const noexcept { return names_; }

 private:
  void record_kinds(const NodeRowProperties& properties);
  void open_store();

  DirGraph& graph_;
  std::string type_;
  std::vector<std::string> names_;
  InternedKey type_key_;
  storage::column_store::ColumnStore* store_ = nullptr;
  std::vector<std::optional<datatypes::ValueKind>> last_kinds_;
  std::uint64_t expected_rows_ = 0;
};

}  // namespace tessel::graph::dir_graph
