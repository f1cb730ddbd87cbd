/*
 * Handles the type-level side of a connection batch: it checks that both endpoint types are known,
 * makes written property names resolvable, records the connection type's endpoints and property
 * kinds, and words the notes about stub nodes. The names must be registered before the metadata is
 * recorded, because recording turns each written key back into its name through the interner. The
 * endpoint check and the stub diagnostics only read the graph.
 */
#include "graph/mutation/connection_type_record.hpp"

#include <algorithm>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

namespace tessel::graph::mutation {

using dir_graph::DirGraph;

void register_written_property_keys(DirGraph& graph, const std::vector<EdgePropertyColumn>& columns,
                                    const WrittenKeyKinds& written) {
  for (const EdgePropertyColumn& column : columns) {
    // Membership is decided by key, so a column whose cells were all Null adds no name to the
    // interner.
    const bool received = std::any_of(written.begin(), written.end(),
                                      [&](const auto& entry) { return entry.first == column.key; });
    if (received) graph_intern(graph, column.name);
  }
}

std::expected<void, std::string> check_connection_endpoint_types(const DirGraph& graph, std::string_view source_type,
                                                                 std::string_view target_type,
                                                                 const std::vector<std::string>& types_created) {
  const auto known = [&](std::string_view type) {
    return graph.has_node_type(type) ||
           std::find(types_created.begin(), types_created.end(), type) != types_created.end();
  };
  // The source is checked first, so when both types are unknown the refusal names the source
  // alone.
  if (!known(source_type)) return std::unexpected("Source type '" + std::string(source_type) + "' does not exist in graph");
  if (!known(target_type)) return std::unexpected("Target type '" + std::string(target_type) + "' does not exist in graph");
  return {};
}

void record_connection_type_metadata(DirGraph& graph, std::string_view connection_type, std::string_view source_type,
                                     std::string_view target_type, std::uint64_t edges_pushed,
                                     const WrittenKeyKinds& written) {
  // Stopping here also means that a batch which planned no edge never needs its keys to resolve.
  if (edges_pushed == 0) return;
  hashing::FlatHashMap<std::string, std::string> kinds;
  for (const auto& [key, kind] : written) {
    // Each written key must already be in the interner. A key that is not a batch column, such as
    // an audit stamp, is not covered by register_written_property_keys and must have been interned
    // elsewhere. An unknown key is raised as an internal fault instead of being left out of the
    // recorded kinds.
    const auto name = graph_interner(graph).try_resolve(key);
    if (!name) {
      error::raise_internal_fault("InternedKey " + std::to_string(key.value) + " not found in StringInterner (" +
                                  std::to_string(graph_interner(graph).size()) + " entries)");
    }
    kinds.emplace(std::string(*name), std::string(kind));
  }
  graph.record_connection_endpoint_types(connection_type, source_type, target_type, std::move(kinds));
}

std::vector<RecordedDiagnostic> connection_stub_diagnostics(
    const DirGraph& graph, std::string_view connection_type,
    const std::vector<std::pair<std::string, std::uint64_t>>& created_by_type) {
  std::vector<RecordedDiagnostic> out;
  const std::string connection(connection_type);
  for (const auto& [type, count] : created_by_type) {
    // A type listed with a count of zero created no stubs and gets no diagnostic.
    if (count == 0) continue;
    const std::string n = std::to_string(count);
    // The valid-time registry decides the wording: on a declared label the stubs have no bounds,
    // so they match at every instant, which the message has to point out.
    if (graph_catalogue(graph).valid_time_registry().nodes.contains(type)) {
      out.push_back({DiagnosticGroup::Stubs, "stubs_on_declared_label",
                     n + " stub node(s) vivified for missing '" + connection + "' endpoints on declared label '" +
                         type + "' carry no bounds and are valid at every instant until promoted (call "
                                "purge_provisional() to drop any left unpromoted)."});
    } else {
      out.push_back({DiagnosticGroup::Stubs, "stubs_vivified",
                     n + " stub node(s) vivified for missing '" + connection + "' endpoints of type '" + type +
                         "' \u2014 call purge_provisional() to drop any left unpromoted."});
    }
  }
  return out;
}

}  // namespace tessel::graph::mutation
