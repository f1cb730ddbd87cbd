#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/features/temporal/endpoint_index.hpp"
#include "graph/features/temporal/peer_histogram.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

// The rows a set of declarations hides at one instant, as bits: one per node slot and one per relationship
// slot, cleared for every row some declaration of the set hides there. The endpoint index of each declaration
// gives its hidden rows as three runs of ids, so a mask costs one clear per hidden row and reads no row. A
// mask is immutable once built and shared by every statement that asks for the same set at counts that fix
// the same valid rows.
namespace tessel::graph::features::temporal {

// One bit per slot, set for an admitted slot; a slot at or beyond the length counts as admitted, so a bitmap
// need only reach its last hidden slot.
struct SlotBitmap {
  std::vector<std::uint64_t> words;
  std::uint64_t length = 0;

  bool admits(std::uint64_t slot) const {
    return slot >= length || ((words[slot >> 6] >> (slot & 63)) & 1) != 0;
  }
  // Every slot below `length` admitted.
  static SlotBitmap all_admitted(std::uint64_t length);
  void hide(std::uint64_t slot) { words[slot >> 6] &= ~(std::uint64_t{1} << (slot & 63)); }
};

struct ValidityMask {
  SlotBitmap nodes;
  SlotBitmap relationships;
  // The one-hop peer histograms of statements whose rows this mask alone filters: a count under the mask
  // differs from the graph's, so it is kept with the mask and goes with it. Shared by the mask's readers, it
  // changes while the mask itself stays immutable.
  std::shared_ptr<PeerHistogramStore> peer_histograms = std::make_shared<PeerHistogramStore>();

  // The bitmaps and the histograms built so far.
  std::uint64_t byte_size() const { return 8 * (nodes.words.size() + relationships.words.size()) + peer_histograms->bytes(); }
};

// A declaration the mask answers for, under the configuration it was indexed with, and the two counts at the
// instant. The counts fix which of its rows are valid, so two instants with equal counts share a mask.
struct CoveredTarget {
  DeclarationTarget target;
  TemporalConfig config;
  std::uint64_t started = 0;
  std::uint64_t ended = 0;

  friend bool operator==(const CoveredTarget&, const CoveredTarget&) = default;
};

// One declaration's share of a mask: its index and its counts at the instant.
struct MaskPart {
  std::shared_ptr<const EndpointIndex> index;
  EndpointCounts counts;
  bool relationship = false;
};

// The bytes the mask of these parts takes: each bitmap reaches the largest id its parts hold.
std::uint64_t validity_mask_bytes(const std::vector<MaskPart>& parts);

// Every slot admitted except the rows some part hides at its counts.
ValidityMask validity_mask_build(const std::vector<MaskPart>& parts);

}  // namespace tessel::graph::features::temporal
