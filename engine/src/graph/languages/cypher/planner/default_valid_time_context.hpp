#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The valid-time context a statement plans with. On a graph that declares validity a statement that names no
// instant reads as of the graph's default (today unless the graph says "all" or a day), unless it writes, calls
// valid_at() / valid_during() itself or calls a procedure that knows nothing of validity: those read every
// version and say why. A context with an instant refuses, before anything runs, the functions that count a
// node's relationships behind the pattern matcher's back and, when the instant was asked for, the procedures
// that enumerate rows of their own.
namespace tessel::graph::languages::cypher::planner {

// What the statement's text and clauses show of the functions and procedures it calls.
struct ValidTimeCalls {
  // The first degree-like function called, as written.
  std::optional<std::string> blocked_function;
  // The first procedure called that is neither a metadata procedure, nor a graph algorithm, nor an embedding
  // query, as written.
  std::optional<std::string> unaware_procedure;
  bool uses_valid_at = false;
};

ValidTimeCalls valid_time_calls(const CypherQuery& query, std::string_view text);

// Why a statement without a context does not take the graph's default: "write", "valid_at", "procedure", or
// none when it takes it.
std::optional<std::string> default_context_skip_reason(const CypherQuery& query, const ValidTimeCalls& calls);

// The expression a default of today or of a day reads its instant from: date() or date('YYYY-MM-DD').
Expression default_instant_expression(const dir_graph::DirGraph& graph);

// Gives a statement without a context the graph's default one (nothing when the statement suppresses it or
// the graph declares no validity), then records on a context with an instant the refusal its calls earn,
// raised when the statement runs.
void plan_valid_time_context(CypherQuery& query, const dir_graph::DirGraph& graph, std::string_view text);

}  // namespace tessel::graph::languages::cypher::planner
