#include "graph/storage/scan/type_scan_cursor.hpp"

#include "graph/storage/scan/stored_node_index.hpp"

namespace tessel::graph::storage {

std::optional<std::uint32_t> TypeScanCursor::next() noexcept {
  // A trailing remainder of fewer than four bytes is not a node index and is passed over.
  if (stored_.size() >= 4) {
    const std::uint32_t index = read_stored_node(stored_, 0);
    stored_ = stored_.subspan(4);
    return index;
  }
  while (current_.empty()) {
    if (lists_.empty()) return std::nullopt;
    current_ = *lists_.front();
    lists_ = lists_.subspan(1);
  }
  const std::uint32_t index = current_.front();
  current_ = current_.subspan(1);
  return index;
}

}  // namespace tessel::graph::storage
