#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Under valid time one record is often stored as several nodes of its type that share an id (its versions),
// while the id index answers one node per id. When that node is hidden at the statement's instant, another
// version may be the one to show. The duplicate-id table of a node type lists every node whose id the index
// resolves to another node of the type, grouped by that node, so that the other versions of one id are a
// binary search and a short walk away instead of a scan of the whole type.
namespace tessel::graph::features::temporal {

// One node whose id the index answers with `canonical`; `position` is the node's place in its type's node
// list.
struct DuplicateIdEntry {
  std::uint32_t canonical = 0;
  std::uint32_t position = 0;
  std::uint32_t node = 0;

  friend bool operator==(const DuplicateIdEntry&, const DuplicateIdEntry&) = default;
};

// Each entry counts this many bytes against the temporal caches' cap.
inline constexpr std::uint64_t kDuplicateIdEntryBytes = 12;

struct DuplicateIdTable {
  // Sorted by canonical node, then by position.
  std::vector<DuplicateIdEntry> entries;
  // The room the build took, which is what the caches are charged for.
  std::uint64_t capacity = 0;

  std::uint64_t byte_size() const { return kDuplicateIdEntryBytes * capacity; }
  // The other versions of the id the index answers with `canonical`, in ascending position.
  std::span<const DuplicateIdEntry> versions_of(std::uint32_t canonical) const;
};

// The node the id index gives for the id the member carries; none for a member without an id.
using CanonicalNodeOf = std::function<std::optional<std::uint32_t>(std::uint32_t member)>;

// The table of a type whose node list is `members`. The room doubles as it fills, from 16 entries; none when
// the entries held plus the next room would take more than `budget` bytes, and the caller scans instead.
std::optional<DuplicateIdTable> duplicate_id_table_build(std::span<const std::uint32_t> members,
                                                         const CanonicalNodeOf& canonical_of, std::uint64_t budget);

}  // namespace tessel::graph::features::temporal
