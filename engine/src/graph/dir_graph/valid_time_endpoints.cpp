#include "graph/dir_graph/valid_time_endpoints.hpp"

#include "graph/dir_graph/property_reads.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::dir_graph {

namespace temporal = features::temporal;
using temporal::EndpointIndexLookup;
using temporal::TemporalConfig;

namespace {

EndpointIndexLookup build_node_index(const DirGraph& graph, std::string_view label, const TemporalConfig& config,
                                     std::uint64_t budget) {
  temporal::EndpointIndexBuilder builder(config.convention, budget);
  // A disk graph reads bounds from its pages on every visit; it keeps no index but still counts its rows.
  if (graph.store.backend.kind() == storage::BackendKind::Disk) builder.decline(temporal::IndexDeclineReason::DiskMode);
  for (const NodeIndex node : graph.nodes_with_label(label)) {
    const auto view = storage::storage_node_view(graph.store.backend, node);
    if (!view) continue;
    const datatypes::Value from = node_property_by_name(graph, *view, config.valid_from);
    const datatypes::Value to = node_property_by_name(graph, *view, config.valid_to);
    builder.add_row(node, from, to);
  }
  return std::move(builder).finish();
}

}  // namespace

EndpointIndexLookup temporal_endpoint_index_get(const DirGraph& graph, std::string_view label,
                                                const TemporalConfig& config) {
  const std::uint64_t stamp = graph.session.generation;
  const temporal::DeclarationTarget target{temporal::DeclarationKind::Node, std::string(label), std::nullopt};
  if (auto cached = graph.caches.temporal.find_endpoint_index(stamp, target, config)) return std::move(*cached);
  const std::uint64_t cap = temporal::temporal_index_cap();
  EndpointIndexLookup built = build_node_index(graph, label, config, graph.caches.temporal.endpoint_budget(stamp, cap));
  return graph.caches.temporal.insert_endpoint_index(stamp, target, config, std::move(built), cap);
}

std::optional<std::uint64_t> type_valid_row_count(const DirGraph& graph, std::string_view label,
                                                  const TemporalConfig& config,
                                                  const features::temporal::ValidInstant& instant) {
  const EndpointIndexLookup lookup = temporal_endpoint_index_get(graph, label, config);
  if (!lookup.index) return std::nullopt;
  const auto counts = features::temporal::valid_time_endpoint_counts(*lookup.index, instant);
  if (!counts) return std::nullopt;
  return counts->valid();
}

}  // namespace tessel::graph::dir_graph
