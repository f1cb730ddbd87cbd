#pragma once

#include "graph/languages/cypher/executor/expression/functions.hpp"

// The bodies of the graph family, one file per question they answer; graph.cpp lists them by name.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

// graph_identity.cpp: id(x), elementId(x).
EvalResult id_body(const expression::ScalarCall& call);
EvalResult element_id_body(const expression::ScalarCall& call);

// graph_properties.cpp: keys(x), properties(x).
EvalResult keys_body(const expression::ScalarCall& call);
EvalResult properties_body(const expression::ScalarCall& call);

// graph_degree.cpp: degree(n), inDegree(n), outDegree(n).
EvalResult degree_body(const expression::ScalarCall& call);
EvalResult in_degree_body(const expression::ScalarCall& call);
EvalResult out_degree_body(const expression::ScalarCall& call);

// graph_paths.cpp: nodes(p), relationships(p), startNode(r), endNode(r), shortest_path_length(a, b).
EvalResult nodes_body(const expression::ScalarCall& call);
EvalResult relationships_body(const expression::ScalarCall& call);
EvalResult start_node_body(const expression::ScalarCall& call);
EvalResult end_node_body(const expression::ScalarCall& call);
EvalResult shortest_path_length_body(const expression::ScalarCall& call);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
