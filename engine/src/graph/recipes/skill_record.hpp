#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "error/engine_error.hpp"

// A skill: a named piece of guidance for agents. The description is what an agent sees in a listing; the
// markdown body is what it asks for when the description makes the skill relevant.
namespace tessel::graph::recipes {

enum class SkillDelivery : std::uint8_t { Eager, Lazy };

std::string_view skill_delivery_name(SkillDelivery delivery) noexcept;

struct SkillRecord {
  std::string name;
  std::string description;
  std::string body;
  std::vector<std::string> references_tools;
  SkillDelivery delivery = SkillDelivery::Lazy;
};

inline constexpr std::size_t kMaxSkillBodyBytes = 16384;

// Exactly "eager" or "lazy".
std::expected<SkillDelivery, error::EngineError> parse_skill_delivery(std::string_view text);

// The check every stored skill passes: a path-safe name, a description that is not blank, a bounded body.
std::expected<void, error::EngineError> validate_skill(const SkillRecord& record);

// The text as a JSON string literal, which is also a YAML double-quoted scalar.
std::string yaml_quote(std::string_view text);

// The record as a markdown document: a front matter with the four fields, then the body exactly as stored.
std::string render_skill_markdown(const SkillRecord& record);

}  // namespace tessel::graph::recipes
