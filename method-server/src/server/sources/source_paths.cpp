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

// `canonical` lies within `root`, both canonical, so the relative path is plain components.
SourceEntry entry_below(const std::filesystem::path& root, const std::filesystem::path& canonical) {
  std::filesystem::path below = canonical.lexically_relative(root);
  if (below == ".") below.clear();
  return SourceEntry{root, std::move(below)};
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

bool names_missing_directory(const std::string& path, const std::vector<std::string>& roots) {
  if (roots.empty()) return false;
  const auto base = canonical_or_none(roots.front());
  if (!base) return false;
  // The part that exists is resolved, links included, and the rest taken as written: a name that leads out of
  // the roots anywhere along the way is no missing entry of theirs.
  std::error_code ec;
  const std::filesystem::path reached = std::filesystem::weakly_canonical(*base / path, ec);
  if (ec || !inside_any(reached, roots)) return false;
  return !std::filesystem::exists(std::filesystem::symlink_status(reached, ec));
}

std::optional<SourceEntry> resolve_source_path(const std::string& path, const std::vector<std::string>& roots) {
  if (roots.empty()) return std::nullopt;
  std::vector<std::optional<std::filesystem::path>> canonical_roots;
  canonical_roots.reserve(roots.size());
  for (const std::string& root : roots) canonical_roots.push_back(canonical_or_none(root));
  const std::filesystem::path requested(path);
  for (const auto& base : canonical_roots) {
    if (!base) continue;
    // Joining keeps an absolute path as it is; containment in this same root is what confines it.
    if (auto resolved = canonical_or_none(*base / requested); resolved && support::is_within(*resolved, *base)) {
      return entry_below(*base, *resolved);
    }
  }
  const auto resolved = canonical_or_none(requested);
  if (!resolved) return std::nullopt;
  for (const auto& base : canonical_roots) {
    if (base && support::is_within(*resolved, *base)) return entry_below(*base, *resolved);
  }
  return std::nullopt;
}

}  // namespace ferrule::sources
