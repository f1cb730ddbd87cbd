#pragma once

#include <memory>
#include <optional>

#include "graph/languages/cypher/pattern/column_filter.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// The property part of the per-node test of a scan: it keeps the column filter of the node type it saw
// last and builds a new one only when the type changes, so a scan over one label compiles the map once.
// One tester serves one thread; parallel workers each keep their own.
namespace tessel::graph::languages::cypher::pattern {

class NodePropertyTester {
 public:
  NodePropertyTester() = default;
  // The kept filter points into the conditions it was built for; a copy or a moved-to tester starts over.
  NodePropertyTester(const NodePropertyTester&) {}
  NodePropertyTester& operator=(const NodePropertyTester&) {
    reset();
    return *this;
  }

  // Whether the node's record exists and its properties meet every condition: the column filter decides
  // column-backed rows where it can, the per-property test decides the rest. A vacant slot, or a type the
  // graph has no name for, is rejected.
  bool matches(const dir_graph::DirGraph& graph, storage::NodeIndex node, const PatternConditions& conditions);
  // The same for a record the caller read (null for a vacant slot), so that a pass over many nodes finds
  // the storage under the backend once (`storage::NodeRecordLookup`) instead of once per node.
  bool matches_record(const dir_graph::DirGraph& graph, const storage::NodeRecord* record,
                      const PatternConditions& conditions);

  // The filter for a type, built when the type differs from the kept one; null when the graph has no
  // name for the type.
  const ColumnFilter* filter_for(const dir_graph::DirGraph& graph, storage::InternedKey type,
                                 const PatternConditions& conditions) {
    if (type_ != type) rebuild(graph, type, conditions);
    return filter_ ? &*filter_ : nullptr;
  }

  void reset() {
    type_.reset();
    filter_.reset();
    view_store_.reset();
  }

 private:
  void rebuild(const dir_graph::DirGraph& graph, storage::InternedKey type, const PatternConditions& conditions);

  std::optional<storage::InternedKey> type_;
  std::optional<ColumnFilter> filter_;
  // The type's store as the storage's node views see it, whether or not the filter compiled against it.
  std::shared_ptr<const storage::column_store::ColumnStore> view_store_;
  bool general_only_ = false;
};

}  // namespace tessel::graph::languages::cypher::pattern
