#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::dir_graph {

// A type's nodes in its index's order, for a reader that takes them by position: the index's own list where
// it holds them as one (a loaded or freshly built type), else a copy made into `copy`. Valid while the index
// is unchanged and `copy` lives; either way the nodes and their order are those of the view's walk.
inline std::span<const std::uint32_t> type_member_list(const storage::disk::TypeIndexView& view,
                                                      std::vector<std::uint32_t>& copy) {
  if (view.kind == storage::disk::TypeIndexView::Kind::Single) return view.single;
  copy = storage::disk::type_indices_view_to_vec(view);
  return copy;
}

}  // namespace tessel::graph::dir_graph
