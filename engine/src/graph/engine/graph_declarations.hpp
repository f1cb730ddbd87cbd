#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/ontology_document.hpp"
#include "graph/ontology/ontology_store.hpp"

// What a build declares on the graph it made beside its nodes and indexes, as the CALL procedures would: the
// ontology document, and text indexes over string properties. Failures come back as the texts the procedures
// give.
namespace tessel::graph::engine {

// Reads an ontology document (a Map value) into a store and judges it whole; the refusal names the first fault.
using languages::cypher::procedures::parse_ontology_document;

// Installs the document and audits the stored data against it, as the declaring procedure does; a refusal puts
// the previous document back. Success carries the warnings, in order.
std::expected<std::vector<std::string>, std::string> declare_graph_ontology(dir_graph::DirGraph& graph,
                                                                           ontology::OntologyStore store);

// Builds the text index over the string property of the node type, as `db.node_text_index.build` does.
std::expected<void, std::string> build_node_text_index(dir_graph::DirGraph& graph, std::string_view type,
                                                       std::string_view property);

}  // namespace tessel::graph::engine
