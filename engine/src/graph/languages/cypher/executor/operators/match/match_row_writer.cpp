/*
 * Copies the bindings of a pattern match into the node, edge and path lists of a result row. The
 * writer is first aimed at a row, which settles whether names must be looked up at all; matches
 * are then written into copies of that row, and a place found for one match is reused for the
 * next. Relationships are stamped through the tracker as they are bound.
 */
#include "graph/languages/cypher/executor/operators/match/match_row_writer.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::EdgeBinding;
using executor::NodeBinding;
using executor::NodeIndex;
using executor::PathBinding;
using executor::PathStep;
using executor::ResultRow;
using executor::expression::IdentityTracker;
using executor::expression::relationship_incarnation_of;

namespace {

// A hop of a path, its relationship stamped as it is bound.
PathStep hop_step(const pattern::PathHop& hop, const IdentityTracker* tracker) {
  return PathStep{hop.node, hop.edge, relationship_incarnation_of(tracker, hop.edge)};
}

}  // namespace

// Has to run before `write`, and again for a row whose lists are laid out differently, since
// remembered positions hold only for copies of the aimed row.
void MatchRowWriter::aim(const ResultRow& row) {
  appends_only_ = row.node_bindings.empty() && row.edge_bindings.empty() && row.path_bindings.empty() &&
                  names_->distinct_names();
  // The positions and sizes keep their old values here, which is harmless because the append-only
  // `put` never reads them.
  if (appends_only_) return;
  positions_.assign(names_->slots().size(), kUnresolved);
  aimed_nodes_ = row.node_bindings.size();
  aimed_edges_ = row.edge_bindings.size();
  aimed_paths_ = row.path_bindings.size();
}

template <bool kAppendsOnly, typename T>
void MatchRowWriter::put(executor::NameList<T>& list, std::size_t aimed, MatchSlot slot, T payload) {
  if constexpr (kAppendsOnly) {
    list.append_absent(row_name(slot), std::move(payload));
    return;
  }
  std::uint32_t& position = positions_[slot];
  if (position == kUnresolved) {
    // With two nodes in the aimed row, a name found at 1 is remembered and overwritten there in
    // later copies. One found at 2 was added by this match, so it is looked up again next time.
    const std::optional<std::size_t> at = list.slot_of(names_->name_of(slot));
    if (at && *at >= aimed) {
      // Another slot of this match bound the same name first (a variable that spells an unnamed path's name):
      // the copies of the aimed row do not hold it, so the place is not kept.
      list.payload_at(*at) = std::move(payload);
      return;
    }
    // Absence is remembered too, so later copies append without another search.
    position = at ? static_cast<std::uint32_t>(*at) : kAbsent;
  }
  if (position == kAbsent) list.append_absent(row_name(slot), std::move(payload));
  else list.payload_at(position) = std::move(payload);
}

template <bool kAppendsOnly>
void MatchRowWriter::write_bindings(const pattern::PatternMatch& match, ResultRow& row,
                                    const IdentityTracker* tracker) {
  for (const auto& [slot, value] : match.bindings) {
    if (const auto* node = std::get_if<NodeIndex>(&value)) {
      put<kAppendsOnly>(row.node_bindings, aimed_nodes_, slot, NodeBinding{*node});
    } else if (const auto* rel = std::get_if<pattern::HopRelationship>(&value)) {
      put<kAppendsOnly>(row.edge_bindings, aimed_edges_, slot,
                        EdgeBinding{relationship_incarnation_of(tracker, rel->edge), rel->from, rel->to, rel->edge});
    } else {
      put<kAppendsOnly>(row.path_bindings, aimed_paths_, slot,
                        relationship_list(std::get<pattern::VarLengthPath>(value), tracker));
    }
  }
}

void MatchRowWriter::write(const pattern::PatternMatch& match, ResultRow& row, const IdentityTracker* tracker) {
  if (appends_only_) write_bindings<true>(match, row, tracker);
  else write_bindings<false>(match, row, tracker);
}

// `steps` opens with the start node, which has no relationship, so three hops give four steps.
PathBinding relationship_list(const pattern::VarLengthPath& path, const IdentityTracker* tracker) {
  PathBinding out;
  out.start = path.start;
  out.end = path.end;
  out.hops = path.steps.size();
  out.is_relationship_list = true;
  out.steps.push_back(PathStep{path.start, std::nullopt, std::nullopt});
  for (const pattern::PathHop& hop : path.steps) out.steps.push_back(hop_step(hop, tracker));
  return out;
}

// An empty walk gives a path of zero hops that ends at its start and holds one step.
PathBinding walk_path(NodeIndex start, const std::vector<pattern::PathHop>& walk, const IdentityTracker* tracker) {
  PathBinding out;
  out.start = start;
  out.end = walk.empty() ? start : walk.back().node;
  out.hops = walk.size();
  out.steps.push_back(PathStep{start, std::nullopt, std::nullopt});
  for (const pattern::PathHop& hop : walk) out.steps.push_back(hop_step(hop, tracker));
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement
