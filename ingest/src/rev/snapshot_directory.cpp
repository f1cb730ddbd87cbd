#include "rev/snapshot_directory.hpp"

#include <stdlib.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vantrel::ingest::rev {

namespace fs = std::filesystem;

std::expected<PrivateTempDirectory, std::string> PrivateTempDirectory::create(std::string_view prefix) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return std::unexpected("could not create tempdir: " + error.message());
  // mkdtemp draws the six characters, retries a name that exists and creates the directory with mode 0700.
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected("could not create tempdir: " + std::error_code(errno, std::system_category()).message());
  }
  return PrivateTempDirectory(fs::path(pattern));
}

PrivateTempDirectory::~PrivateTempDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  // remove_all removes symbolic links themselves and never what they point at.
  fs::remove_all(path_, ignored);
}

fs::path snapshot_path(const fs::path& temp_root, const fs::path& repo_root) {
  fs::path root = repo_root.lexically_normal();
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();  // "/a/b/" names b
  const fs::path name = root.filename();
  if (name.empty() || name == "." || name == "..") return temp_root / "snapshot";
  return temp_root / name;
}

}  // namespace vantrel::ingest::rev
