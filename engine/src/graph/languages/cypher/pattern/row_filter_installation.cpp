#include "graph/languages/cypher/pattern/row_filter_installation.hpp"

#include <algorithm>
#include <vector>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/valid_time_endpoints.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/pattern/disk_validity_mask.hpp"
#include "graph/languages/cypher/pattern/full_guard.hpp"
#include "graph/languages/cypher/pattern/retrieval_guard.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/pattern/valid_time_summary.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace {

using features::temporal::TemporalConfig;

ValidityBounds bounds_of(const dir_graph::DirGraph& graph, const TemporalConfig& config) {
  ValidityBounds bounds;
  bounds.from_stored = dir_graph::name_reads_as_stored(graph, config.valid_from);
  bounds.to_stored = dir_graph::name_reads_as_stored(graph, config.valid_to);
  bounds.from = config.valid_from;
  bounds.to = config.valid_to;
  bounds.from_key = storage::InternedKey::from_name(config.valid_from);
  bounds.to_key = storage::InternedKey::from_name(config.valid_to);
  bounds.convention = config.convention;
  return bounds;
}

// The instant of AS OF: the constant the parser admitted, evaluated against an empty row, so that date(),
// date('...') and $param read exactly as they would in the statement's body.
Outcome<features::temporal::ValidInstant> context_instant(const executor::CypherExecutor& ex,
                                                          const Expression& expression) {
  const executor::ResultRow empty;
  auto value = executor::expression::evaluate_expression(ex, expression, empty);
  if (!value) return executor::fail(std::move(value.error()));
  auto instant = features::temporal::value_to_instant(*value);
  if (!instant) return executor::fail("FOR VALID_TIME AS OF: " + features::temporal::property_value_kind_error(instant.error()));
  return *instant;
}

using features::temporal::DeclarationKind;
using features::temporal::DeclarationTarget;

TemporalConfig config_of(const cypher::GuardBounds& bounds, const std::optional<std::string>& source_type) {
  TemporalConfig config;
  config.valid_from = bounds.from;
  config.valid_to = bounds.to;
  config.convention = bounds.convention == IntervalConvention::HalfOpen ? features::temporal::ValidityConvention::HalfOpen
                                                                        : features::temporal::ValidityConvention::Closed;
  config.source_type = source_type;
  return config;
}

// A guard per node target and a group of entries per relationship type; then the targets whose endpoint
// indexes answer at the instant move into the graph's cached mask, so that their rows are read as bits, and
// the rest stay guards tested row by row. When the cap leaves no room for the mask, every target stays a
// guard.
std::shared_ptr<RowFilter> declared_filter(const dir_graph::DirGraph& graph,
                                           const features::temporal::ValidInstant& instant,
                                           const FilterTargets& declared,
                                           std::vector<features::temporal::CoveredTarget>* covered = nullptr,
                                           bool* per_row = nullptr) {
  auto filter = std::make_shared<RowFilter>();
  filter->instant = instant;
  FilterTargets targets;
  for (const auto& [target, config] : declared) {
    if (target.kind != DeclarationKind::Node) continue;
    filter->node_guards.push_back(NodeGuard{storage::InternedKey::from_name(target.name), bounds_of(graph, config)});
    targets.push_back({target, config});
  }
  // Per relationship declaration that can decide a relationship: its group and entry.
  std::vector<std::pair<std::size_t, std::size_t>> deciding;
  for (const auto& [target, config] : declared) {
    if (target.kind != DeclarationKind::Relationship) continue;
    const storage::InternedKey type = storage::InternedKey::from_name(target.name);
    if (filter->edge_guard_groups.empty() || filter->edge_guard_groups.back().type != type)
      filter->edge_guard_groups.push_back(EdgeGuardGroup{type, {}});
    EdgeGuardGroup& group = filter->edge_guard_groups.back();
    EdgeGuardEntry entry;
    if (config.source_type) entry.source_type = storage::InternedKey::from_name(*config.source_type);
    entry.bounds = bounds_of(graph, config);
    entry.targeted = true;
    // The guard consults the first declaration for a source type; a later one for the same source type
    // never decides a relationship, so it needs no test.
    const bool decides = std::none_of(group.entries.begin(), group.entries.end(), [&](const EdgeGuardEntry& earlier) {
      return earlier.source_type == entry.source_type;
    });
    entry.masked = !decides;
    if (decides) {
      deciding.push_back({filter->edge_guard_groups.size() - 1, group.entries.size()});
      targets.push_back({target, config});
    }
    group.entries.push_back(std::move(entry));
  }
  dir_graph::IndexedValidityMask indexed = dir_graph::validity_mask_from_indexes(graph, targets, instant);
  if (per_row != nullptr)
    *per_row = std::find(indexed.covered.begin(), indexed.covered.end(), false) != indexed.covered.end();
  if (covered != nullptr) *covered = std::move(indexed.covered_targets);
  if (std::find(indexed.covered.begin(), indexed.covered.end(), true) == indexed.covered.end()) return filter;
  const std::size_t node_targets = filter->node_guards.size();
  filter->mask_from_declarations = true;
  std::vector<NodeGuard> tested;
  for (std::size_t i = 0; i < node_targets; ++i)
    (indexed.covered[i] ? filter->masked_node_guards : tested).push_back(std::move(filter->node_guards[i]));
  filter->node_guards = std::move(tested);
  for (std::size_t d = 0; d < deciding.size(); ++d)
    if (indexed.covered[node_targets + d])
      filter->edge_guard_groups[deciding[d].first].entries[deciding[d].second].masked = true;
  std::erase_if(filter->edge_guard_groups, [](const EdgeGuardGroup& group) {
    return std::all_of(group.entries.begin(), group.entries.end(), [](const EdgeGuardEntry& e) { return e.masked; });
  });
  if (indexed.mask) {
    // The bitmaps share the cached mask's lifetime.
    const auto& mask = indexed.mask;
    filter->declared_mask = mask;
    if (mask->nodes.length > 0) filter->admitted_nodes = std::shared_ptr<const SlotBitmap>(mask, &mask->nodes);
    if (mask->relationships.length > 0)
      filter->admitted_relationships = std::shared_ptr<const SlotBitmap>(mask, &mask->relationships);
  }
  return filter;
}

