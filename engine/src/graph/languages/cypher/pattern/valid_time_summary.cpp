/*
 * Works out, for one statement at one instant, how many rows its guarded targets hide and how many
 * relationships drop out only through a hidden end node. A call resolves the targets against the
 * registry into a cache key and returns the kept summary when one matches. Otherwise it takes each
 * target's counts from its endpoint index and, where end nodes can matter, walks the relationships
 * against a combined mask. That second count has a cache entry of its own, and both lookups pass
 * the graph's generation as a stamp.
 */
#include "graph/languages/cypher/pattern/valid_time_summary.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/valid_time_endpoints.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/features/temporal/validity_mask.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace {

using features::temporal::DeclarationKind;
using features::temporal::DeclarationTarget;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;

// The two sides use different convention enums, so they are compared by whether each is half-open,
// not by value.
bool same_bounds(const TemporalConfig& config, const cypher::GuardBounds& bounds) {
  const bool half_open = bounds.convention == IntervalConvention::HalfOpen;
  return config.valid_from == bounds.from && config.valid_to == bounds.to &&
         (config.convention == ValidityConvention::HalfOpen) == half_open;
}


// One target that could answer, in the two forms build_summary needs: `part` goes into the mask,
// `covered` into the key of the endpoint count.
struct CoveredPart {
  features::temporal::MaskPart part;
  features::temporal::CoveredTarget covered;
  bool fully_valid = false;
};

// The target's index and counts at the instant, recording its hidden rows; none when it cannot answer.
std::optional<CoveredPart> cover(const dir_graph::DirGraph& graph, const DeclarationTarget& target,
                                 const TemporalConfig* config, const features::temporal::ValidInstant& instant,
                                 std::string display, StatementValidTimeSummary& out) {
  // Each early return comes before `out.hidden` is touched, so a target that cannot answer leaves
  // no entry there; the caller clears `all_covered` for it.
  if (config == nullptr) return std::nullopt;
  const features::temporal::EndpointIndexLookup lookup = dir_graph::temporal_endpoint_index_get(graph, target, *config);
  if (!lookup.index) return std::nullopt;
  const auto counts = features::temporal::valid_time_endpoint_counts(*lookup.index, instant);
  if (!counts) return std::nullopt;
  // An index covering 100 rows of which 93 are valid hides 7. The subtraction is unsigned and
  // relies on the valid rows being among the covered ones.
  const std::uint64_t hidden = lookup.index->covered_rows() - counts->valid();
  out.hidden.emplace_back(std::move(display), hidden);
  return CoveredPart{{lookup.index, *counts, target.kind == DeclarationKind::Relationship},
                     {target, *config, counts->started, counts->ended},
                     hidden == 0};
}

}  // namespace

// The pointer refers into `registry`, so it must not be used after that entry changes or goes.
const TemporalConfig* registered_node_declaration(const features::temporal::ValidTimeRegistry& registry,
                                                  const cypher::NodeGuard& guard) {
  const auto found = registry.nodes.find(guard.label);
  return found != registry.nodes.end() && same_bounds(found->second, guard.bounds) ? &found->second : nullptr;
}

const TemporalConfig* registered_edge_declaration(const features::temporal::ValidTimeRegistry& registry,
                                                  const cypher::EdgeGuard& guard) {
  const auto found = registry.relationships.find(guard.rel_type);
  if (found == registry.relationships.end()) return nullptr;
  // One relationship type can hold several declarations, told apart by source type, so both the
  // source and the bounds have to match.
  for (const TemporalConfig& config : found->second)
    if (config.source_type == guard.source_type && same_bounds(config, guard.bounds)) return &config;
  return nullptr;
}

