/*
 * Brackets one writing statement: begin returns the logs it found, and that value later goes to
 * either the commit or the restore function. The graph's own log pointer is what shows, at commit,
 * whether the statement's copy is still in use.
 */
#include "graph/cdc/cdc_statement.hpp"

#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_provenance.hpp"

namespace tessel::graph::cdc {

CdcStatementLogs cdc_statement_begin(dir_graph::DirGraph& graph, bool calls_cdc_switch) {
  CdcStatementLogs logs;
  logs.live_log = dir_graph::graph_shared_cdc_log(graph);
  logs.handoff = graph_cdc_handoff(graph);
  if (calls_cdc_switch && logs.live_log) {
    logs.statement_log = logs.live_log->private_copy();
    dir_graph::set_graph_cdc_log(graph, logs.statement_log);
  }
  return logs;
}

void cdc_commit_reconfiguration(CdcStatementLogs logs, dir_graph::DirGraph& graph) {
  // A disable or a fresh enable inside the statement leaves the graph on something other than the
  // copy; that choice then stands and the live log keeps its settings.
  if (!logs.statement_log || !logs.live_log || dir_graph::graph_shared_cdc_log(graph) != logs.statement_log) return;
  // Two separate lock holds: the copy's is released inside `retention` before `adopt_retention` takes the live
  // log's.
  const CdcRetention retention = logs.statement_log->retention();
  logs.live_log->adopt_retention(retention);
  dir_graph::set_graph_cdc_log(graph, std::move(logs.live_log));
}

void cdc_restore_statement_logs(CdcStatementLogs logs, dir_graph::DirGraph& graph) {
  dir_graph::set_graph_cdc_log(graph, std::move(logs.live_log));
  set_graph_cdc_handoff(graph, logs.handoff);
}

}  // namespace tessel::graph::cdc
