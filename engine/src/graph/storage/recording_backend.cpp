/*
 * Keeps the log and the map from entities to log positions; a position is an index into the log,
 * so it stays valid as events are appended.
 */
#include "graph/storage/recording_backend.hpp"

#include <utility>

namespace tessel::graph::storage {

std::size_t CaptureKeyHash::operator()(CaptureKey key) const noexcept {
  datatypes::SipHasher hasher(key_);
  // The entity kind is hashed too, since node 5 and edge 5 are different keys.
  hasher.write_u8(static_cast<std::uint8_t>(key.entity));
  hasher.write_u32(key.index);
  return static_cast<std::size_t>(hasher.finish());
}

RecordingBackend::RecordingBackend(GraphBackend wrapped, datatypes::SipKey map_key)
    : RecordingState(CaptureKeyHash(map_key)), wrapped(std::move(wrapped)) {}

RecordingBackend RecordingBackend::copy_for_writer() const {
  // No key is passed, so the copy's empty map draws a fresh one.
  RecordingBackend copy(wrapped);
  copy.capture_on = capture_on;
  copy.statement_flag = statement_flag;
  copy.enrich_images = enrich_images;
  return copy;
}

std::size_t RecordingBackend::append(CaptureEvent event) {
  capture_log.push_back(std::move(event));
  return capture_log.size() - 1;
}

bool RecordingBackend::captured(CaptureEntity entity, std::uint32_t index) const {
  return capture_map.contains(CaptureKey{entity, index});
}

void capture_map_set(RecordingBackend& recording, CaptureEntity entity, std::uint32_t index, std::size_t position) {
  // Replaces an earlier entry; a single event carries the image, so both positions are equal.
  recording.capture_map.insert_or_assign(CaptureKey{entity, index}, CapturePositions{position, position});
}

}  // namespace tessel::graph::storage
