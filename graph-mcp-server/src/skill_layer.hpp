#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/recipes/skill_record.hpp"
#include "server/core/skill_injection.hpp"
#include "server/manifest/workspace_manifest.hpp"
#include "skill_layer_index.hpp"
#include "tools/state.hpp"

// The skills this server offers: resolved from its own layers and the manifest's entries, gated against the
// served graph and the finished tool list, and published into it.
namespace tessel::mcp {

// Answers skills' graph conditions from the active graph, under the served state's read lock. The graph's own
// recipe and skill records never count as node types a skill could be about.
class ServedGraphGate : public ferrule::skills::SkillGateContext {
 public:
  explicit ServedGraphGate(std::shared_ptr<tools::ServedGraphState> state) : state_(std::move(state)) {}
  std::optional<bool> evaluate_graph_condition(const ferrule::skills::GraphCondition& condition) const override;

 private:
  std::shared_ptr<tools::ServedGraphState> state_;
};

// What the server's start-up decided that the skill layer depends on besides the manifest and the graph.
struct SkillLayerInputs {
  bool recipes = false;        // the recipe routes are registered
  bool graph_carried = false;  // the served graph's own skill records are read (single-graph and watch modes)
};

// Skill bodies above this many bytes in one session are warned about, never cut.
inline constexpr std::size_t kSkillSessionBudget = 65536;

// The start-up refusal for a `skills:` directory that is not there.
std::string missing_skills_directory_text(const std::string& error, const std::string& manifest);

// Resolves and injects, and publishes the skills index into `index`. A declared skills directory that is missing
// fails the start-up; any other resolution failure is logged and no skill is offered. Every later replacement of
// the served graph resolves and injects again, so that skills gated on the graph follow it.
// Without a manifest and producer skills the server has no skill layer: nothing is injected and graph changes
// leave skills alone.
// `producer` are the embedding program's own skills: one that fails its checks stops the start-up, and with
// any of them the server has a skill layer even without a manifest.
std::expected<std::vector<ferrule::core::AdvertisedSkill>, std::string> install_skill_layer(
    std::shared_ptr<ferrule::core::MethodServer> server, const ferrule::manifest::WorkspaceManifest* manifest,
    const std::vector<graph::recipes::SkillRecord>& producer, std::shared_ptr<tools::ServedGraphState> state,
    std::shared_ptr<SkillsIndexSlot> index, SkillLayerInputs inputs);

}  // namespace tessel::mcp
