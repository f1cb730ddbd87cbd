#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "manifest/project_manifest.hpp"

namespace vantrel::ingest {

// The manifest of the project at `root`: pyproject.toml when it is a regular file (following links), else
// Cargo.toml when it is one, else none. A reader failure becomes "failed to read <manifest path>: <reason>";
// a pyproject.toml that fails never falls back to Cargo.toml.
std::expected<std::optional<ProjectManifest>, std::string> load_project_manifest(const std::filesystem::path& root);

// The manifest in the file `path` of the project at `root`, read by the reader its name calls for; none when
// the final component is not "pyproject.toml" or "Cargo.toml" (or not a plain UTF-8 name). Reader failures
// read as in load_project_manifest.
std::expected<std::optional<ProjectManifest>, std::string> read_manifest_file(const std::filesystem::path& path,
                                                                              const std::filesystem::path& root);

}  // namespace vantrel::ingest
