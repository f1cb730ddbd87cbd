#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/manifest/frontmatter.hpp"

// The workspace manifest (`workspace_mcp.yaml`): what one project's server serves, read once at start-up. The
// parser is strict: it knows every key outside `extensions`, and the first violation ends the parse.
namespace ferrule::manifest {

struct ManifestError {
  std::string path;  // "<manifest>" where the failing step does not know the file
  std::string message;
  std::string display() const { return path + ": " + message; }
  bool operator==(const ManifestError&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ManifestError& error);

struct TrustSettings {
  bool allow_python_tools = false;
  bool allow_embedder = false;
};

struct CypherTool {
  std::string name;
  std::optional<std::string> description;
  std::optional<nlohmann::json> parameters;
  std::string cypher;
};
struct PythonTool {
  std::string name;
  std::optional<std::string> description;
  std::optional<nlohmann::json> parameters;
  std::string python;
  std::string function;
};
struct BuiltinOverride {
  std::string bundled;
  std::optional<std::string> description;
  bool hidden = false;
  std::optional<std::string> rename;
};
using ManifestTool = std::variant<CypherTool, PythonTool, BuiltinOverride>;

struct EmbedderSpec {
  std::string module;
  std::string class_name;
  std::optional<nlohmann::json> kwargs;
};

enum class TempCleanup { never, on_overview };
struct BuiltinsSettings {
  bool save_graph = false;
  TempCleanup temp_cleanup = TempCleanup::never;
  bool github = false;
  bool screen_stargazers = true;
};

enum class WorkspaceKind { github, local };
struct WorkspaceSettings {
  WorkspaceKind kind = WorkspaceKind::github;
  std::optional<std::string> root;
  bool watch = false;
  std::optional<std::vector<std::string>> applies_to;  // cleaned patterns, at least one
  std::optional<std::string> sandbox_root;
  bool adopt_client_roots = false;
};

struct InlineSkill {
  std::string name;
  std::string description;
  std::string body;
  std::vector<std::string> references_tools;
  std::optional<skills::Delivery> delivery;
  std::optional<skills::AppliesWhen> applies_when;
};
struct BuiltInEntry {};
struct PathEntry {
  std::string path;
};
using SkillsEntry = std::variant<BuiltInEntry, PathEntry, InlineSkill>;

struct SourceRootFailure {
  std::string declared;
  std::string path;
  std::string manifest;
  std::string message;
};

struct SourceRootsResolution {
  std::vector<std::string> resolved;
  std::vector<SourceRootFailure> failures;
};

struct WorkspaceManifest {
  std::optional<std::string> name;
  std::optional<std::string> instructions;
  std::optional<std::string> overview_prefix;
  std::vector<std::string> source_roots;
  TrustSettings trust;
  std::vector<ManifestTool> tools;
  std::optional<EmbedderSpec> embedder;
  BuiltinsSettings builtins;
  std::optional<std::string> env_file;
  std::optional<WorkspaceSettings> workspace;
  nlohmann::json extensions = nlohmann::json::object();
  std::optional<std::vector<SkillsEntry>> skills;
  bool declares_skills = false;  // the file has the key `skills`, whatever its value (`false` and null included)
  std::filesystem::path file_path;

  // The directory relative entries resolve against: the path without its last component.
  std::filesystem::path base_dir() const { return file_path.parent_path(); }
  // Checks each declared root against the file system; never fails as a whole.
  SourceRootsResolution resolve_source_roots() const;
};

// The ceiling on a manifest file. An operator's manifest is a few kilobytes; the ceiling only keeps a hostile
// or mistaken file (a log renamed, a 10 MB value) from being read into memory and parsed.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

// Reads the file (refusing one larger than the ceiling before reading it) and parses it.
std::expected<WorkspaceManifest, ManifestError> parse_manifest(const std::filesystem::path& path);
// The parse of a text as if read from `path`; no file-system access.
std::expected<WorkspaceManifest, ManifestError> parse_manifest_text(std::string_view text,
                                                                    const std::filesystem::path& path);

bool is_identifier(std::string_view text);

// Trimmed, one leading "./" removed, checked to be one glob over a single path name.
std::expected<std::string, ManifestError> validate_applies_to_pattern(std::string_view pattern,
                                                                     const std::filesystem::path& manifest_path);

// Applies the manifest's `env_file`, or else the first `.env` from `fallback_dir` upwards (stopping at
// `fallback_dir` itself, see ferrule::env::load_env_file); returns the file applied.
std::expected<std::optional<std::filesystem::path>, std::string> apply_env_file(
    const WorkspaceManifest* manifest, const std::filesystem::path& fallback_dir);

}  // namespace ferrule::manifest
