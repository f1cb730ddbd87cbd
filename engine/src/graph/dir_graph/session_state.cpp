/*
 * Reads and sets the graph's write session, mostly one field per function. Plans and caches
 * compare the instance id and generation, so writers must go through the functions that change the
 * generation. The last violation and the capture log each sit in a slot that can be read, set or
 * taken, and taking one leaves its slot empty.
 */
#include "graph/dir_graph/session_state.hpp"

#include <utility>

#include "graph/dir_graph/dir_graph_builder.hpp"

namespace tessel::graph::dir_graph {

std::uint64_t graph_instance_id(const DirGraph& graph) noexcept {
  return DirGraphBuilder::session(graph).instance_id;
}

std::uint64_t graph_generation(const DirGraph& graph) noexcept { return DirGraphBuilder::session(graph).generation; }

void raise_graph_generation(DirGraph& graph) noexcept { ++DirGraphBuilder::session(graph).generation; }

void set_graph_generation_and_reset_view(DirGraph& graph, std::uint64_t new_generation) {
  // A writer that adopts a staged graph may land on a generation its caches were stamped with already.
  DirGraphBuilder::session(graph).generation = new_generation;
  // Comparing stamps is not enough here: a value cached at generation 7 would look current if the
  // adopted graph also arrives at 7 with other contents.
  DirGraphBuilder::caches(graph).temporal.clear();
}

bool graph_schema_locked(const DirGraph& graph) noexcept { return DirGraphBuilder::session(graph).schema_locked; }

void set_graph_schema_locked(DirGraph& graph, bool locked) noexcept {
  DirGraphBuilder::session(graph).schema_locked = locked;
}

bool graph_refuses_unknown_algorithm_types(const DirGraph& graph) noexcept {
  return DirGraphBuilder::session(graph).refuse_unknown_algorithm_types;
}

const ValidTimeDefault& graph_active_valid_time_default(const DirGraph& graph) noexcept {
  return DirGraphBuilder::session(graph).active_valid_time_default;
}

void set_graph_active_valid_time_default(DirGraph& graph, const ValidTimeDefault& value) noexcept {
  DirGraphBuilder::session(graph).active_valid_time_default = value;
}

void set_graph_audit_identity(DirGraph& graph, std::optional<std::string> git_sha,
                              std::optional<std::string> modified_by) {
  WriteSession& session = DirGraphBuilder::session(graph);
  // Both fields are replaced together, so passing none for one clears the value set earlier.
  session.git_sha = std::move(git_sha);
  session.modified_by = std::move(modified_by);
}

std::optional<schema::LastViolation>& graph_last_violation_slot(DirGraph& graph) noexcept {
  // The reference points into the session itself, so a caller writes the violation in place and
  // must not keep the reference beyond the graph.
  return DirGraphBuilder::session(graph).constraint_violations;
}

void clear_graph_last_violation(DirGraph& graph) noexcept { DirGraphBuilder::session(graph).constraint_violations.reset(); }

void restore_graph_last_violation(DirGraph& graph, std::optional<schema::LastViolation> violation) noexcept {
  // Restoring none empties the slot, so a saved empty state comes back as empty.
  DirGraphBuilder::session(graph).constraint_violations = std::move(violation);
}

std::optional<schema::LastViolation> take_graph_last_violation(DirGraph& graph) noexcept {
  // A plain move would leave the optional engaged around a moved-from violation; the exchange
  // makes the slot truly empty.
  return std::exchange(DirGraphBuilder::session(graph).constraint_violations, std::nullopt);
}

const cdc::CdcLog* graph_cdc_log(const DirGraph& graph) noexcept { return DirGraphBuilder::session(graph).cdc_log.get(); }

const std::shared_ptr<cdc::CdcLog>& graph_shared_cdc_log(const DirGraph& graph) noexcept {
  // This is a reference to the session's own pointer, which a later set or take changes. A caller
  // that needs the log beyond that must copy the pointer.
  return DirGraphBuilder::session(graph).cdc_log;
}

void set_graph_cdc_log(DirGraph& graph, std::shared_ptr<cdc::CdcLog> log) noexcept {
  DirGraphBuilder::session(graph).cdc_log = std::move(log);
}

std::shared_ptr<cdc::CdcLog> take_graph_cdc_log(DirGraph& graph) noexcept {
  // Other holders of the shared pointer keep the log alive after it leaves this graph.
  return std::exchange(DirGraphBuilder::session(graph).cdc_log, nullptr);
}

}  // namespace tessel::graph::dir_graph
