#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "cli_error.hpp"
#include "freshness/fingerprint.hpp"

namespace vantrel::cli::freshness {

// The largest sidecar `status_command` reads; a real one holds a few hundred bytes.
inline constexpr std::uint64_t kMaxSidecarBytes = 16 * 1024 * 1024;

// The sidecar that records how an artifact was built: the artifact path's bytes followed by ".meta.json".
std::filesystem::path sidecar_path(const std::filesystem::path& artifact);

// Judges an artifact against the source state its sidecar recorded: a verdict object whose "status" is
// "fresh", "stale" or "missing". Stale and missing are verdicts, not errors; a bound of `bounds` that stops the
// fingerprints is an error carrying that bound's text.
std::expected<nlohmann::json, CliError> status_command(const std::filesystem::path& artifact,
                                                       const CheckBounds& bounds = {});

// The working tree an artifact's sidecar records as its source, read without judging it: none when the sidecar
// cannot be read, is not of the current format or records a build of revisions, whose freshness no edit of the
// working tree changes.
std::optional<std::filesystem::path> recorded_working_tree(const std::filesystem::path& artifact);

// The text `render_status` prints for a verdict or a build summary: one compact line in JSON form, else
// "{status}: {graph}" and, when there is a reason, the reason on a second line.
std::string status_text(const nlohmann::json& object, bool json);

// Writes `status_text` to standard output.
void render_status(const nlohmann::json& object, bool json);

}  // namespace vantrel::cli::freshness
