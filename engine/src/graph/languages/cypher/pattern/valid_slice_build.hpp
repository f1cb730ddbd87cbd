#pragma once

#include <expected>
#include <memory>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_slice.hpp"

// The valid slice of a graph at one instant: the graph's whole validity there (every declaration, whatever a
// statement reaches) decides which nodes and relationships the slice holds, so a relationship type whose
// unsourced declarations contradict each other refuses every slice of the graph.
namespace tessel::graph::languages::cypher::pattern {

// The slice kept in the graph's temporal caches for the instant's valid set, else a new one selected through
// the graph's filter at the instant, copied and kept. A node is selected when the filter admits it, a
// relationship when it is admitted by its own declarations and both its ends are selected. The caps bound
// the estimate, the measured size and the cached slices together, and the elements on a disk-mode graph.
std::expected<std::shared_ptr<const features::temporal::ValidSlice>, std::string> valid_time_slice_build(
    const dir_graph::DirGraph& graph, const features::temporal::ValidInstant& instant,
    const features::temporal::SliceCaps& caps);

}  // namespace tessel::graph::languages::cypher::pattern