// The row filter of a statement, kept in the graph's caches beside the mask it reads, so that the
// statements run at one instant over the same targets share one; null when the targets hide nothing.
struct ResolvedRowFilter final : features::temporal::StatementResolution {
  std::shared_ptr<const RowFilter> filter;
};

std::shared_ptr<const RowFilter> statement_row_filter(const dir_graph::DirGraph& graph,
                                                      const features::temporal::ValidInstant& instant,
                                                      const FilterTargets& targets) {
  features::temporal::StatementResolutionKey key;
  key.kind = features::temporal::StatementResolutionKind::RowFilter;
  key.instant = instant;
  key.targets.reserve(targets.size());
  for (const auto& [target, config] : targets) key.targets.emplace_back(target, config);
  // Read before the build, so that a filter built while a writer moved the graph on is kept under the
  // counter it was built at and never answers for the newer graph.
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  auto& caches = dir_graph::temporal_caches(graph);
  if (auto kept = caches.find_statement_resolution(stamp, key))
    return static_cast<const ResolvedRowFilter&>(*kept).filter;
  auto resolved = std::make_shared<ResolvedRowFilter>();
  std::shared_ptr<RowFilter> filter = declared_filter(graph, instant, targets);
  if (!row_filter_hides_nothing(*filter)) resolved->filter = std::move(filter);
  const auto kept = caches.insert_statement_resolution(stamp, std::move(key), std::move(resolved));
  return static_cast<const ResolvedRowFilter&>(*kept).filter;
}

}  // namespace

FilterTargets registered_guard_targets(const features::temporal::ValidTimeRegistry& registry,
                                       const cypher::GuardTemplate& guards) {
  FilterTargets out;
  for (const cypher::NodeGuard& guard : guards.nodes) {
    const TemporalConfig* registered = registered_node_declaration(registry, guard);
    out.push_back({DeclarationTarget{DeclarationKind::Node, guard.label, std::nullopt},
                   registered != nullptr ? *registered : config_of(guard.bounds, std::nullopt)});
  }
  std::vector<const cypher::EdgeGuard*> edges;
  for (const cypher::EdgeGuard& guard : guards.edges) edges.push_back(&guard);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i] == nullptr) continue;
    const std::string type = edges[i]->rel_type;
    for (std::size_t j = i; j < edges.size(); ++j) {
      if (edges[j] == nullptr || edges[j]->rel_type != type) continue;
      const TemporalConfig* registered = registered_edge_declaration(registry, *edges[j]);
      out.push_back({DeclarationTarget{DeclarationKind::Relationship, type, edges[j]->source_type},
                     registered != nullptr ? *registered : config_of(edges[j]->bounds, edges[j]->source_type)});
      edges[j] = nullptr;
    }
  }
  return out;
}

std::shared_ptr<const RowFilter> declared_row_filter(const dir_graph::DirGraph& graph,
                                                     const features::temporal::ValidInstant& instant,
                                                     const FilterTargets& targets) {
  return declared_filter(graph, instant, targets);
}

bool row_filter_hides_nothing(const RowFilter& filter) {
  return filter.node_guards.empty() && filter.edge_guard_groups.empty() && !filter.admitted_nodes &&
         !filter.admitted_relationships;
}

