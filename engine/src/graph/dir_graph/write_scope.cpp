/*
 * Decides whether a statement may make a write and answers with a refusal text, or with nothing
 * when the write may go ahead. The checks let an absent scope through first, then reduce the write
 * to node type names and look those up in the scope. The node check and the edge check only fetch
 * names from the graph and pass them on to a name-based check. The graph is read here and never
 * changed, so a caller has to ask before it writes and must act on the answer itself.
 */
#include "graph/dir_graph/write_scope.hpp"

#include <absl/strings/string_view.h>

#include <algorithm>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::dir_graph {

namespace {

// The scope's hash takes the library's own view type, which here is not the standard one.
bool allows(const WriteScope& scope, std::string_view node_type) {
  return scope.contains(absl::string_view(node_type.data(), node_type.size()));
}

}  // namespace

std::string node_type_name_of(const DirGraph& graph, std::uint32_t node) {
  const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), node);
  // The empty name goes into the same scope lookup as a real one, so under a scope a node that is
  // not live is refused unless the scope holds the empty text.
  if (record == nullptr) return {};
  // A type key the interner cannot name is a broken graph, which `resolve` reports as a fault.
  return std::string(graph_interner(graph).resolve(record->node_type));
}

std::string write_scope_listing(const WriteScope& scope) {
  // The views point into the scope's own strings, so sorting moves no text. A hash set has no
  // dependable order; sorting makes equal scopes give equal messages, such as "City, Person" for
  // Person and City.
  std::vector<std::string_view> names(scope.begin(), scope.end());
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string_view name : names) {
    if (!listing.empty()) listing += ", ";
    listing += name;
  }
  return listing;
}

std::optional<std::string> check_node_type_write_scope(const std::optional<WriteScope>& scope,
                                                       std::string_view node_type) {
  // An empty scope is still a scope: it gets past the first test, allows no name, and the refusal
  // ends in "()".
  if (!scope || allows(*scope, node_type)) return std::nullopt;
  return "write scope violation: node type '" + std::string(node_type) + "' is not in the allowed write set (" +
         write_scope_listing(*scope) + ")";
}

std::optional<std::string> check_node_write_scope(const DirGraph& graph, const std::optional<WriteScope>& scope,
                                                  std::uint32_t node) {
  // Returning here spares an unscoped write the node lookup and the name copy.
  if (!scope) return std::nullopt;
  return check_node_type_write_scope(scope, node_type_name_of(graph, node));
}

std::optional<std::string> check_relationship_write_scope(const DirGraph& graph, const std::optional<WriteScope>& scope,
                                                          std::string_view connection_type, std::uint32_t source,
                                                          std::uint32_t target) {
  if (!scope) return std::nullopt;
  const std::string source_type = node_type_name_of(graph, source);
  // One endpoint is enough, so the target's name is fetched only when the source fails. With the
  // scope {Person}, Person to City passes by its source, City to Person by its target, and City to
  // Country is refused.
  if (allows(*scope, source_type)) return std::nullopt;
  const std::string target_type = node_type_name_of(graph, target);
  if (allows(*scope, target_type)) return std::nullopt;
  return "write scope violation: relationship '" + std::string(connection_type) + "' connects '" + source_type +
         "' to '" + target_type + "' and neither endpoint type is in the allowed write set (" +
         write_scope_listing(*scope) + ")";
}

std::optional<std::string> check_relationship_type_write_scope(const DirGraph& graph,
                                                               const std::optional<WriteScope>& scope,
                                                               std::string_view connection_type) {
  if (!scope) return std::nullopt;
  const auto& metadata = graph_connection_type_metadata(graph);
  // Missing metadata and an unknown type both fall through to the refusal.
  if (metadata) {
    if (const auto it = metadata->find(connection_type); it != metadata->end()) {
      for (const auto* ends : {&it->second.source_types, &it->second.target_types})
        for (const std::string& type : *ends)
          if (allows(*scope, type)) return std::nullopt;
    }
  }
  return "write scope violation: relationship type '" + std::string(connection_type) +
         "' has no endpoint type in the allowed write set (" + write_scope_listing(*scope) + ")";
}

std::optional<std::string> check_graph_wide_write_scope(const std::optional<WriteScope>& scope,
                                                        std::string_view procedure) {
  // No type lookup can help here: even a scope that names every node type is refused.
  if (!scope) return std::nullopt;
  return "write scope violation: procedure '" + std::string(procedure) +
         "' changes the whole graph, not only nodes of the allowed write set (" + write_scope_listing(*scope) + ")";
}

std::optional<std::string> check_edge_write_scope(const DirGraph& graph, const std::optional<WriteScope>& scope,
                                                  std::uint32_t edge, std::uint32_t source, std::uint32_t target) {
  if (!scope) return std::nullopt;
  std::string connection_type;
  // The type name only fills the refusal text; the decision rests on the two endpoints, so a
  // missing record does not change it.
  if (const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), edge))
    connection_type = graph_interner(graph).resolve(record->connection_type);
  return check_relationship_write_scope(graph, scope, connection_type, source, target);
}

}  // namespace tessel::graph::dir_graph
