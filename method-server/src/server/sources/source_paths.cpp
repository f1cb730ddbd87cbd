#include "server/sources/source_paths.hpp"

#include <system_error>

#include "server/support/path_within.hpp"

namespace ferrule::sources {
namespace {

std::optional<std::filesystem::path> canonical_or_none(const std::filesystem::path& path) {
  std::error_code ec;
  auto resolved = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

bool inside_any(const std::filesystem::path& path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (auto canonical_root = canonical_or_none(root); canonical_root && support::is_within(path, *canonical_root)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::filesystem::path> resolve_source_dir(const std::string& path, const std::vector<std::string>& roots) {
  if (roots.empty()) return std::nullopt;
  const auto base = canonical_or_none(roots.front());
  if (!base) return std::nullopt;
  const auto joined = canonical_or_none(path == "." ? *base : *base / path);
  if (!joined || !inside_any(*joined, roots)) return std::nullopt;
  return joined;
}

std::optional<std::filesystem::path> resolve_source_file(const std::string& path, const std::vector<std::string>& roots) {
  const std::filesystem::path requested(path);
  if (requested.is_absolute()) {
    auto resolved = canonical_or_none(requested);
    if (resolved && inside_any(*resolved, roots)) return resolved;
    return std::nullopt;
  }
  for (const std::string& root : roots) {
    const auto base = canonical_or_none(root);
    if (!base) continue;
    auto resolved = canonical_or_none(*base / requested);
    if (resolved && support::is_within(*resolved, *base)) return resolved;
  }
  return std::nullopt;
}

}  // namespace ferrule::sources
