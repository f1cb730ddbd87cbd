#include "graph/engine/storage_modes.hpp"

#include <sys/stat.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "graph/dir_graph/disk_mode.hpp"
#include "graph/dir_graph/graph_lifetime.hpp"
#include "graph/dir_graph/storage_conversion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/file/mapped_columns.hpp"
#include "graph/io/data_advisories.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/storage_mode.hpp"

namespace tessel::graph::engine {

std::expected<StorageMode, std::string> parse_storage_mode(std::string_view word) {
  const auto mode = storage::parse_storage_mode(word);
  if (!mode) return std::unexpected(std::move(mode.error()));
  switch (*mode) {
    case storage::StorageMode::Default:
      return StorageMode::memory;
    case storage::StorageMode::Mapped:
      return StorageMode::mapped;
    case storage::StorageMode::Disk:
      break;
  }
  return StorageMode::disk;
}

std::expected<Graph, std::string> open_disk_directory(const std::filesystem::path& path, std::optional<StorageMode> mode,
                                                      std::optional<std::size_t> record_budget) {
  if (mode && *mode != StorageMode::disk) {
    return std::unexpected(storage::disk_directory_conversion_refusal(
        *mode == StorageMode::mapped ? storage::StorageMode::Mapped : storage::StorageMode::Default));
  }
  auto opened = io::load_disk_graph_dir(path, record_budget);
  if (!opened) return std::unexpected(std::move(opened.error().message));
  Graph graph(std::move(*opened));
  const storage::disk::RecordReadGuard reading = storage::storage_read_guard(graph_backend(*graph));
  io::record_data_advisories(*graph);
  return graph;
}

namespace {

std::string disk_save_out_of_memory_text(const std::filesystem::path& root) {
  return "Failed to save disk graph at '" + root.string() +
         "': the save ran out of memory, so nothing was published: the graph keeps its unsaved changes and the "
         "directory stays at the generation saved last. Free memory and save again.";
}

}  // namespace

std::expected<void, std::string> save_disk_graph(Graph& graph, const std::filesystem::path& path,
                                                 const std::function<void(std::string_view warning)>& on_warning) {
  const storage::DiskGraph* disk = graph_backend(*graph).disk();
  if (disk == nullptr) return std::unexpected("save_disk requires disk mode");
  // The directory is the graph: its next generation is published there, and nowhere else.
  std::error_code ignored;
  if (!std::filesystem::equivalent(disk->write_state.root, path, ignored)) {
    return std::unexpected("a disk-mode graph is saved into its own directory '" + disk->write_state.root.string() +
                           "', not to '" + path.string() + "'");
  }
  const std::filesystem::path root = disk->write_state.root;
  // A save holds what it stages (the merged arrays, the rows it places, the indexes it rebuilds) until it
  // publishes; a refused allocation unwinds all of it and answers as any failed save: nothing was published,
  // the root stays at its last generation and the graph keeps its unsaved changes.
  try {
    io::stamp_writer_versions(graph);
    auto saved = io::save_disk_dir_graph(dir_graph::make_mut(graph));
    if (!saved) return std::unexpected(std::move(saved.error()));
    // A generation that read back is the one the graph reads now; one that did not leaves it where it was.
    const storage::DiskGraph* after = graph_backend(*graph).disk();
    if (on_warning && after != nullptr && after->binding.data_dir.parent_path() != *saved) {
      on_warning("the new generation was published, but this process could not read it back, so it goes on "
                 "serving the graph it held; its next save writes that graph again");
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(disk_save_out_of_memory_text(root));
  } catch (const std::length_error&) {
    return std::unexpected(disk_save_out_of_memory_text(root));
  }
  return {};
}

std::expected<Graph, std::string> open_graph_in_mode(const std::filesystem::path& path, StorageMode mode,
                                                     std::optional<std::size_t> record_budget) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return open_disk_directory(path, mode, record_budget);
  io::LoadOptions options = io::LoadOptions::from_env();
  options.storage_mode = mode == StorageMode::disk     ? storage::StorageMode::Disk
                         : mode == StorageMode::mapped ? storage::StorageMode::Mapped
                                                       : storage::StorageMode::Default;
  auto graph = io::load_graph_path(path, options);
  if (!graph) return std::unexpected(std::move(graph.error().message));
  if (auto placed = place_mapped_columns(*graph); !placed) return std::unexpected(std::move(placed.error()));
  return std::move(*graph);
}

std::expected<void, std::string> place_mapped_columns(Graph& graph) {
  if (!storage::storage_columns_mapped(graph_backend(*graph))) return {};
  return io::map_column_stores_to_files(dir_graph::make_mut(graph));
}

std::expected<Graph, std::string> create_graph_in_mode(const std::filesystem::path& path, StorageMode mode) {
  switch (mode) {
    case StorageMode::memory:
      return dir_graph::shared_new_empty_graph();
    case StorageMode::mapped: {
      // An empty graph has no column store yet: the first ones are made in memory by the writes.
      Graph graph = dir_graph::shared_new_empty_graph();
      if (auto converted = dir_graph::convert_storage_mode(*graph, storage::StorageMode::Mapped); !converted) {
        return std::unexpected(std::move(converted.error()));
      }
      return graph;
    }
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
  auto graph = dir_graph::new_empty_disk_mode_graph(path, graph::storage::disk::ExistingRoot::refuse);
  if (!graph) return std::unexpected(std::move(graph.error()));
  // The first generation then holds the container's own files too, so the directory opens like any saved one.
  if (auto saved = io::save_disk_dir_graph(**graph); !saved) return std::unexpected(std::move(saved.error()));
  return std::move(*graph);
}

void set_record_budget(Graph& graph, std::size_t records) {
  if (!graph_directory_is_store(*graph)) return;
  if (storage::DiskGraph* disk = graph_backend_for_write(dir_graph::make_mut(graph)).disk_for_write()) disk->record_budget = records;
}

bool graph_directory_is_store(const dir_graph::DirGraph& graph) {
  return storage::storage_directory_is_store(graph_backend(graph));
}

bool graph_holds_files(const dir_graph::DirGraph& graph) { return storage::storage_holds_files(graph_backend(graph)); }

std::optional<SidecarName> graph_sidecar_name(std::string_view file_name) {
  // The suffixes the log (`io::wal::wal_sidecar_path`) and the writer lock (`io::acquire_writer_lock`) append.
  static constexpr SidecarName kSidecars[] = {{"-wal", "the write-ahead log"},
                                              {".lock", "the writer lock"},
                                              {".lock-owner", "the writer lock's owner record"}};
  for (const auto& sidecar : kSidecars) {
    if (file_name.size() > sidecar.suffix.size() && file_name.ends_with(sidecar.suffix)) return sidecar;
  }
  return std::nullopt;
}

}  // namespace tessel::graph::engine
