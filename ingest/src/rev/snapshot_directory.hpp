#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "graph/storage/mapped/private_work_dir.hpp"

namespace vantrel::ingest::rev {

// A fresh directory under the system temporary directory as the standard library finds it (TMPDIR, TMP, TEMP
// or TEMPDIR, else /tmp), named `prefix` and six random letters and digits, readable by its owner alone (mode
// 0700), so no other user can plant or read files in a snapshot or a clone while a build reads it. It is
// removed with everything in it when its holder goes away, on success and on every failure; a failure to
// remove it is not reported, since the build's own result matters more. Texts: "could not create tempdir:
// <cause>".
std::expected<std::shared_ptr<const tessel::graph::storage::mapped::PrivateWorkDir>, std::string>
private_temp_directory(std::string_view prefix);

// Where a revision of the repository at `repo_root` is exported inside `temp_root`: a directory named like the
// repository's folder, so that the build sees the same top directory name as in the working tree ("snapshot"
// when the root has no final name, as for "/").
std::filesystem::path snapshot_path(const std::filesystem::path& temp_root, const std::filesystem::path& repo_root);

}  // namespace vantrel::ingest::rev
