#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/column_store.hpp"

// A valid slice copies the nodes of a type whose column store is plain by gathering whole columns over the
// selected rows, instead of pushing the nodes one by one.
namespace tessel::graph::dir_graph {

// Whether the rows of `store` can be gathered: no mapped base, no continuation segment, no overflow bag and no
// explicit nulls, and both an id and a title column. Whether each node keeps its id and title in the store is
// the caller's test.
bool column_store_gatherable(const storage::column_store::ColumnStore& store);

// A new store holding `rows` of `source` in the order given, row i of the new store being `rows[i]`: every
// typed column, the id and the title gathered, sharing the source's column map. A value of a mixed column
// that names a node by its number (read against `backend`, the source's storage) holds that node's title
// instead. The new store has no absent rows, no overlay and no overflow.
std::shared_ptr<storage::column_store::ColumnStore> column_store_gather_rows(
    const storage::GraphBackend& backend, const storage::column_store::ColumnStore& source,
    std::span<const std::uint32_t> rows);

}  // namespace tessel::graph::dir_graph
