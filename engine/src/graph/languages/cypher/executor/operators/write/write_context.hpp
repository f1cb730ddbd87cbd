#pragma once

#include <optional>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/mutation_stats.hpp"

// What every write-clause handler works with: the graph it changes, the statement's executor (parameters,
// deadline, budget) for evaluating expressions, the statement's counters and its write scope.
namespace tessel::graph::dir_graph {
struct OntologyGateQueues;
}  // namespace tessel::graph::dir_graph
namespace tessel::graph::embeddings {
class EmbedderHolder;
}  // namespace tessel::graph::embeddings

namespace tessel::graph::languages::cypher::write {

struct TitleStyleCache;
struct EmptyIntervalTally;
struct ValidTimeChangeLists;
struct AuditPending;
class WriteAllowance;

using executor::EvalResult;
using executor::NodeIndex;
using executor::EdgeIndex;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;
using executor::Status;
using statement::MutationStats;

// Invariant: `ex.graph` points at `graph`, so expressions read what the statement has written so far.
struct WriteClauseContext {
  dir_graph::DirGraph& graph;
  const executor::CypherExecutor& ex;
  MutationStats& stats;
  // The statement's byte ceiling, charged before every element or value is written.
  WriteAllowance& allowance;
  // Asked before every change of a node or relationship; none allows every write.
  const std::optional<dir_graph::WriteScope>& write_scope;
  // Set by a CREATE clause for its own call; none makes every derived title read the type's first node.
  TitleStyleCache* title_styles = nullptr;
  // The statement's relationship identities: bindings are stamped against it and DELETE retires the slots it
  // frees, so a binding made before a deletion is refused instead of reaching the slot's next occupant.
  // Invariant: `ex.identity_tracker` points at the same tracker.
  executor::expression::IdentityTracker* identity = nullptr;
  // The statement's count of validated intervals; none counts nothing.
  EmptyIntervalTally* empty_intervals = nullptr;
  // Set by SET (and MERGE's SET items) for its own run: the elements whose interval its writes may have moved.
  ValidTimeChangeLists* valid_time_changes = nullptr;
  // Set by SET (and MERGE's SET items) for its own run: the changed elements whose type asks for audit stamps.
  AuditPending* audit_pending = nullptr;
  // The embedder the statement generates vectors with (its options' or the graph's); none when neither has one.
  embeddings::EmbedderHolder* embedder = nullptr;
  // What the statement wrote, for the ontology's statement gate; none queues nothing.
  dir_graph::OntologyGateQueues* ontology_gate = nullptr;
};

}  // namespace tessel::graph::languages::cypher::write
