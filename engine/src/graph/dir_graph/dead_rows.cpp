/*
 * Lets the storage drop removed nodes' rows, then considers spilling column stores only when that
 * call returns true.
 */
#include "graph/dir_graph/dead_rows.hpp"

#include "graph/dir_graph/column_spill.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/dead_rows.hpp"

namespace tessel::graph::dir_graph {

void drop_dead_rows(DirGraph& graph) {
  if (storage::storage_drop_dead_rows(graph_backend_for_write(graph), graph_interner(graph)))
    maybe_spill_column_stores(graph);
}

}  // namespace tessel::graph::dir_graph
