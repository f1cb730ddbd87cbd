#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/validity_mask.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// A valid slice: an independent in-memory graph holding exactly the nodes valid at one instant and the
// relationships valid there between two of them. Graph algorithms know nothing of valid time, so a statement
// run as of an instant runs them on a slice and maps their node answers back through `node_map`. A slice is a
// full copy, so its size is estimated and capped before anything is copied, measured and capped again once
// built, and finished slices are kept in the temporal caches under the key of the valid set they hold.
namespace tessel::graph::features::temporal {

inline constexpr std::string_view kSliceMaxBytesVariable = "TESSEL_TEMPORAL_SLICE_MAX_BYTES";
inline constexpr std::uint64_t kSliceMaxBytesDefault = 134'217'728;
inline constexpr std::string_view kDiskSliceMaxElementsVariable = "TESSEL_TEMPORAL_DISK_SLICE_MAX_ELEMENTS";
inline constexpr std::uint64_t kDiskSliceMaxElementsDefault = 2'000'000;

// The caps one build runs under. `max_elements` applies on a disk-mode graph only.
struct SliceCaps {
  std::uint64_t max_bytes = kSliceMaxBytesDefault;
  std::uint64_t max_elements = kDiskSliceMaxElementsDefault;

  // Both read from the environment at the call, each falling back to its default.
  static SliceCaps from_environment();
};

// The estimate's unit costs, shared by the estimate and the measured size.
inline constexpr std::uint64_t kSliceNodeBytes = 132;
inline constexpr std::uint64_t kSliceRelationshipBytes = 48;
inline constexpr std::uint64_t kSlicePropertyBytes = 40;

// Nothing when `bytes` fit under `cap` (equal passes), else the over-cap message.
std::expected<void, std::string> slice_byte_cap_check(std::uint64_t bytes, std::uint64_t cap);

// The refusal of a disk-mode slice that would hold more than `cap` nodes and relationships.
std::string slice_element_cap_message(std::uint64_t cap);

// Which rows a valid set admits: the declarations served by endpoint indexes with their two counts, and,
// when some declaration is tested row by row, the instant itself. Two keys that compare equal admit the same
// rows, so a slice built for one serves the other.
struct ValidSetKey {
  std::vector<CoveredTarget> covered;
  bool per_row = false;
  ValidInstant instant;

  friend bool operator==(const ValidSetKey& a, const ValidSetKey& b);
};

// A date equals only the same date; a date-time only the same date, seconds and nanoseconds.
bool valid_instants_equal(const ValidInstant& a, const ValidInstant& b);

// Immutable once built and shared by every statement that obtained it.
struct ValidSlice {
  // Slice node i is source node node_map[i]; strictly ascending.
  std::vector<std::uint32_t> node_map;
  std::shared_ptr<const dir_graph::DirGraph> graph;
  // The measured size, which the cap and the cache budget count.
  std::uint64_t slice_bytes = 0;
};

}  // namespace tessel::graph::features::temporal
