#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/engine/engine.hpp"
#include "graph/recipes/skill_record.hpp"

// Skills carried by a graph, one `TesselSkill` node each, found and merged by name.
namespace tessel::graph::recipes {

inline constexpr std::string_view kSkillNodeType = "TesselSkill";

// Writes one validated record; true when a skill of that name was there before. A skill that exists keeps
// every property other than the four written.
std::expected<bool, error::EngineError> write_skills(engine::Engine& engine, engine::Graph& graph,
                                                     const SkillRecord& record);

// The first skill of that name in the type's order, body included; NodeNotFound when there is none.
std::expected<SkillRecord, error::EngineError> find_skill_nodes(engine::Engine& engine, const engine::Graph& graph,
                                                                std::string_view name);

// Every skill without its body, by name (stable: equal names keep the type's order).
std::expected<std::vector<SkillRecord>, error::EngineError> read_skills(engine::Engine& engine,
                                                                        const engine::Graph& graph);

}  // namespace tessel::graph::recipes
