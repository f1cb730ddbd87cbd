#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/parallel/worker_team.hpp"

// The usual ingest of relationships from a file, `LOAD CSV ... MATCH (a:T {id: row.x}), (b:U {id: row.y})
// CREATE (a)-[:R]->(b)`, asks the MATCH for a handful of nodes by id per record. The general matcher plans,
// resolves and tests every record on its own; here a whole batch of records is answered from the types' id
// indexes at once, with the same rows in the same order: each record that finds exactly its nodes, the
// record's own bindings followed by the pattern's nodes in pattern order; a record whose id finds no node (or
// is null) drops out. A node written without a label, `(a {id: row.x})`, asks every type's id index. A batch
// that needs anything the indexes cannot answer exactly (no index for a type, an id that may equal stored
// values of another kind, more than one node under an id, in one type or across types) is left to the
// general matcher, before anything of it was written.
namespace tessel::graph::languages::cypher::statement {

// One node the MATCH binds: `(variable:type {id: condition})`, or `(variable {id: condition})` with no type,
// which any type's node of that id answers.
struct IdMatchedNode {
  std::string variable;
  std::optional<std::string> type;
  const PropertyMatcher* condition = nullptr;
};

// A MATCH clause that consists of such nodes only, each its own pattern.
struct IdMatchShape {
  const PlanStep* match = nullptr;
  std::vector<IdMatchedNode> nodes;
};

// The shape of `clauses.front()` when it is a MATCH that batch lookups answer exactly for rows bound by
// `source`; none otherwise. Conditions must be literals, parameters or a
// column of a row read with headers (a map, so reading a column cannot fail), and the statement must carry
// no work-unit budget (the general matcher charges its partial matches against one).
std::optional<IdMatchShape> id_match_shape(const LoadCsvParts& source, std::span<const PlanStep> clauses,
                                           const executor::CypherExecutor& ex);

// The MATCH's rows for `batch`, with the clause pipeline's checks after a MATCH (rows, materialised bytes);
// none, with `batch` untouched, when the batch needs the general matcher. The batch's records are looked up
// in parts on `team`'s helpers and the calling thread; the rows and the failure are those of one pass in
// record order.
std::optional<executor::Outcome<executor::ResultSet>> match_batch_by_id(const executor::CypherExecutor& ex,
                                                                        const IdMatchShape& shape,
                                                                        executor::ResultSet& batch,
                                                                        parallel::WorkerTeam& team);

}  // namespace tessel::graph::languages::cypher::statement
