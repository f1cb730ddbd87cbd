/*
 * Adds to and clears away a shared list of directories, holding the list's mutex in both cases so
 * that no directory is appended while the list is being walked.
 */
#include "graph/dir_graph/temp_dirs.hpp"

#include <system_error>

namespace tessel::graph::dir_graph {

void temp_dirs_add(TempDirs& list, std::filesystem::path dir) {
  std::lock_guard lock(list.mutex);
  list.dirs.push_back(std::move(dir));
}

void temp_dirs_release(const std::shared_ptr<TempDirs>& list) noexcept {
  if (!list) return;
  std::lock_guard lock(list->mutex);
  if (list.use_count() > 1) return;
  for (const std::filesystem::path& dir : list->dirs) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

}  // namespace tessel::graph::dir_graph
