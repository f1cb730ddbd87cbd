#include "graph/languages/cypher/pattern/row_filter_installation.hpp"

#include <algorithm>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace {

using features::temporal::TemporalConfig;

ValidityBounds bounds_of(const TemporalConfig& config) {
  ValidityBounds bounds;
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

std::shared_ptr<RowFilter> declared_filter(const features::temporal::ValidTimeRegistry& registry,
                                           const features::temporal::ValidInstant& instant) {
  auto filter = std::make_shared<RowFilter>();
  filter->instant = instant;
  for (const auto& [label, config] : registry.nodes)
    filter->node_guards.push_back(NodeGuard{storage::InternedKey::from_name(label), bounds_of(config)});
  for (const auto& [type, configs] : registry.relationships) {
    if (configs.empty()) continue;
    EdgeGuardGroup group;
    group.type = storage::InternedKey::from_name(type);
    for (const TemporalConfig& config : configs) {
      EdgeGuardEntry entry;
      if (config.source_type) entry.source_type = storage::InternedKey::from_name(*config.source_type);
      entry.bounds = bounds_of(config);
      entry.targeted = true;
      group.entries.push_back(std::move(entry));
    }
    filter->edge_guard_groups.push_back(std::move(group));
  }
  return filter;
}

}  // namespace

Outcome<ValidTimeResolution> resolve_valid_time_filter(const executor::CypherExecutor& ex,
                                                       const StatementContext& context) {
  if (context.refusal) return executor::fail(*context.refusal);
  if (!ascii_iequals(context.axis, kValidTimeAxis))
    return executor::fail("axis " + context.axis + " is not supported on this graph; the supported axis is " +
                          std::string(kValidTimeAxis));
  if (!context.instant.as_of) return ValidTimeResolution{};
  const auto& registry = ex.graph->catalog.valid_time_registry;
  if (registry.empty()) return executor::fail(std::string(kNoDeclarationText));
  auto instant = context_instant(ex, *context.instant.as_of);
  if (!instant) return executor::fail(std::move(instant.error()));
  return ValidTimeResolution{declared_filter(registry, *instant), *instant};
}

Status resolve_valid_time_context(const executor::CypherExecutor& ex, const std::optional<StatementContext>& context) {
  if (!context) return {};
  auto resolved = resolve_valid_time_filter(ex, *context);
  if (!resolved) return executor::fail(std::move(resolved.error()));
  if (resolved->filter) ex.valid_time->install_filter(std::move(resolved->filter));
  if (resolved->instant) ex.valid_time->install_instant(*resolved->instant);
  return {};
}

Outcome<std::shared_ptr<const RowFilter>> retrieval_valid_time_mask(const executor::CypherExecutor& ex) {
  std::shared_ptr<const RowFilter> installed = ex.valid_time->shared_filter();
  if (!installed) return installed;
  if (ex.graph->store.backend.kind() != storage::BackendKind::Disk) return installed;
  if (installed->range) return executor::fail(std::string(kRangeRetrievalText));
  // A disk graph reads each node's bounds from its pages; the mask reads them once for the statement.
  std::vector<NodeIndex> refused;
  NodeIndex bound = 0;
  auto nodes = storage::storage_node_indices(ex.graph->store.backend);
  while (const auto node = storage::storage_node_indices_next(nodes)) {
    bound = std::max<NodeIndex>(bound, *node + 1);
    if (!filter_admits_node(*installed, *ex.graph, *node)) refused.push_back(*node);
  }
  if (refused.empty()) return nullptr;
  auto mask = std::make_shared<RowFilter>();
  mask->instant = installed->instant;
  // Every slot below the bound starts admitted, vacant ones included, so the bitmap hides only the refused.
  mask->admitted_nodes.emplace();
  mask->admitted_nodes->length = bound;
  mask->admitted_nodes->words.assign((static_cast<std::size_t>(bound) + 63) / 64, ~std::uint64_t{0});
  for (const NodeIndex node : refused) mask->admitted_nodes->words[node >> 6] &= ~(std::uint64_t{1} << (node & 63));
  return std::shared_ptr<const RowFilter>(std::move(mask));
}

}  // namespace tessel::graph::languages::cypher::pattern
