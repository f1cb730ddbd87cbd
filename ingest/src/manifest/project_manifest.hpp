#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "parsers/records/extra_properties.hpp"

namespace vantrel::ingest {

// One directory a manifest declares or implies.
struct SourceRoot {
  std::filesystem::path path;  // the project root joined with the manifest's relative parts, not canonicalised
  std::optional<std::string> language;  // "rust" or "python" when attributed to a language
  std::string origin;                   // how it was found ("rust-crate", "workspace:<member>", "pytest", ...)
  bool is_test = false;

  friend bool operator==(const SourceRoot&, const SourceRoot&) = default;
};

// One declared dependency.
struct DependencyRequirement {
  std::string dep_id;
  std::optional<std::string> version_requirement;  // merged requirements are joined by " || "
  bool is_dev = false;
  bool is_optional = false;
  std::optional<std::string> group;

  friend bool operator==(const DependencyRequirement&, const DependencyRequirement&) = default;
};

// The project facts read from pyproject.toml or Cargo.toml.
struct ProjectManifest {
  std::string name;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::vector<std::string> languages;
  std::vector<std::string> authors;
  std::optional<std::string> license;
  std::optional<std::string> repository_url;
  std::string manifest_path;  // relative to the project root when it lies below it
  std::optional<std::string> build_system;
  std::vector<SourceRoot> source_roots;
  std::vector<SourceRoot> test_roots;
  std::vector<DependencyRequirement> dependencies;
  ExtraProperties extras;  // only "crate_type" is written

  friend bool operator==(const ProjectManifest&, const ProjectManifest&) = default;
};

}  // namespace vantrel::ingest
