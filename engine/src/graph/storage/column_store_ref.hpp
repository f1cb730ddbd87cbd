#pragma once

// The column stores that hold column-backed node properties; the graph side names them by these forward
// declarations so that storage headers need not pull in the column store itself.
namespace tessel::graph::storage::column_store {
class ColumnStore;
class StrView;
}  // namespace tessel::graph::storage::column_store
