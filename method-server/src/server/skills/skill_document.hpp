#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "server/manifest/frontmatter.hpp"

// Skill documents: markdown opening with YAML front matter between two `---` lines; their loaders for one file
// and one directory, and the error every skill operation reports.
namespace ferrule::skills {

// The log target of everything the skills folder reports.
inline constexpr std::string_view kSkillsLogTarget = "ferrule::server::skills";

inline constexpr std::size_t kSkillSoftLimit = 4096;
inline constexpr std::size_t kSkillHardLimit = 16384;

struct SkillDocument {
  SkillFrontmatter frontmatter;
  std::string body;
};

struct ProjectDirSource {};
struct PackSource {
  std::filesystem::path dir;
};
struct OwnedSource {
  std::string label;
};
struct InlineSource {};
struct BuiltInSource {};
using SkillSource = std::variant<ProjectDirSource, PackSource, OwnedSource, InlineSource, BuiltInSource>;
// "project", "pack:<dir>", "owned:<label>", "inline", "bundled".
std::string source_label(const SkillSource& source);

struct LoadedSkill {
  SkillSource source;
  SkillFrontmatter frontmatter;
  std::string body;
};

struct SkillDiagnostic {
  std::string location;
  std::string message;
};

struct SkillError {
  enum class Kind { io, missing_frontmatter, invalid_yaml, missing_field, too_large, skill_path_not_directory,
                    built_in_malformed, manifest_load };
  Kind kind;
  std::string text;  // the display text, composed where the error is raised
  std::string display() const { return text; }
};
SkillError skill_io_error(const std::filesystem::path& path, std::string_view os_error);
SkillError missing_frontmatter(std::string_view location);
SkillError too_large(std::size_t bytes, std::size_t limit, std::string_view location);

std::expected<SkillDocument, SkillError> parse_skill_document(std::string_view text, std::string_view location);

// Refuses a file over the hard limit unread beyond its size, warns above the soft limit. A file that is a
// symbolic link leading out of `confine_to` is refused as an I/O error.
std::expected<LoadedSkill, SkillError> load_skill_file(const std::filesystem::path& path, const SkillSource& source,
                                                       const std::filesystem::path& confine_to);
inline std::expected<LoadedSkill, SkillError> load_skill_file(const std::filesystem::path& path,
                                                              const SkillSource& source) {
  return load_skill_file(path, source, path.parent_path());
}

struct SkillDirContents {
  std::vector<LoadedSkill> skills;
  std::vector<SkillDiagnostic> diagnostics;
};
// Every "*.md" directly inside `dir`, in listing order; a missing directory is empty, a failing file a diagnostic.
std::expected<SkillDirContents, SkillError> load_skill_dir(const std::filesystem::path& dir, const SkillSource& source);

}  // namespace ferrule::skills
