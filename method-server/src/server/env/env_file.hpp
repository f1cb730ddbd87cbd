#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ferrule::env {

// Adds the variables of one environment file's text to the process environment; variables that already exist
// keep their values, so the file only fills gaps.
void apply_env_text(std::string_view text);

// Searches ".env" from `start` upward and applies the first regular file found. The search stops at
// `boundary` (the workspace root): a ".env" above the project someone works in belongs to someone else, and
// silently importing its secrets into this server is not what that file's owner agreed to. Never fails.
std::optional<std::filesystem::path> load_env_file(const std::filesystem::path& start,
                                                   const std::filesystem::path& boundary);

// The manifest's `env_file`: must be a readable regular UTF-8 file.
std::expected<void, std::string> load_manifest_env_file(const std::filesystem::path& path);

}  // namespace ferrule::env
