#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_slice.hpp"
#include "graph/storage/edge_reference.hpp"

// The two passes of a valid slice over its source graph: the selection, which reads only and ends with the
// size estimate, and the copy of what was selected into a new in-memory graph. The selection's tests come
// from the caller, so the valid-time rules stay with the filter that states them.
namespace tessel::graph::dir_graph {

// The selected rows, both ascending, and the estimate of what their copy takes.
struct SliceSelection {
  std::vector<NodeIndex> nodes;
  std::vector<storage::EdgeIndex> relationships;
  std::uint64_t estimate = 0;
};

// Whether a live node belongs in the slice; none selects every node.
using SliceNodeTest = std::function<bool(NodeIndex)>;
// Whether an outgoing relationship between two selected nodes belongs in the slice; none selects every one.
using SliceEdgeTest = std::function<bool(const storage::EdgeReference&)>;

// The element cap a slice of this graph selects under: `caps.max_elements` on a disk-mode graph, whose copy
// brings pages into memory, and none on any other.
std::optional<std::uint64_t> slice_element_cap(const DirGraph& graph, const features::temporal::SliceCaps& caps);

// Every node the test admits, then every outgoing relationship of a selected node whose target is selected
// and that the test admits. With an element cap the selection stops with its message as soon as it would
// pass it; the estimate is checked against `max_bytes` at the end.
std::expected<SliceSelection, std::string> valid_slice_select(const DirGraph& graph, const SliceNodeTest& admits_node,
                                                              const SliceEdgeTest& admits_edge,
                                                              std::optional<std::uint64_t> element_cap,
                                                              std::uint64_t max_bytes);

// The selection copied into a new in-memory graph: slice node i is selected node i, with its type, id, title
// and properties; relationships keep their types and properties, numbered by source node, then by the
// source's outgoing order. The per-type tables keep the entries of what the slice holds; the interner, the
// ontology and the schema definition are the source's. Fails when the measured size passes the byte cap.
std::expected<std::shared_ptr<const features::temporal::ValidSlice>, std::string> valid_slice_copy(
    const DirGraph& graph, const SliceSelection& selection, const features::temporal::SliceCaps& caps);

}  // namespace tessel::graph::dir_graph
