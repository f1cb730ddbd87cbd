/*
 * Builds the valid slice of a graph at an instant, or returns the one already cached for the same
 * set of valid elements. The instant is first resolved to a validity with a key and an optional
 * filter. On a cache miss the filter drives the selection, and the selection is copied, cached and
 * returned. Any failing step returns its error before anything is cached.
 */
#include "graph/languages/cypher/pattern/valid_slice_build.hpp"

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/valid_slice_copy.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace temporal = features::temporal;

std::expected<std::shared_ptr<const temporal::ValidSlice>, std::string> valid_time_slice_build(
    const dir_graph::DirGraph& graph, const temporal::ValidInstant& instant, const temporal::SliceCaps& caps) {
  // Read first: a slice is kept under the change counter its source rows were read at.
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  auto built = valid_time_mask_build(graph, instant);
  if (!built) return std::unexpected(std::move(built.error()));
  const InstantValidity& validity = *built;
  const temporal::ValidSetKey key = validity.key();
  // The key comes from the validity and not from the instant, so instants with equal keys share
  // one slice.
  if (auto kept = dir_graph::temporal_caches(graph).find_slice(stamp, key)) return kept;

  const RowFilter* filter = validity.filter.get();
  dir_graph::SliceNodeTest admits_node;
  dir_graph::SliceEdgeTest admits_edge;
  // The tests capture `filter` by reference; `built` owns it and outlives the selection. Without a
  // filter both tests stay default-constructed.
  if (filter != nullptr) {
    admits_node = [&](NodeIndex node) { return filter_admits_node(*filter, graph, node); };
    // The relationship's own declarations only: its ends were decided with the nodes.
    admits_edge = [&](const storage::EdgeReference& edge) {
      if (filter->admitted_relationships && !filter->admitted_relationships->admits(edge.index)) return false;
      return filter->edge_guard_groups.empty() ||
             guard_admits_edge(*filter, graph, edge.index, edge.connection_type, edge.source);
    };
  }
  auto selection = dir_graph::valid_slice_select(graph, admits_node, admits_edge,
                                                 dir_graph::slice_element_cap(graph, caps), caps.max_bytes);
  if (!selection) return std::unexpected(std::move(selection.error()));
  // The tests can answer only true or false, so a problem the filter met is looked up once the
  // selection is over. This must come before the copy, or a selection made with a failed filter
  // would be cached.
  if (filter != nullptr && filter->diagnostic() != nullptr) return std::unexpected(*filter->diagnostic());
  auto slice = dir_graph::valid_slice_copy(graph, *selection, caps);
  if (!slice) return std::unexpected(std::move(slice.error()));
  dir_graph::temporal_caches(graph).insert_slice(stamp, key, *slice, caps.max_bytes);
  return slice;
}

}  // namespace tessel::graph::languages::cypher::pattern
