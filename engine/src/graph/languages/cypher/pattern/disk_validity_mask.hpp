#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/validity_mask.hpp"
#include "graph/languages/cypher/pattern/row_filter.hpp"

// A disk-mode graph keeps no endpoint index, so what its declarations hide at an instant is read once, by a
// scan that tests every node and every relationship, into a bit per slot; statements, retrievals and slices
// at the same instant then share it from the graph's temporal caches. The bits cost one word per 64 slots of
// each kind, and a graph too large for the cap is refused before anything is read.
namespace tessel::graph::languages::cypher::pattern {

inline constexpr std::string_view kDiskMaskMaxBytesVariable = "TESSEL_TEMPORAL_DISK_MASK_MAX_BYTES";
inline constexpr std::uint64_t kDiskMaskMaxBytesDefault = 67'108'864;

// Read from the environment at each call; the default when unset or malformed, "0" a cap like any other.
std::uint64_t disk_mask_byte_cap();

// The bytes a mask over this many node and relationship slots takes: one 64-bit word per 64 slots of each.
std::uint64_t disk_mask_bytes(std::uint64_t node_slots, std::uint64_t relationship_slots);

bool is_disk_mode(const dir_graph::DirGraph& graph);

// The mask of the rows the targets hide at the instant on a disk-mode graph: the queued mask of the instant
// when there is one, else a scan. Null when the targets are empty, so that nothing can be hidden. A
// relationship's bit reflects its own declarations only; its ends are decided by theirs. With
// `cache_result` the mask joins the queue (whose masks all cover every declaration).
std::expected<std::shared_ptr<const features::temporal::ValidityMask>, std::string> disk_validity_mask(
    const dir_graph::DirGraph& graph, const features::temporal::DeclaredTargets& targets,
    const features::temporal::ValidInstant& instant, std::uint64_t cap, bool cache_result);

// The filter whose every decision is in the mask.
std::shared_ptr<const RowFilter> disk_mask_filter(const std::shared_ptr<const features::temporal::ValidityMask>& mask,
                                                  const features::temporal::ValidInstant& instant);

}  // namespace tessel::graph::languages::cypher::pattern
