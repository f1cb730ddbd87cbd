/*
 * Builds and queries a sorted table of the nodes whose id resolves to another node. The build
 * collects entries in member order, growing under a byte budget, then sorts them; lookups depend
 * on that order.
 */
#include "graph/features/temporal/duplicate_id_table.hpp"

#include <algorithm>

namespace tessel::graph::features::temporal {

namespace {

bool entry_before(const DuplicateIdEntry& a, const DuplicateIdEntry& b) {
  return a.canonical != b.canonical ? a.canonical < b.canonical : a.position < b.position;
}

}  // namespace

std::span<const DuplicateIdEntry> DuplicateIdTable::versions_of(std::uint32_t canonical) const {
  const auto [first, last] =
      std::equal_range(entries.begin(), entries.end(), DuplicateIdEntry{canonical, 0, 0},
                       [](const DuplicateIdEntry& a, const DuplicateIdEntry& b) { return a.canonical < b.canonical; });
  return {first, last};
}

std::optional<DuplicateIdTable> duplicate_id_table_build(std::span<const std::uint32_t> members,
                                                         const CanonicalNodeOf& canonical_of, std::uint64_t budget) {
  constexpr std::uint64_t kFirstRoom = 16;
  DuplicateIdTable table;
  for (std::size_t position = 0; position < members.size(); ++position) {
    const std::uint32_t node = members[position];
    const std::optional<std::uint32_t> canonical = canonical_of(node);
    if (!canonical || *canonical == node) continue;
    if (table.entries.size() == table.capacity) {
      // The first growth needs 16 * 12 = 192 bytes; the second needs (16 + 32) * 12 = 576, as the
      // 16 old entries are still held.
      const std::uint64_t room = std::max(kFirstRoom, 2 * table.capacity);
      // While growing, the old entries and the new room are held at once.
      if ((table.entries.size() + room) * kDuplicateIdEntryBytes > budget) return std::nullopt;
      table.entries.reserve(room);
      table.capacity = room;
    }
    table.entries.push_back(DuplicateIdEntry{*canonical, static_cast<std::uint32_t>(position), node});
  }
  // std::sort is not stable, so the position has to be part of the ordering for each group to stay
  // in member order.
  std::sort(table.entries.begin(), table.entries.end(), entry_before);
  return table;
}

}  // namespace tessel::graph::features::temporal
