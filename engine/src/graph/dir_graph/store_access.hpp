#pragma once

#include "graph/dir_graph/dir_graph.hpp"

namespace tessel::graph::dir_graph {

// The store of a record, for the operations of this folder that are free functions (deletion, spilling,
// rollback, the copy): they keep the store's invariants as the member functions do. Every other caller uses
// the container's reads and writes; the include-layer check keeps this header inside the folder (the
// engine's tests and benchmarks use it to set up a store by hand).
class StoreAccess {
 public:
  static GraphStore& of(DirGraph& graph) noexcept { return graph.store; }
  static const GraphStore& of(const DirGraph& graph) noexcept { return graph.store; }
};

}  // namespace tessel::graph::dir_graph