std::expected<InstantValidity, std::string> valid_time_mask_build(const dir_graph::DirGraph& graph,
                                                                  const features::temporal::ValidInstant& instant) {
  const std::uint64_t cap = disk_mask_byte_cap();
  const features::temporal::FullGuard guard = full_guard_targets(graph);
  if (!guard) return std::unexpected(guard.error());
  InstantValidity out;
  out.instant = instant;
  if (is_disk_mode(graph)) {
    // Every declaration is tested row by row there, once per instant, into the mask the caches keep.
    auto mask = disk_validity_mask(graph, *guard, instant, cap, true);
    if (!mask) return std::unexpected(std::move(mask.error()));
    out.per_row = true;
    if (*mask) out.filter = disk_mask_filter(*mask, instant);
    return out;
  }
  std::shared_ptr<RowFilter> filter = declared_filter(graph, instant, *guard, &out.covered, &out.per_row);
  if (!row_filter_hides_nothing(*filter)) out.filter = std::move(filter);
  return out;
}

std::expected<std::shared_ptr<const RowFilter>, std::string> valid_time_retrieval_mask(
    const dir_graph::DirGraph& graph, const features::temporal::ValidInstant& instant,
    std::optional<std::string_view> relationship_type) {
  // Every node declaration, and the declarations of the ranked relationship type when there is one.
  const std::shared_ptr<const features::temporal::RetrievalGuard> retrieval =
      retrieval_guard_targets(graph, relationship_type);
  if (!*retrieval) return std::unexpected(retrieval->error());
  const FilterTargets& targets = **retrieval;
  if (!is_disk_mode(graph)) {
    std::shared_ptr<const RowFilter> filter = declared_filter(graph, instant, targets);
    if (row_filter_hides_nothing(*filter)) return nullptr;
    return filter;
  }
  // The whole graph's mask serves every retrieval at its instant; it is built once and kept.
  if (auto kept = dir_graph::temporal_caches(graph).find_disk_mask(dir_graph::graph_generation(graph), instant))
    return disk_mask_filter(kept, instant);
  if (full_guard_targets(graph)) {
    auto whole = valid_time_mask_build(graph, instant);
    if (!whole) return std::unexpected(std::move(whole.error()));
    return std::shared_ptr<const RowFilter>(whole->filter);
  }
  // A relationship type elsewhere in the graph holds contradicting declarations; the retrieval does not
  // reach it, so its own mask is built, and not kept beside the whole graph's.
  auto own = disk_validity_mask(graph, targets, instant, disk_mask_byte_cap(), false);
  if (!own) return std::unexpected(std::move(own.error()));
  if (!*own) return nullptr;
  return disk_mask_filter(*own, instant);
}

Outcome<ValidTimeResolution> resolve_valid_time_filter(const executor::CypherExecutor& ex,
                                                       const StatementContext& context) {
  if (context.refusal) return executor::fail(*context.refusal);
  if (!ascii_iequals(context.axis, kValidTimeAxis))
    return executor::fail("axis " + context.axis + " is not supported on this graph; the supported axis is " +
                          std::string(kValidTimeAxis));
  if (!context.instant.as_of) return ValidTimeResolution{};
  const auto& registry = graph_catalogue(*ex.graph).valid_time_registry();
  if (registry.empty()) return executor::fail(std::string(kNoDeclarationText));
  auto instant = context_instant(ex, *context.instant.as_of);
  if (!instant) return executor::fail(std::move(instant.error()));
  // The targets the statement's guards reach; a context planned without them is filtered by every
  // declaration, which hides no more than the statement could see.
  FilterTargets targets;
  if (context.merged && context.merged->guard_template) {
    targets = registered_guard_targets(registry, *context.merged->guard_template);
  } else {
    auto every = full_guard_targets(*ex.graph);
    if (!every) return executor::fail(std::move(every.error()));
    targets = std::move(*every);
  }
  if (targets.empty()) return ValidTimeResolution{nullptr, *instant};
  // Targets that hide nothing at the instant leave the statement unfiltered.
  return ValidTimeResolution{statement_row_filter(*ex.graph, *instant, targets), *instant};
}

Status resolve_valid_time_context(const executor::CypherExecutor& ex, const std::optional<StatementContext>& context) {
  if (!context) return {};
  auto resolved = resolve_valid_time_filter(ex, *context);
  if (!resolved) return executor::fail(std::move(resolved.error()));
  if (resolved->filter) ex.valid_time->install_filter(std::move(resolved->filter));
  if (resolved->instant) ex.valid_time->install_instant(*resolved->instant);
  return {};
}

Outcome<std::shared_ptr<const RowFilter>> retrieval_valid_time_mask(const executor::CypherExecutor& ex,
                                                                     std::optional<std::string_view> relationship_type) {
  std::shared_ptr<const RowFilter> installed = ex.valid_time->shared_filter();
  if (!installed) return installed;
  if (!is_disk_mode(*ex.graph)) return installed;
  if (installed->range) return executor::fail(std::string(kRangeRetrievalText));
  // A disk graph reads each row's bounds from its pages; the mask reads them once per instant.
  auto mask = valid_time_retrieval_mask(*ex.graph, installed->instant, relationship_type);
  if (!mask) return executor::fail(std::move(mask.error()));
  return std::move(*mask);
}

}  // namespace tessel::graph::languages::cypher::pattern
