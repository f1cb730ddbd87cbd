/*
 * Decides whether a locked schema lets an index or constraint be declared, by looking up the type
 * and its properties in the metadata recorded on the graph. Both checks only read the graph and
 * return an empty Status to admit or a message to refuse; the use passed in changes just the
 * wording.
 */
#include "graph/languages/cypher/executor/operators/schema/schema_lock.hpp"

#include <algorithm>
#include <vector>

#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/type_metadata.hpp"
#include "graph/schema/connection_type_info.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {

Status check_schema_lock_admits(const dir_graph::DirGraph& graph, std::string_view label,
                                std::span<const std::string> properties, LockedSchemaUse use) {
  const bool index = use == LockedSchemaUse::Index;
  const dir_graph::NodeTypeMetadata* recorded = graph_node_type_metadata(graph);
  // The default iterator is a mere placeholder for missing metadata. The null test on the next
  // line comes first and short-circuits, so it is never compared or dereferenced.
  const auto type = recorded != nullptr ? recorded->find(label) : dir_graph::NodeTypeMetadata::const_iterator{};
  if (recorded == nullptr || type == recorded->end()) {
    return fail("schema is locked and node type '" + std::string(label) + "' is not declared, so " +
                (index ? "no index can be created on it" : "no constraint can be declared on it") +
                ". Unlock the schema, or declare the type first.");
  }
  for (const std::string& property : properties) {
    // The lookup uses the resolved name, so an alias of a declared property passes, while the
    // refusal quotes the spelling of the statement.
    const std::string_view resolved = dir_graph::resolve_field_alias(graph, label, property);
    if (resolved == "id" || resolved == "title" || type->second.contains(resolved)) continue;
    return fail("schema is locked and property '" + property + "' is not declared on node type '" +
                std::string(label) + "', so " + (index ? "it cannot be indexed" : "it cannot be constrained") +
                ". Unlock the schema, or declare the property first.");
  }
  return {};
}

Status check_locked_relationship_type(const dir_graph::DirGraph& graph, std::string_view rel_type) {
  const auto& recorded = graph_connection_type_metadata(graph);
  std::vector<std::string> declared;
  if (recorded) {
    for (const auto& [name, info] : *recorded) {
      if (name == rel_type) return {};
      declared.push_back(name);
    }
  }
  // Reached only when no name matched, so the list holds every declared type. Sorting keeps the
  // message independent of the metadata's iteration order.
  std::sort(declared.begin(), declared.end());
  std::string listed = "no relationship types are declared";
  if (!declared.empty()) {
    listed = "declared: ";
    for (std::size_t i = 0; i < declared.size(); ++i) listed += (i == 0 ? "" : ", ") + declared[i];
  }
  return fail("schema is locked and relationship type '" + std::string(rel_type) +
              "' is not declared, so no constraint can be declared on it (" + listed +
              "). Unlock the schema, or declare the type first.");
}

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
