#include "graph/storage/statement_capture.hpp"

#include <utility>

#include "error/internal_fault.hpp"
#include "graph/storage/capture_wrap.hpp"

namespace tessel::graph::storage {

StatementCapture save_statement_capture(const GraphBackend& backend) {
  StatementCapture saved;
  if (const RecordingBackend* recording = backend.recording()) {
    RecordingState state;
    state.capture_log = recording->capture_log;
    state.second_list = recording->second_list;
    state.pending_node_image = recording->pending_node_image;
    state.capture_map = recording->capture_map;
    state.capture_on = recording->capture_on;
    state.statement_flag = recording->statement_flag;
    state.enrich_images = recording->enrich_images;
    saved.recording = std::move(state);
  }
  return saved;
}

void restore_statement_capture(StatementCapture saved, GraphBackend& backend) {
  if (!saved.recording) {
    capture_reset(backend);
    return;
  }
  wrap_for_capture(backend);
  RecordingBackend* recording = backend.recording_for_write();
  if (recording == nullptr)
    error::raise_internal_fault(
        "entered unreachable code: wrap_for_capture must install a recording wrapper");
  RecordingState& state = *saved.recording;
  recording->capture_log = std::move(state.capture_log);
  recording->second_list = std::move(state.second_list);
  recording->pending_node_image = std::move(state.pending_node_image);
  recording->capture_map = std::move(state.capture_map);
  recording->capture_on = state.capture_on;
  recording->statement_flag = state.statement_flag;
  recording->enrich_images = state.enrich_images;
}

}  // namespace tessel::graph::storage
