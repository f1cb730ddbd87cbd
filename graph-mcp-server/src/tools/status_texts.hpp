#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// The fixed wording the graph tools use for times and paths of the served graph.
namespace tessel::mcp::tools {

// "59s", "1m", "1h 1m", "1d 1h": the time from `moment` to `now`, zero when the clock runs behind it.
std::string format_age(std::chrono::system_clock::time_point moment,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The UTC time to whole seconds (earlier second before 1970), as %Y-%m-%dT%H:%M:%SZ.
std::string format_utc_timestamp(std::chrono::system_clock::time_point moment);

// The absolute, lexically normalised path: ".", empty and ".." components folded without touching the file
// system; none when a relative path meets an unreadable current directory.
std::optional<std::filesystem::path> normalize_path_lexically(const std::filesystem::path& path);

}  // namespace tessel::mcp::tools
