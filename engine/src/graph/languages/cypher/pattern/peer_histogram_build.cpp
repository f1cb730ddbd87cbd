#include "graph/languages/cypher/pattern/peer_histogram_build.hpp"

#include <algorithm>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/memory_slots.hpp"

namespace tessel::graph::languages::cypher::pattern {

using storage::Direction;

namespace {

// The clock is read once in this many relationship slots: a slot costs a few loads here.
constexpr std::uint64_t kSlotsBetweenDeadlineChecks = std::uint64_t{1} << 20;

// The peer test of each node, made the first time a relationship reaches it: most nodes are reached many
// times, and the test reads their labels.
class PeerVerdicts {
 public:
  PeerVerdicts(const PatternMatcher& m, const HopSpec& spec, std::size_t slots)
      : m_(m), spec_(spec), verdicts_(slots, kUnknown) {}

  bool accepts(NodeIndex node) {
    std::uint8_t& verdict = verdicts_[node];
    if (verdict == kUnknown) verdict = hop_target_accepts(m_, spec_, node) ? kAccepted : kRefused;
    return verdict == kAccepted;
  }

 private:
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kRefused = 1;
  static constexpr std::uint8_t kAccepted = 2;
  const PatternMatcher& m_;
  const HopSpec& spec_;
  std::vector<std::uint8_t> verdicts_;
};

}  // namespace

Outcome<std::vector<std::uint32_t>> build_peer_histogram(const PatternMatcher& m, const HopSpec& spec,
                                                         storage::InternedKey type) {
  const storage::MemorySlots* memory_slots = storage::storage_memory_slots(graph_backend(m.graph()));
  if (memory_slots == nullptr) error::raise_internal_fault("a peer histogram was built over storage without memory slots");
  const storage::MemorySlots& graph = *memory_slots;
  const std::size_t slots = graph.node_slot_count();
  std::vector<std::uint32_t> counts(slots, 0);
  if (!hop_types_exist(m, spec)) return counts;
  const bool outgoing = std::find(spec.directions.begin(), spec.directions.end(), Direction::Outgoing) !=
                        spec.directions.end();
  const bool incoming = std::find(spec.directions.begin(), spec.directions.end(), Direction::Incoming) !=
                        spec.directions.end();
  PeerVerdicts peers(m, spec, slots);
  for (EdgeIndex e = 0; e < graph.edge_slot_count(); ++e) {
    if (e % kSlotsBetweenDeadlineChecks == 0) {
      if (auto ok = executor::check_deadline_now(m.ex->deadline); !ok) return executor::fail(std::move(ok.error()));
    }
    const storage::EdgeRecord* record = graph.edge(e);
    if (record == nullptr || record->connection_type != type) continue;
    const NodeIndex source = graph.edge_source(e);
    const NodeIndex target = graph.edge_target(e);
    if (!statement_admits_hop(*m.ex, storage::EdgeReference{record, type, source, target, e})) continue;
    // A self-loop walked both ways is one match, as the chain walk reports it once. A relationship adds at
    // most one to a node and relationship indexes are 32-bit, so no count overflows its cell.
    if (outgoing && incoming && source == target) {
      if (peers.accepts(source)) ++counts[source];
      continue;
    }
    if (outgoing && peers.accepts(target)) ++counts[source];
    if (incoming && peers.accepts(source)) ++counts[target];
  }
  return counts;
}

}  // namespace tessel::graph::languages::cypher::pattern
