/*
 * Appends keyed payloads and edge embedding records to the wrapper's log, each only while capture
 * is on.
 */
#include "graph/storage/capture_records.hpp"

#include <utility>

#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {

void capture_keyed_payload(RecordingBackend& recording, std::span<const std::uint8_t> key,
                           std::span<const std::uint8_t> payload) {
  if (!recording.capture_on) return;
  // The event gets its own vectors, so the caller's spans need to stay valid only during this
  // call.
  recording.append(KeyedPayloadEvent{{key.begin(), key.end()}, {payload.begin(), payload.end()}});
}

void capture_edge_embedding_record(RecordingBackend& recording, OpaqueRecordHandle record) {
  if (recording.capture_on) recording.append(EdgeEmbeddingEvent{std::move(record)});
}

}  // namespace tessel::graph::storage
