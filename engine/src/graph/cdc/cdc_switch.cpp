/*
 * Turns a graph's change capture on and off by keeping three things in step: the log held by the
 * graph, the recording wrapper around its storage and that wrapper's before-image flag. Enabling
 * checks its arguments first, then either reconfigures the running log or wraps the storage and
 * installs a new log, and sets the flag last. Disabling takes the log out before it clears the
 * flag and resets capture. Status and publishing only look at the graph's log pointer.
 */
#include "graph/cdc/cdc_switch.hpp"

#include <string>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::cdc {

namespace {

error::EngineError argument_error(std::string text) { return error::EngineError(error::variant::Argument{std::move(text)}); }

// Looks through the read-only backend first, so write access is requested only when the flag
// really changes. A backend without a recording wrapper is left alone.
void set_before_images(dir_graph::DirGraph& graph, bool on) {
  const storage::RecordingBackend* recording = graph_backend(graph).recording();
  if (recording == nullptr || recording->enrich_images == on) return;
  graph_backend_for_write(graph).recording_for_write()->enrich_images = on;
}

}  // namespace

std::expected<CdcStatus, error::EngineError> cdc_enable(dir_graph::DirGraph& graph, std::optional<std::uint64_t> capacity,
                                                        CdcEnrichment enrichment) {
  // Answered for the storage under every recording wrapper.
  if (storage::storage_directory_is_store(graph_backend(graph)))
    return std::unexpected(argument_error(
        "change data capture is not supported for storage='disk'. A disk graph commits by publishing an immutable "
        "generation, so its change boundary is that publish rather than the per-mutation write capture this stream "
        "is derived from \u2014 enabling here would report a stream that silently missed writes. Use an in-memory "
        "or mapped graph for change data capture."));
  // Every refusal comes before the first change to the graph. The bounds are inclusive: 1 and
  // kCdcMaxCapacity itself are both accepted.
  const std::uint64_t wanted = capacity.value_or(kCdcDefaultCapacity);
  if (wanted == 0)
    return std::unexpected(argument_error(
        "change-data-capture capacity must be at least 1 event; a capacity of 0 would evict every event before a "
        "consumer could read it."));
  if (wanted > kCdcMaxCapacity)
    return std::unexpected(argument_error(
        "change-data-capture capacity " + std::to_string(wanted) + " exceeds the maximum of " +
        std::to_string(kCdcMaxCapacity) +
        " events. The log is held in memory, so its bound is a memory bound; keep a retention window a consumer "
        "can actually catch up across, not an unbounded one."));
  CdcStatus status;
  if (dir_graph::graph_cdc_log(graph) != nullptr) {
    status = dir_graph::graph_shared_cdc_log(graph)->reconfigure(wanted, enrichment);
  } else {
    // The wrapper has to exist before set_before_images runs below, since that call does nothing
    // when it finds no recorder.
    storage::wrap_for_capture(graph_backend_for_write(graph));
    dir_graph::set_graph_cdc_log(graph, CdcLog::create(wanted, enrichment));
    status = dir_graph::graph_cdc_log(graph)->status();
  }
  set_before_images(graph, enrichment == CdcEnrichment::Full);
  return status;
}

bool cdc_disable(dir_graph::DirGraph& graph) {
  std::shared_ptr<CdcLog> log = dir_graph::take_graph_cdc_log(graph);
  if (log) {
    const CdcStatus status = log->status();
    // The log has already left the graph, but the local pointer keeps it alive to be asked for its
    // final epoch and position. With no log running, an earlier hand-off record stays as it was.
    set_graph_cdc_handoff(graph, dir_graph::CdcHandoff{status.epoch, status.current});
  }
  set_before_images(graph, false);
  storage::capture_reset(graph_backend_for_write(graph));
  return log != nullptr;
}

std::optional<CdcStatus> cdc_status_snapshot(const dir_graph::DirGraph& graph) {
  if (dir_graph::graph_cdc_log(graph) == nullptr) return std::nullopt;
  return dir_graph::graph_cdc_log(graph)->status();
}

void cdc_publish_events(const dir_graph::DirGraph& graph, std::vector<CdcEvent> events) {
  if (events.empty() || dir_graph::graph_cdc_log(graph) == nullptr) return;
  // The batch is moved into a single append call, and an empty one never gets this far.
  dir_graph::graph_shared_cdc_log(graph)->append(std::move(events));
}

}  // namespace tessel::graph::cdc
