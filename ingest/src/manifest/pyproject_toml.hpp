#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "manifest/project_manifest.hpp"

namespace vantrel::ingest {

// Reads a Python project's pyproject.toml: identity from the project table with poetry fallbacks, the build
// backend, the dependencies, the source and test directories, and for a maturin backend the Rust crate beside
// it. Fails only when the file cannot be read or parsed.
std::expected<ProjectManifest, std::string> parse_pyproject(const std::filesystem::path& manifest_path,
                                                            const std::filesystem::path& project_root);

// A requirement text split at its first version operator ("!", "<", "=", ">" or "~"): the name before it and
// the version from it, both trimmed. Extras, markers and direct references are not recognised.
DependencyRequirement pep508_dependency(std::string_view requirement);

}  // namespace vantrel::ingest
