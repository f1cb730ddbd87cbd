#include "graph/engine/storage_modes.hpp"

#include <sys/stat.h>

#include <memory>
#include <utility>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/data_advisories.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::engine {

namespace {

std::string mapped_unavailable() {
  return "the 'mapped' storage mode is not available in this build; open or create the graph in 'memory' or "
         "'disk' mode";
}

}  // namespace

std::expected<StorageMode, std::string> parse_storage_mode(std::string_view word) {
  const auto mode = io::metadata::parse_storage_mode(word);
  if (!mode) {
    return std::unexpected("Unknown storage mode '" + std::string(word) + "'. Expected 'memory', 'mapped', or 'disk'.");
  }
  switch (*mode) {
    case io::metadata::StorageMode::Default:
      return StorageMode::memory;
    case io::metadata::StorageMode::Mapped:
      return StorageMode::mapped;
    case io::metadata::StorageMode::Disk:
      break;
  }
  return StorageMode::disk;
}

std::expected<Graph, std::string> open_disk_directory(const std::filesystem::path& path, std::optional<StorageMode> mode,
                                                      std::optional<std::size_t> record_budget) {
  if (mode && *mode != StorageMode::disk) {
    return std::unexpected(std::string("this graph is a disk-mode directory, which cannot be converted to '") +
                           (*mode == StorageMode::mapped ? "mapped" : "memory") +
                           "': the directory *is* the graph (CSR + mmap), not a payload a portable backend could adopt. "
                           "Open a `.tsl` file rather than a disk-graph directory, or export the data and rebuild it "
                           "in the mode you want.");
  }
  auto opened = io::load_disk_graph_dir(path, record_budget);
  if (!opened) return std::unexpected(std::move(opened.error().message));
  Graph graph(std::move(*opened));
  const storage::disk::RecordReadGuard reading = storage::storage_read_guard(graph->store.backend);
  io::record_data_advisories(*graph);
  return graph;
}

std::expected<void, std::string> save_disk_graph(Graph& graph, const std::filesystem::path& path) {
  const storage::DiskGraph* disk = graph->store.backend.disk();
  if (disk == nullptr) return std::unexpected("save_disk requires disk mode");
  // The directory is the graph: its next generation is published there, and nowhere else.
  std::error_code ignored;
  if (!std::filesystem::equivalent(disk->write_state.root, path, ignored)) {
    return std::unexpected("a disk-mode graph is saved into its own directory '" + disk->write_state.root.string() +
                           "', not to '" + path.string() + "'");
  }
  io::stamp_writer_versions(graph);
  if (auto saved = io::save_disk_dir_graph(dir_graph::make_mut(graph)); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return {};
}

std::expected<Graph, std::string> open_graph_in_mode(const std::filesystem::path& path, StorageMode mode,
                                                     std::optional<std::size_t> record_budget) {
  if (mode == StorageMode::mapped) return std::unexpected(mapped_unavailable());
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return open_disk_directory(path, mode, record_budget);
  io::LoadOptions options = io::LoadOptions::from_env();
  options.storage_mode = mode == StorageMode::disk ? io::StorageMode::Disk : io::StorageMode::Memory;
  auto graph = io::load_graph_path(path, options);
  if (!graph) return std::unexpected(std::move(graph.error().message));
  return std::move(*graph);
}

std::expected<Graph, std::string> create_graph_in_mode(const std::filesystem::path& path, StorageMode mode) {
  switch (mode) {
    case StorageMode::memory:
      return std::make_shared<dir_graph::DirGraph>(dir_graph::DirGraph::new_empty());
    case StorageMode::mapped:
      return std::unexpected(mapped_unavailable());
    case StorageMode::disk:
      break;
  }
  // The directory is made here and written into at once: a link standing at the path (dangling or not)
  // would have the graph's files written wherever it points.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    return std::unexpected("Failed to create disk graph at '" + path.string() + "': " +
                           (S_ISLNK(info.st_mode) ? "it is a symbolic link" : "something already stands there") +
                           "; a disk graph is created only where nothing stands yet");
  }
  auto copy = dir_graph::disk_mode_copy(dir_graph::DirGraph::new_empty(), path, graph::storage::disk::ExistingRoot::refuse);
  if (!copy) return std::unexpected(std::move(copy.error()));
  auto graph = std::make_shared<dir_graph::DirGraph>(std::move(*copy));
  // The first generation then holds the container's own files too, so the directory opens like any saved one.
  if (auto saved = io::save_disk_dir_graph(*graph); !saved) return std::unexpected(std::move(saved.error()));
  return graph;
}

void set_record_budget(Graph& graph, std::size_t records) {
  if (!is_disk_graph(*graph)) return;
  if (storage::DiskGraph* disk = dir_graph::make_mut(graph).store.backend.disk_for_write()) disk->record_budget = records;
}

bool is_disk_graph(const dir_graph::DirGraph& graph) { return graph.store.backend.disk() != nullptr; }

}  // namespace tessel::graph::engine
