#include "skill_layer.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "builtin_skill_documents.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/recipes/skill_store.hpp"
#include "server/skills/method_skill_documents.hpp"
#include "server/skills/resolution.hpp"
#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"

namespace tessel::mcp {
namespace {

constexpr const char* kSkillLayerLogTarget = "skills";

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

// Whether the active graph is a code graph, which decides whether the code-graph documents are offered.
bool serves_code_graph(tools::ServedGraphState& state) {
  std::shared_lock lock(state.active_mutex());
  const auto& active = state.active();
  return active && (graph::engine::has_node_of_type(*active->graph, "Function") ||
                    graph::engine::has_node_of_type(*active->graph, "Class"));
}

// The skills the active graph carries, as documents; a record that fails its check is logged and left out.
std::vector<std::pair<std::string, std::string>> graph_carried_skills(tools::ServedGraphState& state) {
  namespace recipes = graph::recipes;
  std::vector<recipes::SkillRecord> records;
  {
    std::shared_lock lock(state.active_mutex());
    const auto& active = state.active();
    if (!active) return {};
    auto listed = recipes::read_skills(state.engine(), active->graph);
    if (!listed) return {};
    for (const recipes::SkillRecord& entry : *listed) {
      if (auto record = recipes::find_skill_nodes(state.engine(), active->graph, entry.name)) {
        records.push_back(std::move(*record));
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> documents;
  for (const recipes::SkillRecord& record : records) {
    auto checked = recipes::validate_skill(record);
    std::string markdown = checked ? recipes::render_skill_markdown(record) : std::string();
    std::string error = checked ? std::string() : checked.error().message();
    if (checked) {
      if (auto parsed = ferrule::skills::parse_skill_document(markdown, "<graph>"); !parsed) error = parsed.error().text;
    }
    if (!error.empty()) {
      ferrule::log::emit(ferrule::log::Level::warn, kSkillLayerLogTarget, "graph-carried skill skipped",
                         {{"skill", record.name}, {"error", error}});
      continue;
    }
    documents.emplace_back(record.name, std::move(markdown));
  }
  return documents;
}

// What the layer is resolved from besides the served graph, fixed at start-up and kept for every rebuild.
struct SkillSources {
  std::optional<std::vector<ferrule::manifest::SkillsEntry>> declaration;  // none admits nothing
  std::optional<std::filesystem::path> manifest_path;
  std::vector<std::pair<std::string, std::string>> producer;  // name, document
  SkillLayerInputs inputs;
};

// The skill set as the served graph stands now.
std::expected<ferrule::skills::ResolvedSkills, ferrule::skills::SkillError> resolve_served_skills(
    const SkillSources& sources, const std::shared_ptr<tools::ServedGraphState>& state) {
  namespace skills = ferrule::skills;
  skills::SkillLayers layers;
  // The server's own layers, admitted only by a `true` entry in the declaration: its documents for its tools
  // and the library's, the skills the embedding program supplies and those the graph carries.
  const bool admitted = sources.declaration && std::ranges::any_of(*sources.declaration, [](const auto& entry) {
    return std::holds_alternative<ferrule::manifest::BuiltInEntry>(entry);
  });
  const auto none = std::vector<std::pair<std::string, std::string>>{};
  if (admitted) {
    layers.built_in = offered_builtin_skills({.vault_mode = false, .code_graph = serves_code_graph(*state),
                                              .recipes = sources.inputs.recipes});
    layers = skills::bundled_method_skills(std::move(layers));
  }
  layers.owned.push_back({admitted ? sources.producer : none, skills::OwnedSource{"producer"}});
  layers.owned.push_back(
      {admitted && sources.inputs.graph_carried ? graph_carried_skills(*state) : none, skills::OwnedSource{"graph"}});
  const std::filesystem::path manifest_path = sources.manifest_path.value_or(std::filesystem::path());
  if (sources.manifest_path) layers = skills::discover_project_skills_dir(std::move(layers), manifest_path);
  auto applied = skills::apply_manifest_skill_entries(std::move(layers), sources.declaration, manifest_path);
  if (!applied) return std::unexpected(std::move(applied.error()));
  applied->gate_context = std::make_shared<const ServedGraphGate>(state);
  return skills::resolve_skills(std::move(*applied));
}

// The embedding program's skills as documents; the first that fails its check or does not parse stops the start-up.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> producer_documents(
    const std::vector<graph::recipes::SkillRecord>& records) {
  std::vector<std::pair<std::string, std::string>> documents;
  for (const auto& record : records) {
    std::string error;
    if (auto checked = graph::recipes::validate_skill(record); !checked) {
      error = checked.error().message();
    } else {
      std::string markdown = graph::recipes::render_skill_markdown(record);
      if (auto parsed = ferrule::skills::parse_skill_document(markdown, "<producer>"); !parsed) {
        error = parsed.error().text;
      } else {
        documents.emplace_back(record.name, std::move(markdown));
      }
    }
    if (!error.empty()) {
      return std::unexpected("producer skill " + record.name + " (ServerExtensions::with_skills) is invalid: " + error);
    }
  }
  return documents;
}

// Which `skills:` declaration is handed over: without a manifest the server's own layers; with one, the
// manifest's, except that a manifest silent about skills admits the embedding program's.
std::optional<std::vector<ferrule::manifest::SkillsEntry>> skills_declaration(
    const ferrule::manifest::WorkspaceManifest* manifest, bool has_producer_skills) {
  const auto own_layers = std::vector<ferrule::manifest::SkillsEntry>{ferrule::manifest::BuiltInEntry{}};
  if (manifest == nullptr) return own_layers;
  if (has_producer_skills && !manifest->declares_skills) return own_layers;
  return manifest->skills;
}

// Every entry the resolution passed over, one event each.
void log_skipped_skill_entries(const std::vector<ferrule::skills::SkillDiagnostic>& skipped) {
  for (const auto& entry : skipped) {
    ferrule::log::emit(ferrule::log::Level::warn, kSkillLayerLogTarget, "skill entry skipped",
                       {{"path", entry.location}, {"error", entry.message}});
  }
}

// The budget counts every resolved body; nothing is dropped for it, the overrun is only made visible.
void warn_over_session_budget(const ferrule::skills::ResolvedSkills& resolved) {
  std::size_t total = 0;
  for (const auto& [name, skill] : resolved.skills) total += skill.body.size();
  if (total <= kSkillSessionBudget) return;
  ferrule::log::emit(ferrule::log::Level::warn, kSkillLayerLogTarget,
                     "skill bodies exceed the session budget: nothing is dropped and nothing is truncated — every "
                     "skill is still served, and the overrun is context every client pays for on every tools/list. "
                     "Trim a skill, or narrow an `applies_when:` gate, to get under it",
                     {{"total_bytes", std::to_string(total)},
                      {"limit", std::to_string(kSkillSessionBudget)},
                      {"over_by", std::to_string(total - kSkillSessionBudget)}});
}

}  // namespace

std::string missing_skills_directory_text(const std::string& error, const std::string& manifest) {
  return error + ". Declared by `skills:` in " + manifest +
         ". Create the directory, or drop the entry — a skills path that is not there disables every skill in the "
         "session, bundled ones included.";
}

std::expected<std::vector<ferrule::core::AdvertisedSkill>, std::string> install_skill_layer(
    std::shared_ptr<ferrule::core::MethodServer> server, const ferrule::manifest::WorkspaceManifest* manifest,
    const std::vector<graph::recipes::SkillRecord>& producer, std::shared_ptr<tools::ServedGraphState> state,
    std::shared_ptr<SkillsIndexSlot> index, SkillLayerInputs inputs) {
  auto producer_docs = producer_documents(producer);
  if (!producer_docs) return std::unexpected(std::move(producer_docs.error()));
  // No manifest, no skills from the embedding program, no vault: nothing would admit the server's own layers.
  if (manifest == nullptr && producer.empty()) return {};
  auto sources = std::make_shared<const SkillSources>(SkillSources{
      skills_declaration(manifest, !producer.empty()),
      manifest != nullptr ? std::optional(manifest->file_path) : std::nullopt, std::move(*producer_docs), inputs});
  ferrule::core::SkillInjectionSettings settings;
  if (manifest != nullptr) settings.extensions = manifest->extensions;
  auto resolved = resolve_served_skills(*sources, state);
  if (!resolved && resolved.error().kind == ferrule::skills::SkillError::Kind::skill_path_not_directory) {
    return std::unexpected(missing_skills_directory_text(
        resolved.error().display(),
        manifest != nullptr ? ferrule::support::display_path(manifest->file_path) : std::string("<no manifest>")));
  }
  std::vector<ferrule::core::AdvertisedSkill> served;
  if (!resolved) {
    ferrule::log::emit(ferrule::log::Level::warn, kSkillLayerLogTarget, "skills registry build failed; skills disabled for this session",
                       {{"error", resolved.error().display()}});
  } else {
    log_skipped_skill_entries(resolved->diagnostics);
    warn_over_session_budget(*resolved);
    served = ferrule::core::apply_resolved_skills(*server, settings, *resolved);
    index->replace(render_skills_index(served));
    const bool producer_served = std::ranges::any_of(served, [](const ferrule::core::AdvertisedSkill& skill) {
      const auto* owned = std::get_if<ferrule::skills::OwnedSource>(&skill.source);
      return owned != nullptr && owned->label == "producer";
    });
    if (!producer.empty() && !producer_served) {
      ferrule::log::emit(ferrule::log::Level::info, kSkillLayerLogTarget,
                         "producer skills served none — the manifest's `skills:` declaration excludes the binary's "
                         "own layers (`skills: false`, or a list without `true`), or a graph or operator layer took "
                         "every name",
                         {{"skills", std::to_string(producer.size())}});
    }
  }
  // The rebuild holds the server and the state weakly: the state keeps the hook, and neither may keep the
  // other alive.
  state->set_graph_changed_hook([reloader = ferrule::core::SkillReloader(server, settings), sources, index,
                                 weak_server = std::weak_ptr<ferrule::core::MethodServer>(server),
                                 weak_state = std::weak_ptr<tools::ServedGraphState>(state)] {
    const auto live_state = weak_state.lock();
    if (!live_state) return;
    auto rebuilt = resolve_served_skills(*sources, live_state);
    if (!rebuilt) {
      ferrule::log::emit(ferrule::log::Level::warn, kSkillLayerLogTarget,
                         "skill layer not rebuilt after the graph change", {{"error", rebuilt.error().display()}});
      return;
    }
    log_skipped_skill_entries(rebuilt->diagnostics);
    auto injected = reloader.reinject_skills(*rebuilt);
    if (!injected) {
      ferrule::log::emit(ferrule::log::Level::warn, kSkillLayerLogTarget, injected.error());
      return;
    }
    index->replace(render_skills_index(*injected));
    ferrule::log::emit(ferrule::log::Level::info, kSkillLayerLogTarget, "skill layer rebuilt after the graph change",
                       {{"skills", std::to_string(injected->size())}});
    // The client lists its tools again only when told that the list changed.
    const auto live_server = weak_server.lock();
    if (!live_server || !live_server->notify_client("notifications/tools/list_changed", nlohmann::json())) {
      ferrule::log::emit(ferrule::log::Level::warn, kSkillLayerLogTarget,
                         "skills rebuilt before the client connected; tools/list_changed not sent");
    }
  });
  return served;
}

}  // namespace tessel::mcp
