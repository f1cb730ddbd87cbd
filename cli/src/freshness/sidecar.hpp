#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli_error.hpp"

namespace vantrel::cli::freshness {

// How an artifact was built, as its sidecar records it (format 2). Paths are UTF-8 text.
struct SidecarRecord {
  std::uint64_t artifact_bytes = 0;
  std::string artifact_fingerprint;
  bool embed_skills = false;
  std::string fingerprint;  // of the source
  bool include_docs = false;
  bool include_tests = true;
  std::optional<std::uint64_t> max_loc_per_file;
  std::string mode;    // "working-tree", "single-revision" or "multi-revision"
  std::string output;  // the artifact path as used for saving
  std::optional<std::string> repo_root;
  std::vector<std::string> revisions;
  std::string source;  // canonical
};

inline constexpr std::uint64_t kSidecarFormat = 2;

// The sidecar object; its members print in ascending name order.
nlohmann::json sidecar_object(const SidecarRecord& record);

// Writes the pretty form (no final line feed) to `path`, replacing whatever stood there.
std::expected<void, CliError> write_sidecar(const std::filesystem::path& path, const SidecarRecord& record);

}  // namespace vantrel::cli::freshness
