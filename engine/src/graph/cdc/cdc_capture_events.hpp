#pragma once

#include <vector>

#include "graph/cdc/cdc_event.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/capture_event.hpp"

// Change events from what the recording storage captured while a statement ran.
namespace tessel::graph::cdc {

// One event per changed node or relationship, placed at its last change, with the state before its first
// change (when a before-image was captured) and after its last; removals from their removal records. Empty
// when the graph has no log.
std::vector<CdcEvent> cdc_events_from_capture(const dir_graph::DirGraph& graph,
                                              const std::vector<storage::CaptureEvent>& records);

// Ends the statement's capture: takes the recording wrapper's records out (leaving it empty with a fresh
// per-statement state), appends their events to the log as one batch and hands the records back.
std::vector<storage::CaptureEvent> cdc_publish_statement(dir_graph::DirGraph& graph);

}  // namespace tessel::graph::cdc
