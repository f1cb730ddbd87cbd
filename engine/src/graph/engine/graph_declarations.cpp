/*
 * Passes both declarations to the functions behind the Cypher procedures, with no statement text
 * in between, and cuts each error down to its message.
 */
#include "graph/engine/graph_declarations.hpp"

#include "datatypes/value.hpp"
#include "graph/languages/cypher/procedures/ontology_procedures.hpp"
#include "graph/languages/cypher/procedures/text_index_procedures.hpp"

namespace tessel::graph::engine {

namespace procedures = languages::cypher::procedures;

std::expected<std::vector<std::string>, std::string> declare_graph_ontology(dir_graph::DirGraph& graph,
                                                                           ontology::OntologyStore store) {
  // The store is moved on, so the by-value parameter is spent even when the declaration is
  // refused.
  auto declared = procedures::declare_ontology(graph, std::move(store));
  if (!declared) return std::unexpected(std::move(declared.error().message));
  return std::move(*declared);
}

std::expected<void, std::string> build_node_text_index(dir_graph::DirGraph& graph, std::string_view type,
                                                       std::string_view property) {
  // Both views are copied into owned strings. For type "Doc" and property "body" the procedure
  // gets type = "Doc" and text_column = "body".
  const procedures::ProcedureArgs args{{"type", datatypes::Value::string(std::string(type))},
                                       {"text_column", datatypes::Value::string(std::string(property))}};
  auto built = procedures::call_node_text_index_write_procedure(graph, "db.node_text_index.build", args, {});
  if (!built) return std::unexpected(static_cast<const std::string&>(built.error()));
  return {};
}

}  // namespace tessel::graph::engine
