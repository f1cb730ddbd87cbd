#include "graph/storage/mapped/private_work_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tessel::graph::storage::mapped {

std::expected<std::shared_ptr<const PrivateWorkDir>, IoError> PrivateWorkDir::create(std::string_view prefix) {
  // The system's temporary directory as every program finds it: TMPDIR when set, else /tmp.
  const char* named = std::getenv("TMPDIR");
  const std::filesystem::path under = named != nullptr && *named != '\0' ? named : "/tmp";
  auto made = create_under(under, prefix);
  if (!made) {
    return std::unexpected(io_error_with_context("creating a private working directory under", under,
                                                 IoError::from_errno(made.error().value())));
  }
  return std::move(*made);
}

std::expected<std::shared_ptr<const PrivateWorkDir>, std::error_code> PrivateWorkDir::create_under(
    const std::filesystem::path& under, std::string_view prefix) {
  const std::string pattern = (under / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the directory new (never an existing entry, never through a link) with mode 0700.
  if (::mkdtemp(name.data()) == nullptr) return std::unexpected(std::error_code(errno, std::system_category()));
  return std::shared_ptr<const PrivateWorkDir>(new PrivateWorkDir(std::filesystem::path(name.data())));
}

PrivateWorkDir::~PrivateWorkDir() {
  // Links inside are removed as links, never followed; a failure leaves what remains for the system's
  // cleaning of its temporary directory.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tessel::graph::storage::mapped
