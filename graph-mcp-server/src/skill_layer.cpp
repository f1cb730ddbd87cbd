#include "skill_layer.hpp"

#include <mutex>
#include <shared_mutex>

#include "graph/engine/graphs.hpp"
#include "server/skills/resolution.hpp"
#include "server/support/logging.hpp"

namespace tessel::mcp {
namespace {

constexpr const char* kTarget = "skills";

bool is_graph_record_type(const std::string& type) { return type == "TesselRecipe" || type == "TesselSkill"; }

}  // namespace

std::optional<bool> ServedGraphGate::evaluate_graph_condition(const ferrule::skills::GraphCondition& condition) const {
  std::shared_lock lock(state_->active_mutex());
  const auto& active = state_->active();
  if (const auto* types = std::get_if<ferrule::skills::NodeTypeCondition>(&condition)) {
    if (!active) return false;
    for (const std::string& type : *types) {
      if (!is_graph_record_type(type) && graph::engine::has_node_of_type(*active->graph, type)) return true;
    }
    return false;
  }
  const auto& check = std::get<ferrule::skills::GraphPropertyCheck>(condition);
  return active.has_value() && graph::engine::has_recorded_property(*active->graph, check.node_type, check.prop_name);
}

namespace {

// The skill set as the served graph stands now; none, logged, when it cannot be resolved.
std::optional<ferrule::skills::ResolvedSkills> resolve_served_skills(const ferrule::manifest::WorkspaceManifest* manifest,
                                                                     const std::shared_ptr<tools::ServedGraphState>& state) {
  namespace skills = ferrule::skills;
  skills::SkillLayers layers;
  // This server's own layers: skills it ships with and skills a served graph carries. Both are empty until
  // those records exist; the layers stand so that precedence already holds.
  layers.owned.push_back({{}, skills::OwnedSource{"producer"}});
  layers.owned.push_back({{}, skills::OwnedSource{"graph"}});
  std::optional<std::vector<ferrule::manifest::SkillsEntry>> entries =
      std::vector<ferrule::manifest::SkillsEntry>{ferrule::manifest::BuiltInEntry{}};
  std::filesystem::path manifest_path = ".";
  if (manifest != nullptr) {
    manifest_path = manifest->file_path;
    layers = skills::discover_project_skills_dir(std::move(layers), manifest_path);
    entries = manifest->skills;
  }
  auto applied = skills::apply_manifest_skill_entries(std::move(layers), entries, manifest_path);
  if (!applied) {
    ferrule::log::emit(ferrule::log::Level::error, kTarget, "skills could not be resolved; serving none",
                       {{"error", applied.error().display()}});
    return std::nullopt;
  }
  applied->gate_context = std::make_shared<const ServedGraphGate>(state);
  auto resolved = skills::resolve_skills(std::move(*applied));
  if (!resolved) {
    ferrule::log::emit(ferrule::log::Level::error, kTarget, "skills could not be resolved; serving none",
                       {{"error", resolved.error().display()}});
    return std::nullopt;
  }
  return std::move(*resolved);
}

}  // namespace

std::vector<ferrule::core::AdvertisedSkill> install_skill_layer(std::shared_ptr<ferrule::core::MethodServer> server,
                                                               const ferrule::manifest::WorkspaceManifest* manifest,
                                                               std::shared_ptr<tools::ServedGraphState> state) {
  ferrule::core::SkillInjectionSettings settings;
  if (manifest != nullptr) settings.extensions = manifest->extensions;
  // The rebuild keeps its own copy of the manifest and holds the server and the state weakly: the state
  // keeps the hook, and neither may keep the other alive.
  auto kept_manifest = manifest != nullptr
                           ? std::make_shared<const ferrule::manifest::WorkspaceManifest>(*manifest)
                           : std::shared_ptr<const ferrule::manifest::WorkspaceManifest>();
  state->set_graph_changed_hook([reloader = ferrule::core::SkillReloader(server, settings), kept_manifest,
                                 weak_state = std::weak_ptr<tools::ServedGraphState>(state)] {
    const auto live_state = weak_state.lock();
    if (!live_state) return;
    auto resolved = resolve_served_skills(kept_manifest.get(), live_state);
    if (!resolved) return;
    if (auto injected = reloader.reinject_skills(*resolved); !injected) {
      ferrule::log::emit(ferrule::log::Level::warn, kTarget, "skill layer rebuild after a graph change failed",
                         {{"error", injected.error()}});
    }
  });
  auto resolved = resolve_served_skills(manifest, state);
  if (!resolved) return {};
  return ferrule::core::apply_resolved_skills(*server, settings, *resolved);
}

}  // namespace tessel::mcp
