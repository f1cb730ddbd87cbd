#pragma once

#include <cstdint>
#include <span>

#include "graph/storage/opaque_record.hpp"

namespace tessel::graph::storage {

struct RecordingBackend;

// While capture is on, appends a keyed payload event holding copies of both byte strings.
void capture_keyed_payload(RecordingBackend& recording, std::span<const std::uint8_t> key,
                           std::span<const std::uint8_t> payload);

// While capture is on, appends an edge embedding event holding the record; otherwise the record is dropped.
void capture_edge_embedding_record(RecordingBackend& recording, OpaqueRecordHandle record);

}  // namespace tessel::graph::storage
