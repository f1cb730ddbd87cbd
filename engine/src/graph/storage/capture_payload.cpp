#include "graph/storage/capture_payload.hpp"

#include "graph/storage/backend.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {

void capture_payload(GraphBackend& backend, CapturePayload payload) {
  // Only a recording storage keeps a capture log, and it records payloads only while capture is on.
  const RecordingBackend* recording = backend.recording();
  if (recording == nullptr || !recording->capture_on) return;
  backend.recording_for_write()->append(PayloadEvent{std::move(payload)});
}

}  // namespace tessel::graph::storage
