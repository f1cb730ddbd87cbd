#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::cli {

// The value sets of the enumerated options, in the order the grammar lists and matches them.
enum class OutputFormat { Human, Json };
enum class QueryFormat { Human, Csv, Json };
enum class SkillHost { Codex, Claude };

struct BuildArgs {
  std::filesystem::path source;
  std::optional<std::filesystem::path> output;  // absent: the build derives `<source>/.tessel/code-review.tsl`
  std::optional<std::string> rev;
  std::vector<std::string> revs;
  std::optional<std::filesystem::path> repo_root;
  bool no_tests = false;
  bool include_docs = false;
  std::optional<std::uint64_t> max_loc_per_file;
  bool verbose = false;
  bool embed_skills = false;
  OutputFormat format = OutputFormat::Human;

  friend bool operator==(const BuildArgs&, const BuildArgs&) = default;
};

struct StatusArgs {
  std::filesystem::path output;
  OutputFormat format = OutputFormat::Human;

  friend bool operator==(const StatusArgs&, const StatusArgs&) = default;
};

struct QueryArgs {
  std::string query;
  std::filesystem::path graph;
  std::optional<double> timeout;  // seconds; absent means the default deadline
  // The ceiling on the statement's intermediate results, in bytes; absent means the engine's default.
  std::optional<std::uint64_t> max_intermediate_bytes;
  // Records per table a disk-mode graph's reads keep made; absent means the engine's default.
  std::optional<std::uint64_t> record_budget;
  QueryFormat format = QueryFormat::Human;
  bool require_fresh = false;
  bool parallel = false;
  std::vector<std::string> param;     // each `--param NAME=VALUE`, in command-line order
  std::optional<std::string> params;  // `--params JSON`, an object
  // The directory LOAD CSV may read files beneath; none: LOAD CSV reads no file.
  std::optional<std::filesystem::path> allow_csv_import;

  friend bool operator==(const QueryArgs&, const QueryArgs&) = default;
};

// The same record serves `skill install` and `skill uninstall`. An empty host list means both hosts.
struct SkillInstallArgs {
  std::vector<SkillHost> host;
  bool project = false;
  bool dry_run = false;

  friend bool operator==(const SkillInstallArgs&, const SkillInstallArgs&) = default;
};

struct SkillInstall {
  SkillInstallArgs args;
  friend bool operator==(const SkillInstall&, const SkillInstall&) = default;
};
struct SkillUninstall {
  SkillInstallArgs args;
  friend bool operator==(const SkillUninstall&, const SkillUninstall&) = default;
};
using SkillAction = std::variant<SkillInstall, SkillUninstall>;

// The chosen command, in the order the help lists them: build, status, query, skill.
using Commands = std::variant<BuildArgs, StatusArgs, QueryArgs, SkillAction>;

struct Cli {
  Commands command;
  friend bool operator==(const Cli&, const Cli&) = default;
};

// Where `status` looks and `query` reads when no path is given.
inline constexpr const char* kDefaultArtifactPath = ".tessel/code-review.tsl";

}  // namespace vantrel::cli
