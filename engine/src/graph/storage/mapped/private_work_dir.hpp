#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::storage::mapped {

// A directory of this process's own, for files it writes once and then maps: made new under the system's
// temporary directory with a name no other process can have chosen and readable by its owner alone (0700),
// so that nothing another user places there can be written through or mapped in its place. The directory
// and everything in it is removed when the last holder lets it go; holders keep it while any file in it is
// mapped.
class PrivateWorkDir {
 public:
  // "<temporary directory>/<prefix>XXXXXX", the temporary directory being TMPDIR when set, else /tmp. Texts: "creating a private working directory under '<dir>':
  // <cause>".
  static std::expected<std::shared_ptr<const PrivateWorkDir>, IoError> create(std::string_view prefix);
  // "<under>/<prefix>XXXXXX", failing with the system's error, for callers that find their temporary
  // directory in their own way and word their own failures.
  static std::expected<std::shared_ptr<const PrivateWorkDir>, std::error_code> create_under(
      const std::filesystem::path& under, std::string_view prefix);

  PrivateWorkDir(const PrivateWorkDir&) = delete;
  PrivateWorkDir& operator=(const PrivateWorkDir&) = delete;
  ~PrivateWorkDir();

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  explicit PrivateWorkDir(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

}  // namespace tessel::graph::storage::mapped
