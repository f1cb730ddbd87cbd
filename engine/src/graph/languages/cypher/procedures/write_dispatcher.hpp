#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

namespace tessel::graph::embeddings {
class EmbedderHolder;
}
namespace tessel::graph::languages::cypher::executor {
class StatementWarnings;
struct QueryDeadline;
}
namespace tessel::graph::languages::cypher::executor::expression {
class IdentityTracker;
}

// The write-procedure dispatcher: the single entry through which a procedure that changes graph state runs,
// inside a writing statement that holds the graph exclusively.
namespace tessel::graph::languages::cypher::procedures {

// What the write pipeline lends the families.
struct WriteProcedureContext {
  // The write clauses' single-property SET (schema checks and index upkeep included): procedures that edit a
  // node property write through it, so that their write is an ordinary one.
  std::function<executor::Status(dir_graph::DirGraph& graph, std::uint32_t node, std::string_view property,
                                 datatypes::Value value)>
      set_node_property;
  // The statement's relationship identities, against which relationship arguments are checked.
  const executor::expression::IdentityTracker* identity_tracker = nullptr;
  // The embedder that generates vectors for the statement.
  embeddings::EmbedderHolder* embedder = nullptr;
  // The statement's warnings, which a procedure's own warnings join.
  const executor::StatementWarnings* warnings = nullptr;
  // The statement's deadline and cancel flag, which long procedures check between their steps.
  const executor::QueryDeadline* deadline = nullptr;
  // The statement's collector of duplicate-id warnings, for the id indexes a procedure builds.
  dir_graph::DuplicateIdCollector* duplicate_ids = nullptr;
};

// `name` is the routed, lower-case catalogue name of a write procedure; called once per input row.
ProcedureRows call_admin_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                   const std::vector<YieldItem>& items, const WriteProcedureContext& context);

}  // namespace tessel::graph::languages::cypher::procedures
