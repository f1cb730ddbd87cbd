#pragma once

// The column stores that hold column-backed node properties live in their own namespace; the graph side
// names them through this alias.
namespace tessel::storage::column_store {
class ColumnStore;
class StrView;
}  // namespace tessel::storage::column_store

namespace tessel::graph::storage {
namespace column_store = ::tessel::storage::column_store;
}  // namespace tessel::graph::storage
