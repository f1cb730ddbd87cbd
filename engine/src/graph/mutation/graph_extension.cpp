/*
 * Merges one in-memory graph into another in stages: the source is gathered into batches, the
 * whole merge is checked against the target, and then the batches are written. Valid-time
 * declarations are copied into the target before the checks, so every way out after that point has
 * to deal with them: both failure paths drop them, and success declares them again. The guarded
 * entry runs the same merge inside the ontology write guard and adds the guard's warnings to the
 * report.
 */
#include "graph/mutation/graph_extension.hpp"

#include <chrono>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/mutation/extension_preflight.hpp"
#include "graph/mutation/extension_sources.hpp"
#include "graph/mutation/extension_writes.hpp"
#include "graph/mutation/ontology_write_guard.hpp"
#include "graph/mutation/valid_time_declare.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::mutation {
namespace {

using dir_graph::DirGraph;

// An empty answer means the merge may go on. `which` is pasted into the message, so it has to be a
// word that reads well before "graph".
std::optional<std::string> storage_refusal(const DirGraph& graph, std::string_view which) {
  if (!storage::storage_holds_files(graph_backend(graph))) return std::nullopt;
  return "extend() requires both graphs to use in-memory (Default) storage, but the " + std::string(which) +
         " graph is mapped/disk-backed. Merge by exporting one graph and re-importing it into the other (e.g. "
         "export to CSV / a blueprint, then add_nodes / add_connections), or rebuild both in memory before "
         "extending.";
}

}  // namespace

std::expected<ExtendReport, std::string> extend(DirGraph& target, const DirGraph& source,
                                                std::optional<std::string_view> conflict_handling) {
  const auto start = std::chrono::steady_clock::now();
  // The target is tested first, so when both graphs are backed by files the message names the
  // target.
  if (auto refusal = storage_refusal(target, "target")) return std::unexpected(std::move(*refusal));
  if (auto refusal = storage_refusal(source, "source")) return std::unexpected(std::move(*refusal));
  auto sources = collect_extension_sources(source, target);
  if (!sources) return std::unexpected(std::move(sources.error()));

  ExtendReport report;
  report.node_types = sources->node_batches.size();
  hashing::FlatHashSet<std::string> connection_types;
  // Batch keys that share their first element count as one connection type, hence the set: three
  // batches under two different first elements report 2.
  for (const auto& [key, batch] : sources->connection_batches) connection_types.insert(std::get<0>(key));
  report.connection_types = connection_types.size();

  // The checks see the copied declarations; a refused merge takes them out again, so that it leaves no
  // declaration behind, and a merge that wrote its rows declares each anew, audited over the merged rows.
  const std::vector<CopiedDeclaration> copies =
      copy_declarations_for_merge(target, graph_catalogue(source).valid_time_registry(), report.warnings);
  std::vector<features::temporal::DeclarationTarget> unaudited;
  for (const CopiedDeclaration& copy : copies) unaudited.push_back(copy.target);
  auto plan = check_extension(target, source, *sources, conflict_handling, std::move(unaudited));
  if (!plan) {
    // The plan's error is a separate value, so dropping the copies first does not disturb the
    // message returned next.
    drop_merged_declarations(target, copies);
    return std::unexpected(std::move(plan.error()));
  }
  if (plan->empty_interval_diagnostic) report.diagnostic_messages.push_back(*plan->empty_interval_diagnostic);
  // The batches are moved into the write, so nothing below may read `sources`; the counts in the
  // report had to be taken before this call.
  if (auto written = write_extension(target, source, std::move(*sources), *plan, conflict_handling, report);
      !written) {
    // This takes back the declarations alone; nothing here undoes rows that were written before
    // the failure.
    drop_merged_declarations(target, copies);
    return std::unexpected(std::move(written.error()));
  }
  redeclare_merged_declarations(target, copies, report.warnings);
  // The time covers gathering, checking and declaring as well as the writes, since the clock
  // started on entry.
  report.elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return report;
}

std::expected<ExtendReport, std::string> extend_guarded(DirGraph& target, const DirGraph& source,
                                                        std::optional<std::string_view> conflict_handling) {
  return run_under_ontology_guard<ExtendReport>(
      target, [&] { return extend(target, source, conflict_handling); },
      [](ExtendReport& report, const std::vector<std::string>& warnings) {
        // Appended behind the messages the merge itself recorded, which stay in place.
        report.diagnostic_messages.insert(report.diagnostic_messages.end(), warnings.begin(), warnings.end());
      });
}

}  // namespace tessel::graph::mutation
