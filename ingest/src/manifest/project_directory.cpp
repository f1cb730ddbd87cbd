/*
 * Resolves symbolic links and dot segments before comparing paths, so containment is decided on
 * real locations and not on spelling. The root is resolved once, at construction, and both queries
 * compare against that stored form.
 */
#include "manifest/project_directory.hpp"

#include "parsers/shared/path_text.hpp"

namespace vantrel::ingest {

std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical;
}

ProjectDirectory::ProjectDirectory(const std::filesystem::path& root) {
  std::error_code error;
  canonical_root_ = std::filesystem::canonical(root, error);
  // A root that cannot be resolved, for instance because it does not exist, is kept as an absolute
  // path with its dot segments removed textually.
  if (error) canonical_root_ = std::filesystem::absolute(root, error).lexically_normal();
}

bool ProjectDirectory::holds_directory(const std::filesystem::path& path) const {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return false;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return !error && strip_path_prefix(canonical, canonical_root_).has_value();
}

bool ProjectDirectory::holds_file(const std::filesystem::path& path) const {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return !error && strip_path_prefix(canonical, canonical_root_).has_value();
}

}  // namespace vantrel::ingest
