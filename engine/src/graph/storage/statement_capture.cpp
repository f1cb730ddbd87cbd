/*
 * Copies the recording wrapper's state out of a backend before a statement runs and moves it back
 * in after a rollback; in between the caller owns the copy.
 */
#include "graph/storage/statement_capture.hpp"

#include <utility>

#include "error/internal_fault.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {

StatementCapture save_statement_capture(const GraphBackend& backend) {
  StatementCapture saved;
  if (const RecordingBackend* recording = backend.recording()) {
    saved.recording = static_cast<const RecordingState&>(*recording);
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
  // Assigns through the base reference, so only the RecordingState part is replaced and the
  // wrapper object itself stays installed.
  static_cast<RecordingState&>(*recording) = std::move(*saved.recording);
}

}  // namespace tessel::graph::storage
