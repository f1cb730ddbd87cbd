#pragma once

#include "hashing/flat_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "datatypes/hashers.hpp"
#include "graph/storage/before_image.hpp"
#include "graph/storage/capture_event.hpp"
#include "graph/storage/opaque_record.hpp"

// What a recording wrapper keeps besides the storage it wraps, without the wrapper: a writing statement saves
// and restores it through `statement_capture.hpp` and names no storage variant.
namespace tessel::graph::storage {

enum class CaptureEntity : std::uint8_t { Node = 0, Edge = 1 };

// Which entity a capture map entry is about.
struct CaptureKey {
  CaptureEntity entity = CaptureEntity::Node;
  std::uint32_t index = kNoIndex;

  friend bool operator==(CaptureKey, CaptureKey) = default;
};

// The two capture log positions of the events that carry an entity's before-image (equal when there is one).
struct CapturePositions {
  std::size_t first = 0;
  std::size_t second = 0;
};

// Hashes capture keys with a key drawn for the one map that uses it: indices come from the statements run
// against the graph, so colliding keys cannot be prepared in advance.
class CaptureKeyHash {
 public:
  explicit CaptureKeyHash(datatypes::SipKey key = datatypes::fresh_sip_key()) noexcept : key_(key) {}
  std::size_t operator()(CaptureKey key) const noexcept;

 private:
  datatypes::SipKey key_;
};

using CaptureMap = hashing::FlatHashMap<CaptureKey, CapturePositions, CaptureKeyHash>;

// The last node before-image built for a change that has not written its event yet.
struct PendingNodeImage {
  NodeIndex node = kNoIndex;
  NodeBeforeImage image;
};

// Everything a recording wrapper keeps besides the storage it wraps. A writing statement saves it whole when
// it starts and puts it back when it is rolled back, so a rolled-back statement leaves no capture behind.
struct RecordingState {
  explicit RecordingState(CaptureKeyHash map_hash) : capture_map(0, std::move(map_hash)) {}

  std::vector<CaptureEvent> capture_log;
  // Kept with the capture state for a writer outside the storage, which alone reads and writes it.
  std::vector<OpaqueRecordHandle> second_list;
  std::optional<PendingNodeImage> pending_node_image;
  CaptureMap capture_map;
  // Payload, identity and parallel-edge events are recorded only while this is set; nothing in the storage
  // sets it.
  bool capture_on = false;
  // Saved by the statement runner when a statement starts and restored when it is rolled back.
  bool statement_flag = false;
  // Node before-images are recorded.
  bool enrich_images = false;
};

}  // namespace tessel::graph::storage
