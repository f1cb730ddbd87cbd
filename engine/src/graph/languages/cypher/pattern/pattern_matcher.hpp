#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/hop_expansion.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/semantic/match_slots.hpp"

// Every way one path pattern, a node followed by (relationship, node) pairs, fits the graph. The matcher works
// hop by hop: the start candidates of the first node element become one-binding partial matches, and each
// relationship element extends every partial match of the step before. Within one match no relationship is
// used twice; nodes may repeat, and a node variable that occurs twice must meet the same node.
namespace tessel::graph::languages::cypher::pattern {

using MatchValue = std::variant<NodeIndex, HopRelationship, VarLengthPath>;

struct PatternMatch {
  // Under their slots (match_slots.hpp), at most one binding a slot, in the order they were bound.
  std::vector<std::pair<MatchSlot, MatchValue>> bindings;
  // Every relationship crossed, in pattern order, with the node each reached; `start` is the first node.
  NodeIndex start = 0;
  std::vector<PathHop> walk;

  const MatchValue* find(MatchSlot slot) const {
    for (const auto& [s, v] : bindings)
      if (s == slot) return &v;
    return nullptr;
  }
};

inline constexpr std::string_view kPatternStartError =
    "Pattern must start with a node in parentheses. Example: (n:Person) or ()";
inline constexpr std::string_view kExpectedEdgeError =
    "Expected edge pattern after node. Use -[:TYPE]-> for outgoing, <-[:TYPE]- for incoming.";
inline constexpr std::string_view kEdgeNeedsNodeError =
    "Edge pattern must be followed by a node pattern. Example: ()-[:KNOWS]->(n:Person)";
inline constexpr std::string_view kExpectedNodeError =
    "Expected node pattern after edge. Complete the pattern with a node: ()-[:EDGE]->(node)";

// The matches of the pattern in the matcher's order, or an error text (shape, deadline, cancel, ceiling).
// Estimated heap of a partial match: the record, its bindings with their paths, and its walk.
std::uint64_t estimated_match_bytes(const PatternMatch& match);

Outcome<std::vector<PatternMatch>> find_pattern_matches(const PatternMatcher& m, const Pattern& pattern);

// The two halves of the same work, for callers that expand the start candidates a slice at a time: the start
// candidates of the first node element, and the matches that start at the given candidates.
Outcome<std::vector<NodeIndex>> pattern_start_candidates(const PatternMatcher& m, const Pattern& pattern);
Outcome<std::vector<PatternMatch>> match_from_candidates(const PatternMatcher& m, const Pattern& pattern,
                                                         std::span<const NodeIndex> candidates);

// Where an extension of partial matches by one hop may stop: once its new matches number `matches` or their
// estimated heap reaches `bytes`, after the partial match that brought them there.
struct HopStop {
  std::size_t matches = SIZE_MAX;
  std::uint64_t bytes = UINT64_MAX;
};

// One step of that work, for callers that expand a few partial matches at a time: the partial match of one
// start candidate, and the matches that extend the first `consumed` of `partials` (matches of the elements
// before `element`) by the edge at `element` and the node after it, in the order of the partial matches they
// extend, with `bytes` set to their estimated heap (estimated_match_bytes).
PatternMatch seed_pattern_match(const NodePattern& first, NodeIndex node);
Outcome<std::vector<PatternMatch>> extend_matches_by_hop(const PatternMatcher& m, const Pattern& pattern,
                                                         std::size_t element, std::span<const PatternMatch> partials,
                                                         const HopStop& stop, std::uint64_t& bytes,
                                                         std::size_t& consumed);

// More start nodes than this expand on the query pool, one start per item.
inline constexpr std::size_t kParallelExpansionStarts = 8191;

}  // namespace tessel::graph::languages::cypher::pattern
