#pragma once

#include <optional>

#include "graph/storage/recording_state.hpp"

// The change-capture state a writing statement starts with, kept so that a rolled-back statement leaves no
// capture events behind: its rollback undoes the graph's contents, and this puts the recording wrapper's log
// and maps back as they were.
namespace tessel::graph::storage {

class GraphBackend;

struct StatementCapture {
  // None when the storage had no recording wrapper.
  std::optional<RecordingState> recording;
};

StatementCapture save_statement_capture(const GraphBackend& backend);

// After the statement's contents were rolled back: without saved state a wrapper is reset (`capture_reset`);
// with it the storage is wrapped again when needed and the wrapper's state replaced by the saved one.
void restore_statement_capture(StatementCapture saved, GraphBackend& backend);

}  // namespace tessel::graph::storage
