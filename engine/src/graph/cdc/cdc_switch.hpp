#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/cdc/cdc_log.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// Switching a graph's change-data-capture log on and off, asking where it stands and appending to it.
namespace tessel::graph::cdc {

// Switches capture on (a new log with the next epoch, the storage wrapped for capture) or reconfigures the
// running log in place; either way the recording wrapper keeps before-images exactly when `enrichment` is full.
// None means the default capacity. Refuses disk storage, a capacity of 0 and one above the maximum with an
// `Argument` error, changing nothing.
std::expected<CdcStatus, error::EngineError> cdc_enable(dir_graph::DirGraph& graph, std::optional<std::uint64_t> capacity,
                                                        CdcEnrichment enrichment);

// Records where the log ended as the graph's hand-off, takes the log out of the graph, stops before-images
// and resets the storage's capture. Whether a log was running.
bool cdc_disable(dir_graph::DirGraph& graph);

// None while capture is off.
std::optional<CdcStatus> cdc_status_snapshot(const dir_graph::DirGraph& graph);

// Appends one statement's events as one batch; dropped while capture is off.
void cdc_publish_events(const dir_graph::DirGraph& graph, std::vector<CdcEvent> events);

}  // namespace tessel::graph::cdc
