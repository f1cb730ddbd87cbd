#pragma once

#include <expected>
#include <string_view>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/statement/execute.hpp"

// The write-statement driver: a statement that changes the graph runs its clauses in order over one row
// set, write clauses through their handlers and runs of read clauses through the read pipeline, and either
// commits as a whole or leaves the graph as it found it. Statements that do not write run as reads.
namespace tessel::graph::languages::cypher::write {

std::expected<statement::CypherResult, error::EngineError> execute_mut(dir_graph::DirGraph& graph,
                                                                       std::string_view text,
                                                                       const statement::ExecuteOptions& options);

}  // namespace tessel::graph::languages::cypher::write