namespace {

StatementValidTimeSummary build_summary(const dir_graph::DirGraph& graph, const cypher::GuardTemplate& targets,
                                        const features::temporal::ValidInstant& instant) {
  StatementValidTimeSummary out;
  const auto& registry = graph_catalogue(graph).valid_time_registry();
  // Holds the node targets' texts first, then the relationships', which is the order the two loops
  // index it in.
  const std::vector<std::string> names = guard_target_names(targets);
  std::vector<CoveredPart> nodes;
  std::vector<CoveredPart> edges;
  for (std::size_t i = 0; i < targets.nodes.size(); ++i) {
    const cypher::NodeGuard& guard = targets.nodes[i];
    const DeclarationTarget target{DeclarationKind::Node, guard.label, std::nullopt};
    // A target that is not covered does not end the loop: the others still report their hidden
    // rows.
    auto covered = cover(graph, target, registered_node_declaration(registry, guard), instant, names[i], out);
    if (covered) nodes.push_back(std::move(*covered));
    else out.all_covered = false;
  }
  for (std::size_t i = 0; i < targets.edges.size(); ++i) {
    const cypher::EdgeGuard& guard = targets.edges[i];
    const DeclarationTarget target{DeclarationKind::Relationship, guard.rel_type, guard.source_type};
    // With two node targets, the first relationship reads names[2].
    auto covered = cover(graph, target, registered_edge_declaration(registry, guard), instant, names[targets.nodes.size() + i], out);
    if (covered) edges.push_back(std::move(*covered));
    else out.all_covered = false;
  }
  std::sort(out.hidden.begin(), out.hidden.end());
  // Also true when there are no node targets, since then no declaration here can hide an end node.
  const bool nodes_valid = std::all_of(nodes.begin(), nodes.end(), [](const CoveredPart& p) { return p.fully_valid; });
  // In each of these cases `endpoint_invalid` stays 0 and no mask is built.
  if (!out.all_covered || nodes_valid || edges.empty()) return out;
  // Kept by the covered declarations and their counts, which fix the hidden rows: another instant with the
  // same counts, or the same one after a change of declarations, reads the count back.
  std::vector<features::temporal::CoveredTarget> covered;
  for (const auto& p : nodes) covered.push_back(p.covered);
  for (const auto& p : edges) covered.push_back(p.covered);
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  if (const auto kept = dir_graph::temporal_caches(graph).find_endpoint_invalid(stamp, covered)) {
    out.endpoint_invalid = *kept;
    return out;
  }
  // The covered declarations as one mask, built for this count and not kept: a relationship its own
  // declaration admits is counted once when either end is a node some node declaration hides.
  std::vector<features::temporal::MaskPart> parts;
  for (const auto& p : nodes) parts.push_back(p.part);
  for (const auto& p : edges) parts.push_back(p.part);
  const features::temporal::ValidityMask mask = features::temporal::validity_mask_build(parts);
  for (const auto& p : edges) {
    for (const std::uint32_t edge : p.part.index->start_ids) {
      // A relationship its own declaration hides is already part of `hidden`, so skipping it keeps
      // it out of this count.
      if (!mask.relationships.admits(edge)) continue;
      const auto ends = storage::storage_edge_endpoints(graph_backend(graph), edge);
      if (!ends) continue;
      // Of three admitted relationships, one with a hidden start, one with both ends hidden and
      // one with neither, this adds 2.
      if (!mask.nodes.admits(ends->first) || !mask.nodes.admits(ends->second)) ++out.endpoint_invalid;
    }
  }
  // A count of 0 is stored too; the lookup above tests for an entry, not for its value, so the
  // walk is not repeated for it.
  dir_graph::temporal_caches(graph).insert_endpoint_invalid(stamp, covered, out.endpoint_invalid);
  return out;
}

// Kept in the graph's caches, so that a run of statements at one instant over the same targets counts once.
struct KeptSummary final : features::temporal::StatementResolution {
  StatementValidTimeSummary summary;
};

// The targets as they resolve now: a target whose declaration was removed or changed has no configuration.
features::temporal::StatementResolutionKey summary_key(const features::temporal::ValidTimeRegistry& registry,
                                                       const cypher::GuardTemplate& targets,
                                                       const features::temporal::ValidInstant& instant) {
  features::temporal::StatementResolutionKey key;
  // The casts to KeptSummary in statement_valid_time_summary rest on this kind: whatever is stored
  // under it must be a KeptSummary.
  key.kind = features::temporal::StatementResolutionKind::Summary;
  key.instant = instant;
  key.targets.reserve(targets.nodes.size() + targets.edges.size());
  // Copies the configuration, so the key holds no pointer into the registry and a later change
  // there cannot alter it.
  const auto registered = [](const TemporalConfig* config) {
    return config != nullptr ? std::optional<TemporalConfig>(*config) : std::nullopt;
  };
  for (const cypher::NodeGuard& guard : targets.nodes)
    key.targets.emplace_back(DeclarationTarget{DeclarationKind::Node, guard.label, std::nullopt},
                             registered(registered_node_declaration(registry, guard)));
  for (const cypher::EdgeGuard& guard : targets.edges)
    key.targets.emplace_back(DeclarationTarget{DeclarationKind::Relationship, guard.rel_type, guard.source_type},
                             registered(registered_edge_declaration(registry, guard)));
  return key;
}

}  // namespace

// Returns a copy of the kept summary, so the caller's result does not depend on the cache entry
// staying.
StatementValidTimeSummary statement_valid_time_summary(const dir_graph::DirGraph& graph, const cypher::GuardTemplate& targets,
                                                       const features::temporal::ValidInstant& instant) {
  features::temporal::StatementResolutionKey key =
      summary_key(graph_catalogue(graph).valid_time_registry(), targets, instant);
  // Read once, before the lookup, so that a summary built on a miss is stored under the same
  // generation that was searched.
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  auto& caches = dir_graph::temporal_caches(graph);
  if (auto kept = caches.find_statement_resolution(stamp, key)) return static_cast<const KeptSummary&>(*kept).summary;
  auto built = std::make_shared<KeptSummary>();
  built->summary = build_summary(graph, targets, instant);
  // `key` and `built` are given up here, which is why the result is read from the entry the insert
  // returns.
  const auto kept = caches.insert_statement_resolution(stamp, std::move(key), std::move(built));
  return static_cast<const KeptSummary&>(*kept).summary;
}

}  // namespace tessel::graph::languages::cypher::pattern
