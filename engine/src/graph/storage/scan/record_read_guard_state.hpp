#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace tessel::graph::storage::disk {

class RecordArena;

// A registered reader of a graph's records for the guard's life (empty when the graph is not a disk graph).
// Holds the arena, not the graph: a graph replaced by its writer's copy meanwhile leaves the guard valid.
// Names the arena by declaration only; what reaches into it is in `record_arena.cpp`, and an empty guard
// (every storage but the disk graph) calls none of it.
class RecordReadGuard {
 public:
  RecordReadGuard() = default;
  explicit RecordReadGuard(std::shared_ptr<RecordArena> arena);
  RecordReadGuard(RecordReadGuard&& other) noexcept
      : arena_(std::move(other.arena_)), epoch_(std::exchange(other.epoch_, 0)) {}
  RecordReadGuard& operator=(RecordReadGuard&& other) noexcept {
    if (this != &other) {
      release();
      arena_ = std::move(other.arena_);
      epoch_ = std::exchange(other.epoch_, 0);
    }
    return *this;
  }
  RecordReadGuard(const RecordReadGuard&) = delete;
  RecordReadGuard& operator=(const RecordReadGuard&) = delete;
  ~RecordReadGuard() { release(); }

  // For a holder that keeps no reference read before this call: registers anew, so that what was dropped
  // meanwhile can be freed (on this thread, when no other reader holds it). Nothing to free leaves the
  // registration as it is.
  void refresh() {
    if (arena_) register_anew();
  }

 private:
  void release() noexcept {
    if (arena_) leave();
  }
  // Both with an arena held.
  void register_anew();
  void leave() noexcept;

  std::shared_ptr<RecordArena> arena_;
  std::uint64_t epoch_ = 0;
};

}  // namespace tessel::graph::storage::disk
