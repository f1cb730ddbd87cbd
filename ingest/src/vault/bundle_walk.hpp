#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vault/vault_config.hpp"

namespace vantrel::ingest::vault {

struct BundleFile {
  std::string rel_path;  // '/'-separated, relative to the vault directory
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;  // whole seconds since the epoch
};

struct BundleWalk {
  std::vector<BundleFile> notes;
  std::vector<BundleFile> set_aside;    // index.md and log.md files the dialect holds back
  std::vector<BundleFile> attachments;  // other files, when the dialect collects them
  std::map<std::string, std::filesystem::path> folder_index;
  // Directories that could not be listed: what is beneath them is missing from the vault, and the build says so.
  std::vector<std::string> unreadable;
};

// Lists the vault's files depth first without following a symbolic link below the vault directory (a link
// to a note or a folder, inside the vault or out of it, is neither listed nor followed), skipping hidden
// directories, the package and build directories and the configured skip list. Errors: "OKF bundle path
// does not exist: {path}" and "OKF bundle path is not a directory: {path}".
std::expected<BundleWalk, std::string> walk_bundle(const std::filesystem::path& root, const VaultConfig& config);

}  // namespace vantrel::ingest::vault
