#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "graph/storage/interner.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::dir_graph {

// A label created by ontology materialisation. `Closed`: every member lies in the label's declared closure,
// so planners may answer the label from its member types. `Open`: some member lies outside it; the label is
// still right, but closure-reliant shortcuts stay off. A label never returns from `Open` to `Closed` by itself.
enum class ManagedLabelMode : std::uint8_t { Closed = 0, Open = 1 };

// "closed" or "open".
const char* managed_label_mode_name(ManagedLabelMode mode) noexcept;

using ManagedLabels = std::map<std::string, ManagedLabelMode, std::less<>>;

// A removed relationship as the transaction-end checks need it: (connection type, source, target).
using RemovedRelationship = std::tuple<storage::InternedKey, std::uint32_t, std::uint32_t>;

// The write work that the transaction-end ontology checks judge; filled only while those checks are on.
struct OntologyChanges {
  std::vector<std::uint32_t> added_nodes;
  std::vector<std::uint32_t> created_relationships;
  std::vector<RemovedRelationship> removed_relationships;

  void clear() {
    added_nodes.clear();
    created_relationships.clear();
    removed_relationships.clear();
  }
};

}  // namespace tessel::graph::dir_graph
