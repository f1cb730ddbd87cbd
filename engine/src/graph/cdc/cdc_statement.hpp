#pragma once

#include <memory>
#include <optional>

#include "graph/cdc/cdc_log.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/graph_config.hpp"

// The change-data-capture side of one writing statement: a statement that switches capture works on a private
// copy of the log, so that its reconfiguration becomes visible to readers only when it commits, and a rollback
// leaves the live log untouched.
namespace tessel::graph::cdc {

struct CdcStatementLogs {
  // The graph's log when the statement started.
  std::shared_ptr<CdcLog> live_log;
  // The private copy the statement runs with; none when it does not switch capture or capture was off.
  std::shared_ptr<CdcLog> statement_log;
  // The hand-off record a disable in the statement may replace.
  std::optional<dir_graph::CdcHandoff> handoff;
};

// Saves the graph's log and, when `calls_cdc_switch`, installs a private copy of it as the graph's log.
CdcStatementLogs cdc_statement_begin(dir_graph::DirGraph& graph, bool calls_cdc_switch);

// On commit: when the graph still runs on the statement's copy, carries the copy's reconfiguration (where its
// ring starts, capacity, enrichment) over into the live log and makes that the graph's log again. The copy's
// mutex is released before the live log's is taken.
void cdc_commit_reconfiguration(CdcStatementLogs logs, dir_graph::DirGraph& graph);

// On rollback: the graph's log and hand-off become what they were when the statement started.
void cdc_restore_statement_logs(CdcStatementLogs logs, dir_graph::DirGraph& graph);

}  // namespace tessel::graph::cdc
