#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/ontology_declaration_audit.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"
#include "graph/ontology/ontology_store.hpp"

// Installing, removing and showing a graph's ontology document.
namespace tessel::graph::languages::cypher::procedures {

// Why a declaration did not stay installed: a plain message, or the stored data's refusal with its report.
struct DeclareFailure {
  std::string message;
  bool refused_by_data = false;
  std::vector<OntologyReportEntry> report;
};

// Validates the document against itself and the live graph, installs it and audits the stored data against
// it; a refusal puts the previous document back. Success carries the warnings, in order.
std::expected<std::vector<std::string>, DeclareFailure> declare_ontology(dir_graph::DirGraph& graph,
                                                                         ontology::OntologyStore store);

// Replaces the declaration with the empty document.
void clear_ontology(dir_graph::DirGraph& graph);

bool is_ontology_write_procedure(std::string_view name);

// db.ontology.declare and db.ontology.clear; the declaration's warnings also go to `warnings` when given.
ProcedureRows call_ontology_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                            const ProcedureArgs& args, const std::vector<YieldItem>& items,
                                            const executor::StatementWarnings* warnings);

// db.ontology.show.
ProcedureRows ontology_show_rows(const dir_graph::DirGraph& graph, const ProcedureArgs& args,
                                 const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
