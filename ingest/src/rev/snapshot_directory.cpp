/*
 * Creates a private temporary directory, reporting failures as text, and separately works out the
 * export path inside such a directory by path arithmetic alone, without touching the disk.
 */
#include "rev/snapshot_directory.hpp"

#include <system_error>
#include <utility>

namespace vantrel::ingest::rev {

namespace fs = std::filesystem;

std::expected<std::shared_ptr<const tessel::graph::storage::mapped::PrivateWorkDir>, std::string>
private_temp_directory(std::string_view prefix) {
  using tessel::graph::storage::mapped::PrivateWorkDir;
  std::error_code error;
  // The error_code overload reports a missing or unusable temporary directory through `error`
  // instead of throwing.
  const fs::path base = fs::temp_directory_path(error);
  if (error) return std::unexpected("could not create tempdir: " + error.message());
  auto made = PrivateWorkDir::create_under(base, prefix);
  if (!made) return std::unexpected("could not create tempdir: " + made.error().message());
  return std::move(*made);
}

fs::path snapshot_path(const fs::path& temp_root, const fs::path& repo_root) {
  fs::path root = repo_root.lexically_normal();
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();  // "/a/b/" names b
  const fs::path name = root.filename();
  // A root such as "a/.." normalizes to "."; joining "." or ".." would name temp_root itself or
  // its parent, not a directory inside it.
  if (name.empty() || name == "." || name == "..") return temp_root / "snapshot";
  return temp_root / name;
}

}  // namespace vantrel::ingest::rev
