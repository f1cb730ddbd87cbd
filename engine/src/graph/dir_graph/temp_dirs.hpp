#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace tessel::graph::dir_graph {

// Directories that live as long as the last graph record sharing this list (spill directories, for
// instance); every copy of a record shares the one list.
struct TempDirs {
  std::mutex mutex;
  std::vector<std::filesystem::path> dirs;
};

void temp_dirs_add(TempDirs& list, std::filesystem::path dir);

// Called by a record as it goes away: when it holds the only handle, every listed directory is removed
// recursively in list order, each failure ignored (a directory that cannot be removed stays on disk).
void temp_dirs_release(const std::shared_ptr<TempDirs>& list) noexcept;

}  // namespace tessel::graph::dir_graph
