#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "manifest/project_manifest.hpp"

namespace vantrel::ingest {

// Reads a Rust project's Cargo.toml: package identity, the crate's src directory, workspace members' src
// directories, the integration-test directory, the library's crate types and the dependencies. Fails only when
// the file cannot be read or parsed; keys of an unexpected kind count as absent.
std::expected<ProjectManifest, std::string> parse_cargo_toml(const std::filesystem::path& manifest_path,
                                                             const std::filesystem::path& project_root);

}  // namespace vantrel::ingest
