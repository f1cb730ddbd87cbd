#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/skill_injection.hpp"

// The skills index: one line per served skill, published where an agent reads the graph's inventory.
namespace tessel::mcp {

// The last rendered index, shared by the skill layer (which replaces it) and the overview (which reads it).
class SkillsIndexSlot {
 public:
  void replace(std::optional<std::string> text) {
    std::unique_lock lock(mutex_);
    text_ = std::move(text);
  }
  std::optional<std::string> read() const {
    std::shared_lock lock(mutex_);
    return text_;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::optional<std::string> text_;
};

// The first sentence when it ends within 160 bytes, else the whole text up to 160 bytes, else a cut with "…".
std::string skill_summary(std::string_view description);

// `<skills count="n" get-via="skill(name)">` ... `</skills>`; none without a served skill.
std::optional<std::string> render_skills_index(const std::vector<ferrule::core::AdvertisedSkill>& served);

}  // namespace tessel::mcp
