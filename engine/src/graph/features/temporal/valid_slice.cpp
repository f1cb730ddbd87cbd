/*
 * Reads the slice limits, words the two refusals and decides when two valid sets are the same. The
 * functions keep no state: the caller passes in the cap that the check and the messages quote.
 */
#include "graph/features/temporal/valid_slice.hpp"

#include "graph/features/temporal/temporal_caches.hpp"

namespace tessel::graph::features::temporal {

namespace {

constexpr std::uint64_t kMiB = 1'048'576;

}  // namespace

SliceCaps SliceCaps::from_environment() {
  return SliceCaps{unsigned_environment_setting(kSliceMaxBytesVariable, kSliceMaxBytesDefault),
                   unsigned_environment_setting(kDiskSliceMaxElementsVariable, kDiskSliceMaxElementsDefault)};
}

std::expected<void, std::string> slice_byte_cap_check(std::uint64_t bytes, std::uint64_t cap) {
  if (bytes <= cap) return {};
  // Rounded up, so that a slice just over the cap never reads as fitting in it.
  const std::uint64_t needed = bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0);
  // The cap rounds down, so the first figure is the larger: 134'217'729 bytes against the default
  // cap reads 129 MiB over 128.
  return std::unexpected("the valid slice would take about " + std::to_string(needed) + " MiB, over the " +
                         std::to_string(cap / kMiB) + " MiB slice cap (" + std::string(kSliceMaxBytesVariable) + ")");
}

std::string slice_element_cap_message(std::uint64_t cap) {
  return "the valid slice would hold more than " + std::to_string(cap) +
         " nodes and relationships, the Disk-mode slice cap (" + std::string(kDiskSliceMaxElementsVariable) +
         "); run it on an in-memory graph, or narrow the declared types";
}

bool valid_instants_equal(const ValidInstant& a, const ValidInstant& b) {
  // A date never equals a date-time, not even that day's midnight.
  if (a.is_date != b.is_date) return false;
  return a.is_date ? a.at.date == b.at.date : a.at == b.at;
}

bool operator==(const ValidSetKey& a, const ValidSetKey& b) {
  if (a.covered != b.covered || a.per_row != b.per_row) return false;
  // Without row-by-row tests the instant is ignored, so keys for different instants match when
  // their covered targets do.
  return !a.per_row || valid_instants_equal(a.instant, b.instant);
}

}  // namespace tessel::graph::features::temporal
