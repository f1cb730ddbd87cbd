#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/mutation/node_row_writer.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}

namespace tessel::graph::mutation {

// An existing node a batch changes, with its values of the plan's property names before the change.
struct RecordedNode {
  dir_graph::NodeIndex node = 0;
  std::vector<std::pair<std::string, std::optional<datatypes::Value>>> old_values;
};

// How one node batch keeps the type's property indexes current: entry by entry (incremental) when the type
// holds more than four times the batch's rows, else by rebuilding them after the write.
struct BatchIndexPlan {
  std::vector<std::string> property_names;  // sorted, without repeats
  std::vector<RecordedNode> recorded;
  hashing::FlatHashSet<dir_graph::NodeIndex> recorded_set;
  // The uniqueness tuples of the changed nodes before the write, when the type has uniqueness keys.
  std::vector<std::pair<dir_graph::NodeIndex, std::vector<schema::UniqueKeyEntry>>> unique_before;
  hashing::FlatHashSet<dir_graph::NodeIndex> unique_recorded;
  bool has_index = false;
  bool incremental = false;
  bool unique_keyed = false;

  // Records the node's current values once per batch (index values only when incremental).
  void record_before(const dir_graph::DirGraph& graph, dir_graph::DirGraph& interning, std::string_view node_type,
                     dir_graph::NodeIndex node);
};

std::uint64_t node_count_of_type(const dir_graph::DirGraph& graph, std::string_view node_type);

BatchIndexPlan plan_batch_index_upkeep(const dir_graph::DirGraph& graph, std::string_view node_type,
                                       std::uint64_t rows);

// After the writer finished: extends (or rebuilds) the type's id index with the new nodes, warning about
// repeated ids; gives the new nodes the managed labels of their class; brings the equality, range and
// composite indexes up to date; keeps the uniqueness indexes current. Under a statement that can roll back, index changes go entry by entry so that every one is
// journalled and can be undone; no index is rebuilt wholesale there.
void apply_batch_index_upkeep(dir_graph::DirGraph& graph, std::string_view node_type, const NodeWriteSummary& written,
                              BatchIndexPlan plan, dir_graph::DuplicateIdCollector* duplicate_ids);

}  // namespace tessel::graph::mutation
