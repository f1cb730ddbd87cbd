#pragma once

#include <cstddef>
#include <cstdint>

#include "datatypes/hashers.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/recording_state.hpp"

namespace tessel::graph::storage {

// The `Recording` storage: another storage and the log of what was written through it. Every read is
// answered by the wrapped storage; the adds and the capture operations also append events here.
struct RecordingBackend : RecordingState {
  // A wrapper around `wrapped` with an empty log, no pending image, an empty capture map hashed with
  // `map_key`, and every flag clear.
  explicit RecordingBackend(GraphBackend wrapped, datatypes::SipKey map_key = datatypes::fresh_sip_key());

  // The wrapper a writer gets in place of one it shares with another holder: around a copy of the wrapped
  // storage (itself shared until written), with the three flags and everything else empty.
  RecordingBackend copy_for_writer() const;

  // Appends the event at the end of the log and answers its position.
  std::size_t append(CaptureEvent event);
  // The position the next appended event will take.
  std::size_t next_position() const noexcept { return capture_log.size(); }
  bool captured(CaptureEntity entity, std::uint32_t index) const;

  GraphBackend wrapped;
};

// Points the entity's capture map entry at the event at `position`, which carries its before-image.
void capture_map_set(RecordingBackend& recording, CaptureEntity entity, std::uint32_t index, std::size_t position);

}  // namespace tessel::graph::storage
