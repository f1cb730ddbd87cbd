#include "graph/storage/capture_wrap.hpp"

#include <memory>
#include <utility>

#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {

void wrap_for_capture(GraphBackend& backend) {
  if (backend.recording() != nullptr) return;
  auto recording = std::make_shared<RecordingBackend>(std::exchange(backend, GraphBackend()));
  backend = GraphBackend(std::move(recording));
}

void capture_reset(GraphBackend& backend) {
  const RecordingBackend* recording = backend.recording();
  if (recording == nullptr || recording->capture_on) return;
  // A wrapper shared with another holder is replaced by a writer's copy first, so the move below leaves the
  // other holder's wrapper whole.
  GraphBackend wrapped = std::exchange(backend.recording_for_write()->wrapped, GraphBackend());
  backend = std::move(wrapped);
}

}  // namespace tessel::graph::storage
