#include "graph/mutation/graph_extension.hpp"

#include <absl/container/flat_hash_set.h>

#include <chrono>

#include "graph/mutation/extension_preflight.hpp"
#include "graph/mutation/extension_sources.hpp"
#include "graph/mutation/extension_writes.hpp"
#include "graph/mutation/ontology_write_guard.hpp"

namespace tessel::graph::mutation {
namespace {

using dir_graph::DirGraph;
using features::temporal::TemporalConfig;
using features::temporal::ValidTimeRegistry;

std::optional<std::string> storage_refusal(const DirGraph& graph, std::string_view which) {
  const storage::BackendKind kind = graph.store.backend.kind();
  if (kind != storage::BackendKind::Mapped && kind != storage::BackendKind::Disk) return std::nullopt;
  return "extend() requires both graphs to use in-memory (Default) storage, but the " + std::string(which) +
         " graph is mapped/disk-backed. Merge by exporting one graph and re-importing it into the other (e.g. "
         "export to CSV / a blueprint, then add_nodes / add_connections), or rebuild both in memory before "
         "extending.";
}

std::string conflict_text(const std::string& what, const TemporalConfig& existing) {
  const char* convention =
      existing.convention == features::temporal::ValidityConvention::HalfOpen ? "half_open" : "closed";
  return what + " is already declared with from '" + existing.valid_from + "', to '" + existing.valid_to +
         "', convention '" + convention + "'" + (existing.empty_when ? ", empty_when 'to_before_from'" : "") +
         ". Undeclare it first to change it.";
}

void not_copied(ExtendReport& report, const std::string& what, const TemporalConfig& existing) {
  report.warnings.push_back("the temporal declaration of " + what + " was not copied: " + conflict_text(what, existing));
}

// Copies the source's valid-time declarations that the target lacks; one the target declares differently
// stays as the target has it, with a note.
void merge_declarations(ValidTimeRegistry& target, const ValidTimeRegistry& source, ExtendReport& report) {
  for (const auto& [label, config] : source.nodes) {
    const auto it = target.nodes.find(label);
    if (it == target.nodes.end()) {
      target.nodes.emplace(label, config);
    } else if (!(it->second == config)) {
      not_copied(report, "node label '" + label + "'", it->second);
    }
  }
  for (const auto& [type, configs] : source.relationships) {
    std::vector<TemporalConfig>& held = target.relationships[type];
    for (const TemporalConfig& config : configs) {
      const auto same_key = std::find_if(held.begin(), held.end(),
                                         [&](const TemporalConfig& c) { return c.source_type == config.source_type; });
      if (same_key == held.end()) {
        held.push_back(config);
      } else if (!(*same_key == config)) {
        const std::string what = "relationship type '" + type + "'" +
                                 (config.source_type ? " from source type '" + *config.source_type + "'" : "");
        not_copied(report, what, *same_key);
      }
    }
    if (held.empty()) target.relationships.erase(type);
  }
}

}  // namespace

std::expected<ExtendReport, std::string> extend(DirGraph& target, const DirGraph& source,
                                                std::optional<std::string_view> conflict_handling) {
  const auto start = std::chrono::steady_clock::now();
  if (auto refusal = storage_refusal(target, "target")) return std::unexpected(std::move(*refusal));
  if (auto refusal = storage_refusal(source, "source")) return std::unexpected(std::move(*refusal));
  auto sources = collect_extension_sources(source, target);
  if (!sources) return std::unexpected(std::move(sources.error()));

  ExtendReport report;
  report.node_types = sources->node_batches.size();
  absl::flat_hash_set<std::string> connection_types;
  for (const auto& [key, batch] : sources->connection_batches) connection_types.insert(std::get<0>(key));
  report.connection_types = connection_types.size();

  // The checks see the merged declarations; a refused merge takes them back, so that it writes nothing.
  ValidTimeRegistry declarations_before = target.catalog.valid_time_registry;
  merge_declarations(target.catalog.valid_time_registry, source.catalog.valid_time_registry, report);
  auto plan = check_extension(target, source, *sources, conflict_handling);
  if (!plan) {
    target.catalog.valid_time_registry = std::move(declarations_before);
    return std::unexpected(std::move(plan.error()));
  }
  if (plan->empty_interval_diagnostic) report.diagnostic_messages.push_back(*plan->empty_interval_diagnostic);
  if (auto written = write_extension(target, source, std::move(*sources), *plan, conflict_handling, report);
      !written) {
    return std::unexpected(std::move(written.error()));
  }
  report.elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return report;
}

std::expected<ExtendReport, std::string> extend_guarded(DirGraph& target, const DirGraph& source,
                                                        std::optional<std::string_view> conflict_handling) {
  return run_under_ontology_guard<ExtendReport>(
      target, [&] { return extend(target, source, conflict_handling); },
      [](ExtendReport& report, const std::vector<std::string>& warnings) {
        report.diagnostic_messages.insert(report.diagnostic_messages.end(), warnings.begin(), warnings.end());
      });
}

}  // namespace tessel::graph::mutation
