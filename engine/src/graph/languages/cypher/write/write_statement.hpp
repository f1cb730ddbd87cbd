#pragma once

#include <expected>
#include <string_view>

#include "error/engine_error.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/statement/execute.hpp"

// The write-statement driver: a statement that changes the graph runs its clauses in order over one row
// set, write clauses through their handlers and runs of read clauses through the read pipeline, and either
// commits as a whole or leaves the graph as it found it. Statements that do not write run as reads.
namespace tessel::graph::languages::cypher::write {

// `write_scope`: the node types the statement may change (every type when none), asked before each write.
std::expected<statement::CypherResult, error::EngineError> execute_mut(
    dir_graph::DirGraph& graph, std::string_view text, const statement::ExecuteOptions& options,
    const std::optional<dir_graph::WriteScope>& write_scope = std::nullopt);

}  // namespace tessel::graph::languages::cypher::write
