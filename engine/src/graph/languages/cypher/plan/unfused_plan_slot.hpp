#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The plan of a statement made again without fused steps, kept beside the plan it replaces. A statement whose
// fused steps cannot test rows runs clause by clause under a valid-time row filter; the plan cache keeps the
// fused plan, and this slot spares every later run under a filter the second planning. The slot is stamped
// with the graph instance and generation it was filled for: any write, and so any change of declarations,
// moves the generation, and an entry of another stamp is never handed out.
namespace tessel::graph::languages::cypher {

struct Plan;

struct UnfusedPlan {
  std::shared_ptr<const Plan> plan;
  std::shared_ptr<const std::vector<std::string>> warnings;
};

class UnfusedPlanSlot {
 public:
  UnfusedPlanSlot() = default;
  // A copied plan is a plan of its own (one with texts rewritten, say): it starts with an empty slot.
  UnfusedPlanSlot(const UnfusedPlanSlot&) {}
  UnfusedPlanSlot& operator=(const UnfusedPlanSlot&) {
    const std::lock_guard lock(mutex_);
    kept_.reset();
    return *this;
  }

  std::optional<UnfusedPlan> get(std::uint64_t instance, std::uint64_t generation) const {
    const std::lock_guard lock(mutex_);
    if (!kept_ || kept_->instance != instance || kept_->generation != generation) return std::nullopt;
    return kept_->unfused;
  }
  void put(std::uint64_t instance, std::uint64_t generation, UnfusedPlan unfused) const {
    const std::lock_guard lock(mutex_);
    kept_ = Kept{instance, generation, std::move(unfused)};
  }

 private:
  struct Kept {
    std::uint64_t instance = 0;
    std::uint64_t generation = 0;
    UnfusedPlan unfused;
  };
  mutable std::mutex mutex_;
  mutable std::optional<Kept> kept_;
};

}  // namespace tessel::graph::languages::cypher
