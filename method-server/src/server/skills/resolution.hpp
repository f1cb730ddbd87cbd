#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/manifest/workspace_manifest.hpp"
#include "server/skills/skill_document.hpp"

// One skill per name out of every layer a server has: built-in documents, the embedding server's own layers,
// the manifest's inline skills, its skill directories and the project directory beside it; later layers win.
namespace ferrule::skills {

inline constexpr std::size_t kSkillBodyBudget = 65536;

class SkillGateContext;

struct OwnedSkillLayer {
  std::vector<std::pair<std::string, std::string>> skills;  // key, document text
  SkillSource source;
};

struct SkillLayers {
  std::vector<std::pair<std::string, std::string>> built_in;  // name, document text
  bool include_built_in = false;
  std::vector<OwnedSkillLayer> owned;
  std::vector<manifest::InlineSkill> inline_entries;
  std::vector<std::pair<std::filesystem::path, std::string>> pack_dirs;  // resolved, as declared
  std::optional<std::filesystem::path> project_dir;
  std::shared_ptr<const SkillGateContext> gate_context;
};

struct ResolvedSkills {
  std::vector<SkillDiagnostic> diagnostics;
  std::map<std::string, LoadedSkill> skills;
  std::shared_ptr<const SkillGateContext> gate_context;
};

// "/x" as is, "~/x" under HOME when set, anything else joined to `base`; nothing normalised.
std::filesystem::path resolve_skill_path(const std::string& declared, const std::filesystem::path& base);
// "<dir>/<manifest stem>.skills".
std::filesystem::path manifest_skills_dir(const std::filesystem::path& manifest_path);
// Sets the project directory when it exists and, a link included, stays inside the manifest's directory.
SkillLayers discover_project_skills_dir(SkillLayers layers, const std::filesystem::path& manifest_path);
// None stands for `skills: false`.
std::expected<SkillLayers, SkillError> apply_manifest_skill_entries(
    SkillLayers layers, const std::optional<std::vector<manifest::SkillsEntry>>& entries,
    const std::filesystem::path& manifest_path);
std::expected<ResolvedSkills, SkillError> resolve_skills(SkillLayers layers);

// The YAML front matter text an inline manifest skill stands for.
std::string inline_skill_document(const manifest::InlineSkill& entry);

}  // namespace ferrule::skills
