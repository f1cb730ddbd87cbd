#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The state a walk over a disk graph's edges holds, apart from the array files' records, so that a node's edge
// walk can hold it by value and stay inline without the disk graph's headers.
namespace tessel::graph::storage::disk {

struct CsrEntry;

enum class DiskDirection : std::uint8_t { Outgoing, Incoming };

// Where a walk over one node's edges of one direction stands: in the CSR range [at, end), then in the
// overflow list. Made by DiskTopology::edge_cursor and moved on by DiskTopology::next_edge; it allocates
// nothing and is valid while the topology is not changed.
struct DiskEdgeCursor {
  std::uint32_t node = 0;
  DiskDirection direction = DiskDirection::Outgoing;
  std::optional<std::uint64_t> connection_type;
  bool check_type = false;  // the CSR range still needs each entry's type checked
  std::uint64_t at = 0, end = 0;
  const std::vector<CsrEntry>* overflow = nullptr;
  std::size_t overflow_at = 0;
};

}  // namespace tessel::graph::storage::disk
