#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/storage/column_store/overflow_record.hpp"

namespace tessel::graph::mutation {

using storage::InternedKey;
// Keys as the column stores take them (the value of an `InternedKey`).
using PropertyPairs = std::vector<std::pair<storage::column_store::PropertyKey, datatypes::Value>>;

// One node a batch creates.
struct NewNodeRow {
  std::string node_type;
  PropertyPairs properties;
  datatypes::Value id;
  datatypes::Value title;
};

// One change a batch makes to an existing node.
struct NodeUpdateRow {
  PropertyPairs properties;
  std::optional<datatypes::Value> title;  // absent when the batch has no title column of its own
  dir_graph::NodeIndex node = 0;
  ConflictHandling mode = ConflictHandling::Update;
};

enum class SizeClass : std::uint8_t { Small, Medium, Large };

struct NodeWriteSummary {
  std::uint64_t created = 0;
  std::uint64_t updated = 0;
  double flush_seconds = 0.0;
  std::uint64_t buffer_capacity = 0;
  std::uint64_t flush_count = 0;
  // The nodes created, in the order written (the tail of their type's list in the type index).
  std::vector<dir_graph::NodeIndex> new_nodes;
};

// Buffers the rows of one node batch and writes them in chunks of at most 1,000 new nodes: a new node gets a
// row in its type's column store and a record pointing at it; an existing node gets its title and properties
// changed by the batch's mode. Index upkeep is left to the caller.
//
// The pending lists keep their slots between flushes, so a row's property list reuses the capacity of the
// row written a chunk earlier: a long batch of one shape allocates no list per row.
class NodeRowWriter {
 public:
  explicit NodeRowWriter(std::uint64_t rows);

  // A cleared slot for the next new node; the caller fills it, then calls `commit_new`.
  NewNodeRow& stage_new();
  // Takes the staged row; in the large class a full chunk of new rows is flushed at once.
  void commit_new(dir_graph::DirGraph& graph);
  void push_update(NodeUpdateRow row);
  // Writes what is pending (small and medium classes always flush once here), and returns the totals.
  NodeWriteSummary finish(dir_graph::DirGraph& graph);

  std::uint64_t chunk_size() const noexcept { return chunk_; }
  SizeClass size_class() const noexcept { return size_class_; }

 private:
  void flush(dir_graph::DirGraph& graph);
  void write_new_rows(dir_graph::DirGraph& graph);
  void apply_update(dir_graph::DirGraph& graph, const NodeUpdateRow& row, InternedKey provisional);

  std::vector<NewNodeRow> new_rows_;
  std::size_t pending_new_ = 0;
  std::vector<NodeUpdateRow> updates_;
  std::uint64_t chunk_ = 0;
  SizeClass size_class_ = SizeClass::Small;
  NodeWriteSummary summary_;
};

}  // namespace tessel::graph::mutation
