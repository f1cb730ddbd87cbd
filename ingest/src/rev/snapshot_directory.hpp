#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel::ingest::rev {

// A fresh directory under the system temporary directory (TMPDIR, else /tmp), named `prefix` and six random
// letters and digits, readable by its owner alone (mode 0700), so no other user can plant or read files in a
// snapshot while a build reads it. It is removed with everything in it when the owner goes away, on success and
// on every failure; a failure to remove it is not reported, since the build's own result matters more.
class PrivateTempDirectory {
 public:
  static std::expected<PrivateTempDirectory, std::string> create(std::string_view prefix);
  PrivateTempDirectory(PrivateTempDirectory&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateTempDirectory& operator=(PrivateTempDirectory&&) = delete;
  PrivateTempDirectory(const PrivateTempDirectory&) = delete;
  PrivateTempDirectory& operator=(const PrivateTempDirectory&) = delete;
  ~PrivateTempDirectory();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateTempDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Where a revision of the repository at `repo_root` is exported inside `temp_root`: a directory named like the
// repository's folder, so that the build sees the same top directory name as in the working tree ("snapshot"
// when the root has no final name, as for "/").
std::filesystem::path snapshot_path(const std::filesystem::path& temp_root, const std::filesystem::path& repo_root);

}  // namespace vantrel::ingest::rev
