/*
 * Turns times into short texts and paths into a normal form, keeping no state between calls. Ages
 * and timestamps are computed from the clock values passed in, and only a relative path makes the
 * code ask the system for something, its current directory.
 */
#include "tools/status_texts.hpp"

#include <cstdint>
#include <ctime>
#include <system_error>
#include <vector>

namespace tessel::mcp::tools {

std::string format_age(std::chrono::system_clock::time_point moment, std::chrono::system_clock::time_point now) {
  const auto elapsed_count = std::chrono::duration_cast<std::chrono::seconds>(now - moment).count();
  const std::uint64_t elapsed = elapsed_count > 0 ? static_cast<std::uint64_t>(elapsed_count) : 0;
  if (elapsed < 60) return std::to_string(elapsed) + "s";
  if (elapsed < 3600) return std::to_string(elapsed / 60) + "m";
  // Smaller units are cut off, not rounded: 3700 seconds give "1h 1m" with 40 seconds dropped, and
  // 90000 give "1d 1h".
  if (elapsed < 86400) return std::to_string(elapsed / 3600) + "h " + std::to_string(elapsed % 3600 / 60) + "m";
  return std::to_string(elapsed / 86400) + "d " + std::to_string(elapsed % 86400 / 3600) + "h";
}

std::string format_utc_timestamp(std::chrono::system_clock::time_point moment) {
  // floor, not a cast: a time before 1970 keeps its earlier second.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count();
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[40];
  // A four-digit year takes 20 characters. Should the text not fit, strftime returns 0 and the
  // result is empty.
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

std::optional<std::filesystem::path> normalize_path_lexically(const std::filesystem::path& path) {
  std::filesystem::path absolute = path;
  if (!path.is_absolute()) {
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    absolute = current / path;
  }
  std::vector<std::string> kept;
  for (const auto& component : absolute.relative_path()) {
    const std::string name = component.native();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // At the root there is nothing to take back, so /../a becomes /a, while /a/../b becomes /b.
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(name);
  }
  std::filesystem::path result = absolute.root_path();
  for (const auto& name : kept) result /= name;
  return result;
}

}  // namespace tessel::mcp::tools
