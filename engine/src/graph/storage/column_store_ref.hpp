#pragma once

// The column stores that hold column-backed node properties; the graph side only names them.
namespace tessel::graph::storage::column_store {
class ColumnStore;
class StrView;
}  // namespace tessel::graph::storage::column_store
