#include "graph/storage/column_store/column_store.hpp"

// The row -> node list of a segment: its reads, its appends and its wholesale replacement.
namespace tessel::graph::storage::column_store {

std::span<const std::uint32_t> ColumnStore::row_node_list() const {
  if (row_nodes == nullptr || row_nodes->size() != rows) return {};
  return *row_nodes;
}

void ColumnStore::note_row_node(std::uint32_t row, std::uint32_t node) {
  // Only the push that made `row` the segment's last row extends a list holding every row before it.
  if (row + 1 != rows) return;
  if (row_nodes == nullptr) {
    if (row != 0) return;
    row_nodes = std::make_shared<std::vector<std::uint32_t>>();
  }
  if (row_nodes->size() != row) return;
  if (row_nodes.use_count() > 1) row_nodes = std::make_shared<std::vector<std::uint32_t>>(*row_nodes);
  row_nodes->push_back(node);
}

void ColumnStore::set_row_nodes(std::vector<std::uint32_t> nodes) {
  row_nodes = std::make_shared<std::vector<std::uint32_t>>(std::move(nodes));
}

}  // namespace tessel::graph::storage::column_store
